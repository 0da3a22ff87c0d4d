/*
 * Lays out a sheet as a grid of cells and spools one document that fills them left to right, then
 * down, then page by page. The constructor fixes the whole geometry in device pixels; drawing then
 * moves only a cursor of column, row and run-wide cell number. The first cell taken starts the
 * document and its first page, and running off the last row ends one page and opens the next. A
 * spooler failure is remembered in the state, which turns later drawing calls into no-ops and
 * decides whether the destructor ends or aborts the document.
 */
#include "print/printer.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "image/image.h"
#include "print/cell_fit.h"
#include "print/page_composition.h"
#include "print/page_layout.h"
#include "settings/print_settings.h"
#include "vrel/error.h"

namespace vrel {
namespace {

constexpr const char* captionFace = "ＭＳ ゴシック";

// 25.4 mm to the inch, kept in integers and rounded down: 5 mm at 600 dpi is 30000 / 254 = 118
// pixels. The product is 64-bit so that it cannot overflow before the division.
int32_t millimetresToPixels(int32_t millimetres, int32_t dpi) {
    return static_cast<int32_t>(int64_t{millimetres} * dpi * 10 / 254);
}

// A gap may not leave a cell narrower than this, either way.
constexpr int32_t narrowestCellMm = 5;
// Cut marks: how long they run, how far they stay from the cells, how thick
// they are (in tenths of a millimetre).
constexpr int32_t cutMarkLengthMm = 5;
constexpr int32_t cutMarkDistanceMm = 1;
constexpr int32_t cutMarkTenthsMm = 2;

// At least one pixel, so that a thin mark survives a coarse device: 2 tenths at 600 dpi give 4
// pixels, at 72 dpi they would round down to 0.
int32_t tenthsToPixels(int32_t tenths, int32_t dpi) {
    return std::max(1, static_cast<int32_t>(int64_t{tenths} * dpi / 254));
}

}  // namespace

// Works from the outside in: margins, header and footer lines, grid, gaps, caption. Each step
// relies on the area the one before it left, so their order matters.
Printer::Printer(std::unique_ptr<PrintDevice> device, const PrintSettings& settings)
    : device_(std::move(device)), settings_(&settings), exceptionsAtStart_(std::uncaught_exceptions()) {
    const DeviceCaps caps = device_->capabilities();
    // A device without a size or a resolution cannot be laid out at all.
    if (caps.printableWidth <= 0 || caps.printableHeight <= 0 || caps.dpiX <= 0 || caps.dpiY <= 0)
        throw PrinterError(SpoolerGeneralFailure);
    dpiX_ = caps.dpiX;
    dpiY_ = caps.dpiY;
    // The device and fitInCell must work from the same limit, so it is both handed over here and
    // kept for drawInCell.
    pictureLimit_ = PictureLimit{settings.sheet.picturePpi, dpiX_, dpiY_};
    device_->setPictureLimit(pictureLimit_);

    originX_ = millimetresToPixels(settings.marginLeftMm, dpiX_);
    originY_ = millimetresToPixels(settings.marginTopMm, dpiY_);
    const int32_t marginRight = millimetresToPixels(settings.marginRightMm, dpiX_);
    const int32_t marginBottom = millimetresToPixels(settings.marginBottomMm, dpiY_);
    areaWidth_ = caps.printableWidth - originX_ - marginRight;
    areaHeight_ = caps.printableHeight - originY_ - marginBottom;
    pageWidth_ = caps.printableWidth;
    pageHeight_ = caps.printableHeight;

    // A header or footer line takes a caption's height off the cells' area.
    const int64_t fontSize = settings.fontSize;
    // Points to pixels, plus a quarter for the line: size 10 at 600 dpi gives 83 + 20 = 103
    // pixels.
    const int32_t textHeight = static_cast<int32_t>(fontSize * dpiY_ / 72);
    const int32_t lineHeight = textHeight + static_cast<int32_t>(fontSize * dpiY_ / 288);
    if (!settings.sheet.headerTemplate.empty()) {
        headerBand_ = Rect{originX_, originY_, areaWidth_, lineHeight};
        originY_ += lineHeight;
        areaHeight_ -= lineHeight;
    }
    if (!settings.sheet.footerTemplate.empty()) {
        areaHeight_ -= lineHeight;
        // The height has already lost the footer line here, so the band begins right under the
        // cells.
        footerBand_ = Rect{originX_, originY_ + std::max(areaHeight_, 0), areaWidth_, lineHeight};
    }
    if ((headerBand_ || footerBand_) && areaHeight_ < 1) throw Error(Message(MessageId::CaptionTooLarge));

    const PageLayout layout = PageLayout::fromIndex(settings.layoutIndex);
    // Compares inches, not pixels, by multiplying crosswise. With 600 x 300 dpi, an area of 4800 x
    // 3000 pixels is 8 x 10 inches and counts as portrait: 3000 * 600 >= 4800 * 300.
    const bool areaIsPortrait = int64_t{areaHeight_} * dpiX_ >= int64_t{areaWidth_} * dpiY_;
    columns_ = areaIsPortrait ? layout.smaller : layout.larger;
    rows_ = areaIsPortrait ? layout.larger : layout.smaller;
    // Every cell needs at least one device pixel each way; page composition
    // divides by the cell's size.
    if (areaWidth_ < columns_ || areaHeight_ < rows_) throw Error(Message(MessageId::MarginsTooLarge));

    if (settings.sheet.gapMm > 0) {
        gapX_ = millimetresToPixels(settings.sheet.gapMm, dpiX_);
        gapY_ = millimetresToPixels(settings.sheet.gapMm, dpiY_);
        // Gaps lie only between cells, one fewer than there are columns: 4800 pixels, 3 columns
        // and gaps of 118 leave (4800 - 236) / 3 = 1521. Gaps wider than the area make this
        // negative, which the check below rejects as well.
        const int64_t cellWidth = (int64_t{areaWidth_} - int64_t{gapX_} * (columns_ - 1)) / columns_;
        const int64_t cellHeight = (int64_t{areaHeight_} - int64_t{gapY_} * (rows_ - 1)) / rows_;
        if (cellWidth < millimetresToPixels(narrowestCellMm, dpiX_) ||
            cellHeight < millimetresToPixels(narrowestCellMm, dpiY_))
            throw Error(Message(MessageId::GapTooLarge, {std::to_string(narrowestCellMm)}));
    }

    const bool pageLines = headerBand_ || footerBand_;
    // Without any text the font and background stay unselected, and the empty optionals tell the
    // destructor that it has nothing to restore.
    if (!settings.printFileNames && !pageLines) return;
    if (settings.printFileNames) {
        captionHeight_ = lineHeight;
        // Captions may take at most a third of the height the cells share: 4 rows with captions of
        // 103 pixels need 1236.
        if (3 * int64_t{rows_} * captionHeight_ > int64_t{areaHeight_} - int64_t{gapY_} * (rows_ - 1))
            throw Error(Message(MessageId::CaptionTooLarge));
    }
    captionFont_ = CaptionFont{-textHeight, static_cast<int32_t>(fontSize * dpiX_ / 144), 400, 128, captionFace};
    // Selected only after the last layout check: a constructor that throws runs no destructor, so
    // the old font would not be put back.
    savedFont_ = device_->selectFont(captionFont_);
    savedBackgroundMode_ = device_->setBackgroundMode(
        settings.printFileNames && settings.textOverImage ? BackgroundMode::Opaque : BackgroundMode::Transparent);
}

Printer::~Printer() {
    // Left by an exception the document is unfinished (pages may be missing):
    // it must not replace a file or reach the printer.
    const bool unwinding = std::uncaught_exceptions() > exceptionsAtStart_;
    switch (state_) {
    case PrinterState::Printing:
        if (!unwinding && device_->endPage() > 0)
            device_->endDocument();
        else
            device_->abortDocument();
        break;
    // fail() also leads here when startDocument itself was refused, so a device can be asked to
    // abort a document it never began.
    case PrinterState::Failed: device_->abortDocument(); break;
    case PrinterState::Idle: break;
    }
    if (savedBackgroundMode_) device_->setBackgroundMode(*savedBackgroundMode_);
    // Tests captionFont_ because an empty savedFont_ is a valid value: it stands for the device's
    // own font.
    if (captionFont_) device_->selectFont(savedFont_);
}

bool Printer::jobHeld() const { return device_->jobHeld(); }

// Does nothing unless a document is open. If the last page cannot be ended, fail() leaves the
// state Failed and the destructor aborts the document.
void Printer::finish() {
    if (state_ != PrinterState::Printing) return;
    const int32_t pageResult = device_->endPage();
    if (pageResult <= 0) fail(pageResult);
    // The document is over either way: nothing is left to end or abort.
    state_ = PrinterState::Idle;
    const int32_t documentResult = device_->endDocument();
    // Thrown directly, since fail() would set Failed and have the destructor abort a document that
    // is already over.
    if (documentResult <= 0) throw PrinterError(documentResult, device_->failureDetail());
}

void Printer::abort() {
    // A failed run is aborted too and becomes Idle again, so the next image would start a new
    // document.
    if (state_ != PrinterState::Idle) device_->abortDocument();
    state_ = PrinterState::Idle;
}

// Judged from the area's shape and the grid, without measuring a cell. An unequal grid splits the
// longer side more often, which turns the shape around: an 8 x 10 inch area with 1 column and 2
// rows has cells of 8 x 5 inches, so the result is false.
bool Printer::cellIsPortrait() const {
    const int64_t tall = int64_t{areaHeight_} * dpiX_;
    const int64_t wide = int64_t{areaWidth_} * dpiY_;
    return columns_ == rows_ ? tall >= wide : tall <= wide;
}

void Printer::fail(int32_t code) {
    // Set before the throw, so that whoever catches the error and goes on drawing prints nothing
    // more.
    state_ = PrinterState::Failed;
    throw PrinterError(code, device_->failureDetail());
}

void Printer::startDocument(const std::string& name) {
    documentName_ = "Velloquin - " + name;
    // Until the document has started there is nothing to abort.
    const int32_t documentResult = device_->startDocument(documentName_);
    if (documentResult <= 0) fail(documentResult);
    const int32_t pageResult = device_->startPage();
    if (pageResult <= 0) fail(pageResult);
    column_ = 0;
    row_ = 0;
    // Starting the document takes the first cell; no nextCell() call belongs to it.
    cell_ = 0;
    // decoratePage() counts up before it asks for the texts, so the first page is 0.
    page_ = -1;
    state_ = PrinterState::Printing;
    decoratePage();
}

// Leaves cell_ alone, since it counts over the whole run and not per page.
void Printer::nextPage() {
    if (state_ == PrinterState::Printing) {
        const int32_t endResult = device_->endPage();
        if (endResult <= 0) fail(endResult);
    }
    const int32_t startResult = device_->startPage();
    if (startResult <= 0) fail(startResult);
    column_ = 0;
    row_ = 0;
    decoratePage();
}

void Printer::decoratePage() {
    ++page_;
    // An empty text draws nothing, but its band stays reserved, so cells lie at the same place on
    // every page.
    if (pageLines_ && (headerBand_ || footerBand_)) {
        const PageLines lines = pageLines_(page_);
        if (headerBand_ && !lines.header.empty()) device_->drawText(lines.header, *headerBand_);
        if (footerBand_ && !lines.footer.empty()) device_->drawText(lines.footer, *footerBand_);
    }
    if (settings_->sheet.cutMarks) drawCutMarks();
}

// Marks continue each cell edge into the margins around the cells (header
// and footer lines included) and across the gaps, keeping a distance from
// the cells so that none touches a picture.
void Printer::drawCutMarks() {
    const Rect area{originX_, originY_, areaWidth_, areaHeight_};
    const int32_t thickX = tenthsToPixels(cutMarkTenthsMm, dpiX_);
    const int32_t thickY = tenthsToPixels(cutMarkTenthsMm, dpiY_);
    const int32_t lengthX = millimetresToPixels(cutMarkLengthMm, dpiX_);
    const int32_t lengthY = millimetresToPixels(cutMarkLengthMm, dpiY_);
    const int32_t distanceX = millimetresToPixels(cutMarkDistanceMm, dpiX_);
    const int32_t distanceY = millimetresToPixels(cutMarkDistanceMm, dpiY_);

    // Each edge as the first pixel of the mark that continues it: a cell's
    // left or top edge lies on its first pixel, its right or bottom edge on
    // its last; without gaps, neighbours share one mark.
    std::vector<Rect> columns;
    std::vector<Rect> rows;
    for (int32_t column = 0; column < columns_; ++column)
        columns.push_back(cellRect(area, columns_, rows_, column, 0, gapX_, gapY_));
    for (int32_t row = 0; row < rows_; ++row) rows.push_back(cellRect(area, columns_, rows_, 0, row, gapX_, gapY_));
    std::vector<int32_t> edgesX;
    std::vector<int32_t> edgesY;
    for (const Rect& cell : columns) {
        edgesX.push_back(cell.left);
        // Moved back by the thickness so that the mark ends on the cell's last pixel: a cell from
        // 0, 1521 wide, with a mark of 4 gets pixels 1517 to 1520. Without gaps the next cell's
        // left edge serves for both.
        if (gapX_ > 0 || &cell == &columns.back()) edgesX.push_back(cell.left + cell.width - thickX);
    }
    for (const Rect& cell : rows) {
        edgesY.push_back(cell.top);
        if (gapY_ > 0 || &cell == &rows.back()) edgesY.push_back(cell.top + cell.height - thickY);
    }

    const int32_t outerTop = headerBand_ ? headerBand_->top : area.top;
    const int32_t outerBottom = footerBand_ ? footerBand_->top + footerBand_->height : area.top + area.height;
    const int32_t outerLeft = area.left;
    const int32_t outerRight = area.left + area.width;
    // Drops boxes that come out empty, as in a margin narrower than the distance kept from the
    // cells.
    auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        if (right > left && bottom > top) device_->fillRect(Rect{left, top, right - left, bottom - top});
    };
    for (int32_t x : edgesX) {
        // Cut off at the sheet's edge: with the area starting at 100, a distance of 23 and a
        // length of 118, the mark runs from 0 to 77.
        fill(x, std::max(0, outerTop - distanceY - lengthY), x + thickX, outerTop - distanceY);
        fill(x, outerBottom + distanceY, x + thickX, std::min(pageHeight_, outerBottom + distanceY + lengthY));
    }
    for (int32_t y : edgesY) {
        fill(std::max(0, outerLeft - distanceX - lengthX), y, outerLeft - distanceX, y + thickY);
        fill(outerRight + distanceX, y, std::min(pageWidth_, outerRight + distanceX + lengthX), y + thickY);
    }
    // Across the gaps: a quarter of the gap clear on each side where the
    // gap is narrower than the distance kept in the margins.
    for (size_t row = 0; gapY_ > 0 && row + 1 < rows.size(); ++row) {
        // At 600 dpi a gap of 118 pixels keeps 23 clear on each side and leaves a mark of 72; a
        // gap of 23 keeps 5 and leaves 13.
        const int32_t clear = std::min(distanceY, gapY_ / 4);
        const int32_t top = rows[row].top + rows[row].height + clear;
        const int32_t bottom = rows[row + 1].top - clear;
        for (int32_t x : edgesX) fill(x, top, x + thickX, bottom);
    }
    for (size_t column = 0; gapX_ > 0 && column + 1 < columns.size(); ++column) {
        const int32_t clear = std::min(distanceX, gapX_ / 4);
        const int32_t left = columns[column].left + columns[column].width + clear;
        const int32_t right = columns[column + 1].left - clear;
        for (int32_t y : edgesY) fill(left, y, right, y + thickY);
    }
}

