#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPainter>
#include <QString>

#include "print/print_device.h"

class QPrinter;

namespace vrel {

// Prints through Qt: on a CUPS printer or into a PDF file. The document is
// rendered into a temporary file first, so that ending it submits the job
// (or puts the PDF in place) and aborting it leaves nothing behind.
class QtPrintDevice : public PrintDevice {
public:
    // A printer set up by the caller, for example by a print dialog; one with
    // an output file name writes a PDF there.
    explicit QtPrintDevice(std::unique_ptr<QPrinter> printer);
    ~QtPrintDevice() override;
    QtPrintDevice(const QtPrintDevice&) = delete;
    QtPrintDevice& operator=(const QtPrintDevice&) = delete;

    // The named CUPS printer, or the default one for an empty name. Throws
    // PrinterError when there is no such printer.
    static std::unique_ptr<QtPrintDevice> forPrinter(const std::string& name);
    // A PDF file on A4 at 300 dpi without unprintable edges.
    static std::unique_ptr<QtPrintDevice> forPdf(const std::string& path);

    DeviceCaps capabilities() override;
    int32_t startDocument(const std::string& name) override;
    int32_t startPage() override;
    int32_t endPage() override;
    int32_t endDocument() override;
    void abortDocument() override;
    std::optional<CaptionFont> selectFont(const std::optional<CaptionFont>& font) override;
    BackgroundMode setBackgroundMode(BackgroundMode mode) override;
    std::unique_ptr<DeviceImage> prepareImage(const Image& image) override;
    void stretchImage(DeviceImage& image, const Rect& source, const Rect& destination) override;
    void drawText(const std::string& text, const Rect& box) override;

private:
    void applyFont();
    int32_t failureCode() const;
    int32_t submit();
    void removeTemporary();

    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    // Where a finished PDF goes; empty when printing on a printer.
    QString pdfTarget_;
    QString printerName_;
    QString temporaryFile_;
    int32_t pagesStarted_ = 0;
    std::optional<CaptionFont> font_;
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
};

}  // namespace vrel
