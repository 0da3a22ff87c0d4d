#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/print_device.h"

namespace vrel {

class Image;
struct PrintSettings;

enum class PrinterState : int32_t { Idle = 0, Printing = 1, Failed = 2 };

// The texts of a page's header and footer line.
struct PageLines {
    std::string header;
    std::string footer;
};

// One print run on one device: the page geometry, the caption font and the
// spooled document, which starts with the first image drawn.
class Printer {
public:
    // `settings` must outlive the printer. Throws Error when the margins or
    // the caption leave no room, before anything reaches the spooler.
    Printer(std::unique_ptr<PrintDevice> device, const PrintSettings& settings);
    // Ends the document (aborts it after a failure, or when an exception
    // unwinds through it); failures go unreported.
    virtual ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Puts `image` into the next free cell with `caption`. Throws PrinterError
    // when the spooler fails, Error when the image cannot be drawn.
    void drawImage(const Image& image, const std::string& caption);
    // The same into cell `cell` of the run (0: the first page's first),
    // which must not be before the cell last taken; the cells passed on the
    // way stay empty. A document it starts is named after `documentName`
    // (the file's name), whatever the caption says.
    void drawImageAt(const Image& image, const std::string& caption, int64_t cell, const std::string& documentName);
    // Takes every cell up to `cell`, starting the document (named after
    // `name`) and the pages on the way, and draws nothing in them.
    void reachCell(int64_t cell, const std::string& name);
    // Asked for the header and footer texts of each page (0 first) as the
    // page starts; only called when the settings give either.
    void setPageLines(std::function<PageLines(int32_t page)> pageLines) { pageLines_ = std::move(pageLines); }
    // Ends the document and reports a failure to submit it as PrinterError.
    // Without it, destruction ends the document silently.
    void finish();
    // The job that finish() handed over is held by a paused print server.
    bool jobHeld() const;
    // Throws the document away: nothing of it reaches the printer.
    void abort();

    // Where the picture of cell `cell` of the run goes: the cell less the
    // caption printed under it.
    Rect imageAreaOf(int64_t cell) const;
    // The device takes pictures fitted ahead to their cells.
    bool takesFittedPictures() const { return device_->takesFittedPictures(); }
    // The cell that drawImage fills next.
    int64_t nextFreeCell() const { return cell_ + 1; }

    // Whether a cell is physically at least as tall as wide.
    bool cellIsPortrait() const;
    int32_t cellsPerPage() const { return columns_ * rows_; }

    void startDocument(const std::string& name);
    void nextPage();
    void nextCell();

    PrinterState state() const { return state_; }
    const std::string& documentName() const { return documentName_; }
    int32_t areaWidth() const { return areaWidth_; }
    int32_t areaHeight() const { return areaHeight_; }
    int32_t dpiX() const { return dpiX_; }
    int32_t dpiY() const { return dpiY_; }
    // How finely pictures are handed to the device.
    const PictureLimit& pictureLimit() const { return pictureLimit_; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t column() const { return column_; }
    int32_t row() const { return row_; }
    int32_t captionHeight() const { return captionHeight_; }
    // Between neighbouring cells, across and down.
    int32_t gapX() const { return gapX_; }
    int32_t gapY() const { return gapY_; }
    const std::optional<CaptionFont>& captionFont() const { return captionFont_; }

private:
    [[noreturn]] void fail(int32_t code);
    void takeCell(const std::string& name);
    void drawInCell(const Image& image, const std::string& caption);
    Rect cellAt(int32_t column, int32_t row) const;
    // The cell less the caption printed under it.
    Rect imageAreaIn(const Rect& cell) const;
    // What every page carries besides its pictures.
    void decoratePage();
    void drawCutMarks();

    std::unique_ptr<PrintDevice> device_;
    std::optional<CaptionFont> captionFont_;
    std::optional<CaptionFont> savedFont_;
    std::optional<BackgroundMode> savedBackgroundMode_;
    const PrintSettings* settings_;
    int exceptionsAtStart_ = 0;
    PrinterState state_ = PrinterState::Idle;
    std::string documentName_;
    int32_t areaWidth_ = 0;
    int32_t areaHeight_ = 0;
    int32_t dpiX_ = 0;
    int32_t dpiY_ = 0;
    PictureLimit pictureLimit_;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t column_ = 0;
    int32_t row_ = 0;
    int32_t captionHeight_ = 0;
    int32_t pageWidth_ = 0;
    int32_t pageHeight_ = 0;
    int32_t gapX_ = 0;
    int32_t gapY_ = 0;
    std::optional<Rect> headerBand_;
    std::optional<Rect> footerBand_;
    int32_t page_ = -1;  // the page started last
    int64_t cell_ = -1;  // the cell taken last, counted over the whole run
    std::function<PageLines(int32_t page)> pageLines_;
};

}  // namespace vrel