void Printer::takeCell(const std::string& name) {
    switch (state_) {
    case PrinterState::Idle: startDocument(name); break;
    case PrinterState::Printing: nextCell(); break;
    case PrinterState::Failed: return;
    }
}

// Idle is tested apart from the cell number because cell_ still holds the count of a document
// already finished; starting a new one resets it. Once the run has reached `cell`, nothing is
// taken.
void Printer::reachCell(int64_t cell, const std::string& name) {
    while (state_ != PrinterState::Failed && (state_ == PrinterState::Idle || cell_ < cell)) takeCell(name);
}

// In a 2 x 2 grid, cell 3 is the last of its page: the step to cell 4 overruns both column and row
// and turns the page.
void Printer::nextCell() {
    ++cell_;
    if (++column_ < columns_) return;
    column_ = 0;
    if (++row_ < rows_) return;
    nextPage();
}

void Printer::drawImage(const Image& image, const std::string& caption) {
    if (state_ == PrinterState::Failed) return;
    // The cell is taken before the image is checked, so a picture that cannot be drawn leaves its
    // cell blank and the next one goes into the following cell.
    takeCell(caption);
    drawInCell(image, caption);
}

void Printer::drawImageAt(const Image& image, const std::string& caption, int64_t cell,
                          const std::string& documentName) {
    if (state_ == PrinterState::Failed) return;
    // Does not advance when `cell` is the one taken last, so a cell reached beforehand can still
    // be drawn into.
    reachCell(cell, documentName);
    drawInCell(image, caption);
}

