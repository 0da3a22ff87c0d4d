#pragma once

#include <QString>

#include <memory>

#include "app/host.h"
#include "app/printer_choice.h"

namespace gui {

// Every message on stderr, and in a message box as well when a real display
// is there to show it.
class QtHost : public app::StreamHost {
public:
    QtHost(bool showBoxes, app::TextRenderer renderer = {});

    void warn(const app::Message& message) override;
    void fail(const app::Message& message) override;
    bool confirm(const app::Message& message) override;
    void fileRefused(const std::string& path, const app::Message& message) override;

private:
    QString shown(const app::Message& message) const;

    bool showBoxes;
};

// CUPS printers, the CUPS default destination and PDF files through Qt.
class QtPrinterSource : public app::PrinterSource {
public:
    std::unique_ptr<vrel::PrintDevice> open(const app::PrinterChoice& choice) override;
};

}  // namespace gui
