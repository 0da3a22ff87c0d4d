#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "print/qt_print_device.h"
#include "vrel/temporary_file.h"

class QPrinter;

namespace vrel {

// The CUPS job options that carry what a print dialog set on `printer`:
// paper, copies and their collation, sides, orientation, colour.
std::vector<std::pair<std::string, std::string>> cupsJobOptions(const QPrinter& printer);

// A CUPS job: rendered into a private spool file, submitted once complete.
// Aborting leaves nothing behind, on the disk or in the queue.
class CupsSpoolDevice : public QtPrintDevice {
public:
    explicit CupsSpoolDevice(std::unique_ptr<QPrinter> printer);
    ~CupsSpoolDevice() override;

    // The named printer, or the default destination for an empty name, on
    // its own default paper. Throws PrinterError when there is no such
    // printer or the print server does not answer in time.
    static std::unique_ptr<CupsSpoolDevice> forPrinter(const std::string& name);
    // The default destination's printer on its own paper; null without one.
    static std::unique_ptr<QPrinter> defaultPrinter();

    DeviceCaps capabilities() override;
    void abortDocument() override;
    bool jobHeld() const override { return held_; }

private:
    int32_t begin(const QString& title) override;
    QPagedPaintDevice& pages() override;
    int32_t finish() override;
    void discard() override;
    int32_t failureCode() const override;

    std::unique_ptr<QPrinter> printer_;
    QString printerName_;
    TemporaryFile spool_;
    bool held_ = false;
};

}  // namespace vrel