// Uses the geometry alone, so it works before the document starts. With 2 columns and 3 rows, cell
// 7 is 7 % 6 = 1 on its page: column 1, row 0.
Rect Printer::imageAreaOf(int64_t cell) const {
    const int32_t perPage = std::max(cellsPerPage(), 1);
    const auto onPage = static_cast<int32_t>(cell % perPage);
    return imageAreaIn(cellAt(onPage % columns_, onPage / columns_));
}

Rect Printer::cellAt(int32_t column, int32_t row) const {
    return cellRect(Rect{originX_, originY_, areaWidth_, areaHeight_}, columns_, rows_, column, row, gapX_, gapY_);
}

Rect Printer::imageAreaIn(const Rect& cell) const {
    // A caption printed over the picture takes nothing off it; the picture then gets the full
    // cell.
    const bool captionUnder = settings_->printFileNames && !settings_->textOverImage;
    return Rect{cell.left, cell.top, cell.width, captionUnder ? cell.height - captionHeight_ : cell.height};
}

void Printer::drawInCell(const Image& image, const std::string& caption) {
    const Rect cell = cellAt(column_, row_);
    const Rect imageArea = imageAreaIn(cell);

    // An image without pixels has nothing to scale; it fails its own cell.
    if (!image.header || !image.bits || image.width() <= 0 || image.height() <= 0)
        throw Error(Message(MessageId::CannotPrintImage));
    const std::unique_ptr<DeviceImage> prepared = device_->prepareImage(image);
    if (!prepared) throw Error(Message(MessageId::CannotPrintImage));

    const CellFit fit = fitInCell(image, imageArea, dpiX_, dpiY_, settings_->trimImages != 0, pictureLimit_);
    // Thrown without fail(), so the state stays Printing and later cells can still be filled.
    if (!device_->stretchImage(*prepared, fit.source, fit.destination, fit.turn))
        throw ImageError(ImageError::DrawFailed);

    // Drawn after the picture, which would otherwise cover a caption that lies over it.
    if (settings_->printFileNames)
        device_->drawText(caption,
                          Rect{cell.left, cell.top + cell.height - captionHeight_, cell.width, captionHeight_});
}

}  // namespace vrel
