#pragma once

#include "print/qt_print_device.h"

class QPrinter;

namespace vrel {

// Paints on a print preview's printer, which the preview owns: the
// document is neither spooled nor written anywhere.
class PreviewDevice : public QtPrintDevice {
public:
    explicit PreviewDevice(QPrinter& printer) : printer_(printer) {}
    ~PreviewDevice() override;

    DeviceCaps capabilities() override;

private:
    int32_t begin(const QString& title) override;
    QPagedPaintDevice& pages() override;
    int32_t finish() override { return 1; }
    void discard() override {}
    bool keepsDrawnPictures() const override { return true; }

    QPrinter& printer_;
};

}  // namespace vrel
