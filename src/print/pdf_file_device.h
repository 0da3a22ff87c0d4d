#pragma once

#include <memory>
#include <string>

#include <QPageLayout>

#include "print/paper.h"
#include "print/qt_print_device.h"
#include "vrel/output_file.h"

class QPdfWriter;
class QPrinter;

namespace vrel {

class DescriptorStream;

// A PDF file, written by Qt's PDF writer into an OutputFile so that only a
// finished document replaces its target. Copies repeat the pages.
class PdfFileDevice : public QtPrintDevice {
public:
    // At 300 dpi without unprintable edges.
    PdfFileDevice(const std::string& target, Paper paper);
    // Where, on what page and in how many copies a print dialog's printer says.
    explicit PdfFileDevice(const QPrinter& printer);
    ~PdfFileDevice() override;

    // A printer that makes PDF files as this device does, for a preview.
    static std::unique_ptr<QPrinter> pdfPrinter();

    DeviceCaps capabilities() override;

private:
    int32_t begin(const QString& title) override;
    QPagedPaintDevice& pages() override;
    int32_t finish() override;
    void discard() override;
    int32_t failureCode() const override;

    std::string target_;  // bytes as the user gave them
    QPageLayout layout_;
    int resolution_ = 0;
    int copies_ = 1;
    bool collated_ = true;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<DescriptorStream> stream_;
    std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace vrel
