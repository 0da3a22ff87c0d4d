/*
 * Works out from the printer's geometry and the settings how a job's pictures are turned, how few
 * pixels each may be decoded at and which cell area each is reduced to. The constructor gathers
 * all of this, and the other methods are const and only read it. sufficientSize() plans for the
 * largest cell, while fitToCell() and suits() use the area of the actual cell.
 */
#include "app/decode_plan.h"

#include <algorithm>
#include <cstdint>

#include "image/image.h"
#include "print/cell_fit.h"
#include "print/page_composition.h"
#include "print/printer.h"
#include "settings/print_settings.h"

namespace app {

namespace {

// Rounds up, for a not negative and b positive: 10 over 3 gives 12 / 3 = 4. Larger quotients stop
// at INT32_MAX.
int32_t ceilDivide(int64_t a, int64_t b) { return static_cast<int32_t>(std::min<int64_t>((a + b - 1) / b, INT32_MAX)); }

}  // namespace

DecodePlan::DecodePlan(const vrel::Printer& printer, const vrel::PrintSettings& settings)
    : rotate_(settings.rotateImages != 0),
      cellIsPortrait_(printer.cellIsPortrait()),
      fitAhead_(printer.takesFittedPictures()),
      trim_(settings.trimImages != 0),
      dpiX_(printer.dpiX()),
      dpiY_(printer.dpiY()),
      pictureLimit_(printer.pictureLimit()) {
    // Cells share the area's rounding: some are a pixel wider or taller than
    // others. A picture sized for the largest has enough for every one.
    const int32_t columns = std::max(printer.columns(), 1);
    // At least one row and column keeps the divisions below valid and imageAreas_ from being
    // empty, which imageAreaOf() needs for its modulo.
    const int32_t rows = std::max(printer.rows(), 1);
    // An area 1000 pixels wide in 3 columns gives 334.
    const int32_t cellWidth = ceilDivide(printer.areaWidth(), columns);
    int32_t cellHeight = ceilDivide(printer.areaHeight(), rows);
    // A caption takes height from the picture only when it is not drawn over it.
    if (settings.printFileNames && !settings.textOverImage) cellHeight -= printer.captionHeight();
    largestImageArea_ = vrel::Rect{0, 0, std::max(cellWidth, 1), std::max(cellHeight, 1)};
    for (int32_t cell = 0; cell < columns * rows; ++cell) imageAreas_.push_back(printer.imageAreaOf(cell));
}

bool DecodePlan::turns(int32_t width, int32_t height) const {
    if (!rotate_) return false;
    // Both comparisons are strict, so a square picture is never turned.
    return cellIsPortrait_ ? width > height : height > width;
}

vrel::PixelSize DecodePlan::sufficientSize(int32_t width, int32_t height) const {
    if (width <= 0 || height <= 0 || dpiX_ <= 0 || dpiY_ <= 0) return {};
    const bool turned = turns(width, height);
    const int32_t shownWidth = turned ? height : width;
    const int32_t shownHeight = turned ? width : height;
    const vrel::Placement placement = vrel::placeImage(shownWidth, shownHeight, largestImageArea_, dpiX_, dpiY_, trim_);
    // The part shown covers the destination: the whole picture needs as
    // many pixels as that, times the share of it that the part is.
    const int64_t across = pictureLimit_.across(placement.destination.width);
    const int64_t down = pictureLimit_.down(placement.destination.height);
    // If the trimmed part is 2000 of 4000 pixels wide and must cover 600, the whole picture needs
    // 600 * 4000 / 2000 = 1200.
    const int32_t acrossShown = ceilDivide(across * shownWidth, placement.source.width);
    const int32_t downShown = ceilDivide(down * shownHeight, placement.source.height);
    // Swapped back for a turned picture, as the caller counts pixels before the turn.
    return turned ? vrel::PixelSize{downShown, acrossShown} : vrel::PixelSize{acrossShown, downShown};
}

const vrel::Rect& DecodePlan::imageAreaOf(int64_t cell) const {
    // Cells repeat page by page: with 4 to a page, cell 6 uses area 2. A negative cell uses area
    // 0.
    return imageAreas_[static_cast<size_t>(std::max<int64_t>(cell, 0)) % imageAreas_.size()];
}

void DecodePlan::fitToCell(vrel::Image& image, int64_t cell) const {
    if (!fitAhead_) return;
    const vrel::Rect& area = imageAreaOf(cell);
    if (!image.bits || image.width() <= 0 || image.height() <= 0 || area.width < 1 || area.height < 1 || dpiX_ <= 0 ||
        dpiY_ <= 0)
        return;
    vrel::fitAhead(image, area, vrel::fitInCell(image, area, dpiX_, dpiY_, trim_, pictureLimit_));
}

bool DecodePlan::suits(const vrel::Image& image, int64_t cell) const {
    // A width of 0 marks a picture that was not fitted ahead, which suits any cell.
    if (image.fittedAreaWidth == 0) return true;
    const vrel::Rect& area = imageAreaOf(cell);
    // Only the size counts, not the position, so a picture expected in another cell of equal size
    // needs no second preparation.
    return image.fittedAreaWidth == area.width && image.fittedAreaHeight == area.height;
}

}  // namespace app
