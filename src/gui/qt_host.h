#pragma once

#include <QString>

#include <memory>

#include "app/host.h"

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

    bool showBoxes_;
};

}  // namespace gui
