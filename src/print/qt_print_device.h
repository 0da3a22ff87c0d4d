#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPainter>
#include <QString>

#include "print/paper.h"
#include "print/print_device.h"

class QPagedPaintDevice;
class QPrinter;

namespace vrel {

// Prints through Qt. This part paints (pictures, captions, fonts, pages);
// each destination is a class of its own that owns how its document is set
// up, finished and failed: a PDF file (PdfFileDevice), a CUPS job
// (CupsSpoolDevice) and a print preview (PreviewDevice).
class QtPrintDevice : public PrintDevice {
public:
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
    // A printer set up by a print dialog: a CUPS job, or a PDF file (through
    // the same checked path as forPdf, on the printer's page layout,
    // resolution and copies) where the dialog chose an output file.
    static std::unique_ptr<QtPrintDevice> forDialogPrinter(std::unique_ptr<QPrinter> printer);
    // Paints on a printer that somebody else owns, a print preview's: the
    // document is neither spooled nor written anywhere.
    static std::unique_ptr<QtPrintDevice> forPreview(QPrinter& printer);
    // A printer for a preview that shows the sheets as printing on the
    // default printer would make them, or as a PDF file when there is none.
    static std::unique_ptr<QPrinter> previewPrinter();

    int32_t startDocument(const std::string& name) override;
    int32_t startPage() override;
    int32_t endPage() override;
    int32_t endDocument() override;
    void abortDocument() override;
    std::optional<CaptionFont> selectFont(const std::optional<CaptionFont>& font) override;
    BackgroundMode setBackgroundMode(BackgroundMode mode) override;
    std::unique_ptr<DeviceImage> prepareImage(const Image& image) override;
    bool stretchImage(DeviceImage& image, const Rect& source, const Rect& destination, ImageTurn turn) override;
    bool takesFittedPictures() const override { return true; }
    void setPictureLimit(const PictureLimit& limit) override { pictureLimit_ = limit; }
    void drawText(const std::string& text, const Rect& box) override;
    void fillRect(const Rect& box) override;
    std::string failureDetail() const override { return failureDetail_; }

protected:
    QtPrintDevice();

    // Opens the destination and begins `painter_` on it: 1, or a spooler code.
    virtual int32_t begin(const QString& title) = 0;
    // What a new page is asked of.
    virtual QPagedPaintDevice& pages() = 0;
    // Hands over the document that the painter finished well: 1, or a spooler code.
    virtual int32_t finish() = 0;
    // Throws away whatever an unfinished document left behind.
    virtual void discard() = 0;
    // The destination keeps the pictures drawn on it until later (a
    // preview's recorded pages) rather than writing them out as they come.
    virtual bool keepsDrawnPictures() const { return false; }
    // Why painting failed, as a spooler code (and failureDetail_).
    virtual int32_t failureCode() const { return SpoolerGeneralFailure; }

    // Ends the painter, then discard(). Each destination calls it as it is
    // destroyed, while its own parts still live.
    void discardDocument();

    QPainter painter_;
    mutable std::string failureDetail_;

private:
    void applyFont();

    int32_t pagesStarted_ = 0;
    std::optional<CaptionFont> font_;
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
    PictureLimit pictureLimit_;
};

}  // namespace vrel
