#include "print/page_composition.h"

#include <algorithm>
#include <utility>

namespace vrel {
namespace {

// All values are positive: adding a half and truncating rounds to nearest.
int32_t nearest(double value) { return static_cast<int32_t>(value + 0.5); }

// Position `at` of a `full`-long side on the same side `reduced` long.
int32_t scaledEdge(int32_t at, int32_t full, int32_t reduced) {
    return static_cast<int32_t>((int64_t{at} * reduced + full / 2) / full);
}

// The run [start, start + length) of a `full`-long side on a `reduced` one.
std::pair<int32_t, int32_t> scaledRun(int32_t start, int32_t length, int32_t full, int32_t reduced) {
    int32_t first = std::min(scaledEdge(start, full, reduced), reduced - 1);
    const int32_t end = std::max(scaledEdge(start + length, full, reduced), first + 1);
    return {first, end - first};
}

// Where part `index` of `parts` begins on a side `length` long with `gap`
// between parts: the gaps are taken off first, the rest split evenly.
int32_t splitPoint(int32_t origin, int32_t length, int32_t index, int32_t parts, int32_t gap) {
    const int64_t shared = int64_t{length} - int64_t{gap} * (parts - 1);
    return origin + static_cast<int32_t>(shared * index / parts + int64_t{gap} * index);
}

}  // namespace

Rect cellRect(const Rect& area, int32_t columns, int32_t rows, int32_t column, int32_t row, int32_t gapX,
              int32_t gapY) {
    const int32_t x0 = splitPoint(area.left, area.width, column, columns, gapX);
    // The end of a cell is where the next would begin, less the gap.
    const int32_t x1 = splitPoint(area.left, area.width, column + 1, columns, gapX) - gapX;
    const int32_t y0 = splitPoint(area.top, area.height, row, rows, gapY);
    const int32_t y1 = splitPoint(area.top, area.height, row + 1, rows, gapY) - gapY;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Placement placeImage(int32_t width, int32_t height, const Rect& area, int32_t dpiX, int32_t dpiY, bool trim) {
    // Physical comparisons multiply three 32-bit values; 64 bits hold them for
    // any picture that fits in memory on any real device.
    const int64_t w = width;
    const int64_t h = height;
    const Rect whole{0, 0, width, height};
    if (trim) {
        const int64_t p = dpiX * w * area.height;
        const int64_t q = dpiY * h * area.width;
        // A sliver of a picture far narrower (or wider) than its area still
        // shows its middle row (or column): a source of no pixels would leave
        // the cell blank where trimming promises to fill it.
        if (p < q) {
            const int32_t sourceHeight =
                std::max(1, nearest(static_cast<double>(p) / (static_cast<double>(dpiY) * area.width)));
            return {Rect{0, (height - sourceHeight) / 2, width, sourceHeight}, area};
        }
        const int32_t sourceWidth =
            std::max(1, nearest(static_cast<double>(q) / (static_cast<double>(dpiX) * area.height)));
        return {Rect{(width - sourceWidth) / 2, 0, sourceWidth, height}, area};
    }
    const int64_t c1 = int64_t{area.width} * dpiY * h;
    const int64_t c2 = dpiX * w * area.height;
    if (c1 < c2) {
        // Never thinner than one device pixel: a blank cell would pass for a printed picture.
        const int32_t destinationHeight =
            std::max(1, nearest(static_cast<double>(c1) / (static_cast<double>(dpiX) * w)));
        return {whole,
                Rect{area.left, area.top + (area.height - destinationHeight) / 2, area.width, destinationHeight}};
    }
    const int32_t destinationWidth = std::max(1, nearest(static_cast<double>(c2) / (static_cast<double>(dpiY) * h)));
    return {whole, Rect{area.left + (area.width - destinationWidth) / 2, area.top, destinationWidth, area.height}};
}

Rect reducedPart(const Rect& part, int32_t fullWidth, int32_t fullHeight, int32_t pixelWidth, int32_t pixelHeight) {
    if (fullWidth == pixelWidth && fullHeight == pixelHeight) return part;
    const auto [left, width] = scaledRun(part.left, part.width, fullWidth, pixelWidth);
    const auto [top, height] = scaledRun(part.top, part.height, fullHeight, pixelHeight);
    return Rect{left, top, width, height};
}

}  // namespace vrel
