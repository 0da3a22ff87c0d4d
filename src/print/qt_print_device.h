#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPageLayout>
#include <QPainter>
#include <QString>

#include "print/paper.h"
#include "print/print_device.h"
#include "vrel/output_file.h"
#include "vrel/temporary_file.h"

class QPdfWriter;
class QPrinter;

namespace vrel {

class DescriptorStream;

// The CUPS job options that carry what a print dialog set on `printer`:
// paper, copies and their collation, sides, orientation, colour.
std::vector<std::pair<std::string, std::string>> cupsJobOptions(const QPrinter& printer);

// Prints through Qt: on a CUPS printer or into a PDF file. A PDF is written
// by Qt's PDF writer into an OutputFile, so that only a finished document
// replaces its target; a printer job is rendered into a temporary spool file
// that ending the document submits. Aborting leaves nothing behind either way.
class QtPrintDevice : public PrintDevice {
public:
    // A printer set up by the caller, for example by a print dialog. One with
    // an output file name writes a PDF there, through the same checked path
    // as forPdf, on the printer's page layout and resolution.
    explicit QtPrintDevice(std::unique_ptr<QPrinter> printer);
    ~QtPrintDevice() override;
    QtPrintDevice(const QtPrintDevice&) = delete;
    QtPrintDevice& operator=(const QtPrintDevice&) = delete;

    // The named CUPS printer, or the default destination for an empty name,
    // on its own default paper. Throws PrinterError when there is no such
    // printer or the print server does not answer in time.
    static std::unique_ptr<QtPrintDevice> forPrinter(const std::string& name);
    // A PDF file at 300 dpi without unprintable edges, A4 unless told
    // otherwise. Needs no print server.
    static std::unique_ptr<QtPrintDevice> forPdf(const std::string& path, Paper paper = Paper::A4);
    // Paints on a printer that somebody else owns, a print preview's: the
    // document is neither spooled nor written anywhere.
    static std::unique_ptr<QtPrintDevice> forPreview(QPrinter& printer);
    // A printer for a preview that shows the sheets as printing on the
    // default printer would make them, or as a PDF file when there is none.
    static std::unique_ptr<QPrinter> previewPrinter();

    DeviceCaps capabilities() override;
    int32_t startDocument(const std::string& name) override;
    int32_t startPage() override;
    int32_t endPage() override;
    int32_t endDocument() override;
    void abortDocument() override;
    std::optional<CaptionFont> selectFont(const std::optional<CaptionFont>& font) override;
    BackgroundMode setBackgroundMode(BackgroundMode mode) override;
    std::unique_ptr<DeviceImage> prepareImage(const Image& image) override;
    bool stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn) override;
    void drawText(const std::string& text, const Rect& box) override;
    bool jobHeld() const override { return held_; }
    std::string failureDetail() const override { return failureDetail_; }

private:
    QtPrintDevice(const std::string& pdfTarget, const QPageLayout& layout, int resolution);

    bool printsToPdf() const { return !printer_ && !borrowed_; }
    QPrinter* printer() const { return borrowed_ ? borrowed_ : printer_.get(); }
    int32_t startPdf(const QString& title);
    int32_t startPrinterJob(const QString& title);
    int32_t finishPdf();
    int32_t submitPrinterJob();
    void applyFont();
    int32_t failureCode() const;
    void discardDocument();

    // A printer job; null when writing a PDF.
    std::unique_ptr<QPrinter> printer_;
    // A preview's printer, painted on and nothing else.
    QPrinter* borrowed_ = nullptr;
    QString printerName_;
    TemporaryFile spool_;
    bool held_ = false;

    // A PDF: where it goes (bytes as the user gave them), on what page.
    std::string pdfTarget_;
    mutable std::string failureDetail_;
    QPageLayout pdfLayout_;
    int pdfResolution_ = 0;
    int pdfCopies_ = 1;
    bool pdfCollated_ = true;
    std::unique_ptr<OutputFile> pdfFile_;
    std::unique_ptr<DescriptorStream> pdfStream_;
    std::unique_ptr<QPdfWriter> pdfWriter_;

    QPainter painter_;
    int32_t pagesStarted_ = 0;
    std::optional<CaptionFont> font_;
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
};

}  // namespace vrel
