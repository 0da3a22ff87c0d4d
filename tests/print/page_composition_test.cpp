/*
 * Pins down the integer geometry of a printed sheet with tables of worked cases. cellRect divides
 * an area into cells, placeImage chooses which part of a picture goes where in an area, and
 * reducedPart translates such a part to a picture decoded at a smaller size. The functions are
 * called with plain numbers and need no device, so each table row stands alone. Many rows fix a
 * rounding rule, where one pixel more or less would open a seam or lose a thin picture.
 */
#include "print/page_composition.h"

#include <gtest/gtest.h>

#include <vector>

namespace vrel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace; otherwise a failed comparison would print a Rect as raw bytes.
void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "{" << rect.left << "," << rect.top << "," << rect.width << "," << rect.height << "}";
}

namespace {

// A cell's right edge is the next cell's left edge, so the remainder is not lost: 1000 in thirds
// has edges at 0, 333, 666 and 1000, giving widths 333, 333 and 334. In the large case 7 *
// 2000000000 exceeds 32 bits before the division by 8, so the product needs a wider type.
TEST(CellRect, SplitsTheAreaWithSharedEdges) {
    struct Case {
        const char* name;
        Rect area;
        int32_t columns, rows, column, row;
        Rect expected;
    };
    // clang-format off
    const Case cases[] = {
        {"2x4 grid, column 1 row 2", {0, 0, 4000, 6000}, 2, 4, 1, 2, {2000, 3000, 2000, 1500}},
        {"1000 in thirds, first", {0, 0, 1000, 10}, 3, 1, 0, 0, {0, 0, 333, 10}},
        {"1000 in thirds, second", {0, 0, 1000, 10}, 3, 1, 1, 0, {333, 0, 333, 10}},
        {"1000 in thirds, third", {0, 0, 1000, 10}, 3, 1, 2, 0, {666, 0, 334, 10}},
        {"offset by the margins", {236, 708, 4000, 6000}, 2, 4, 1, 3, {2236, 5208, 2000, 1500}},
        {"large area, no overflow", {0, 0, 2000000000, 2000000000}, 8, 8, 7, 7,
         {1750000000, 1750000000, 250000000, 250000000}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellRect(c.area, c.columns, c.rows, c.column, c.row), c.expected);
    }
}

// Two gaps of 100 leave 800 of 1000, split at 0, 266, 533 and 800. Each cell then moves right by
// the gaps before it: 0 to 266, 366 to 633, 733 to 1000. The last one still ends at the area's
// edge.
TEST(CellRect, GapsComeOffBeforeTheAreaIsSplit) {
    struct Case {
        const char* name;
        Rect area;
        int32_t columns, rows, column, row, gapX, gapY;
        Rect expected;
    };
    const Case cases[] = {
        {"1000 with gaps of 100 in thirds, first", {0, 0, 1000, 10}, 3, 1, 0, 0, 100, 0, {0, 0, 266, 10}},
        {"second", {0, 0, 1000, 10}, 3, 1, 1, 0, 100, 0, {366, 0, 267, 10}},
        {"third ends at the area's edge", {0, 0, 1000, 10}, 3, 1, 2, 0, 100, 0, {733, 0, 267, 10}},
        {"down, offset", {50, 100, 10, 1000}, 1, 2, 0, 1, 0, 200, {50, 100 + 400 + 200, 10, 400}},
        {"one cell has no gap", {0, 0, 500, 500}, 1, 1, 0, 0, 300, 300, {0, 0, 500, 500}},
        {"large area, no overflow",
         {0, 0, 2000000000, 2000000000},
         8,
         8,
         7,
         7,
         1000000,
         1000000,
         {1750875000, 1750875000, 249125000, 249125000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellRect(c.area, c.columns, c.rows, c.column, c.row, c.gapX, c.gapY), c.expected);
        // The gap lies between each cell and the next.
        if (c.column + 1 < c.columns) {
            // Only a cell that is not in the last column has a right-hand neighbour. For the first
            // row of the table that is 366 - 266 = 100.
            const Rect next = cellRect(c.area, c.columns, c.rows, c.column + 1, c.row, c.gapX, c.gapY);
            EXPECT_EQ(next.left - (c.expected.left + c.expected.width), c.gapX);
        }
    }
}

// Fitting shows the whole picture and centres it; trimming fills the area and cuts the picture
// evenly on both sides. Proportions are taken in inches: 600 x 300 pixels at 600 x 300 dpi is a
// square inch, so a square picture fills it exactly. A side that would shrink to nothing is kept
// at one pixel, then centred: (7000 - 1) / 2 = 3499.
TEST(PlaceImage, FitsOrTrimsKeepingPhysicalProportions) {
    struct Case {
        const char* name;
        int32_t width, height;
        Rect area;
        int32_t dpiX, dpiY;
        bool trim;
        // The source is in picture pixels, the destination in device pixels.
        Placement expected;
    };
    // clang-format off
    const Case cases[] = {
        {"square in wide area, fit", 400, 400, {0, 0, 1000, 500}, 600, 600, false,
         {{0, 0, 400, 400}, {250, 0, 500, 500}}},
        {"square in wide area, trim keeps rows 100..299", 400, 400, {0, 0, 1000, 500}, 600, 600, true,
         {{0, 100, 400, 200}, {0, 0, 1000, 500}}},
        {"wide picture, fit centres vertically", 400, 100, {0, 0, 1000, 500}, 600, 600, false,
         {{0, 0, 400, 100}, {0, 125, 1000, 250}}},
        {"wide picture, trim cuts the sides", 400, 100, {0, 0, 1000, 500}, 600, 600, true,
         {{100, 0, 200, 100}, {0, 0, 1000, 500}}},
        {"tall picture, trim cuts top and bottom", 100, 400, {0, 0, 500, 500}, 600, 600, true,
         {{0, 150, 100, 100}, {0, 0, 500, 500}}},
        {"anisotropic device, fit", 100, 100, {0, 0, 600, 300}, 600, 300, false,
         {{0, 0, 100, 100}, {0, 0, 600, 300}}},
        {"anisotropic device, trim", 100, 100, {0, 0, 600, 300}, 600, 300, true,
         {{0, 0, 100, 100}, {0, 0, 600, 300}}},
        {"offset area, fit", 400, 400, {2000, 3000, 1000, 500}, 600, 600, false,
         {{0, 0, 400, 400}, {2250, 3000, 500, 500}}},
        {"12 megapixels at 2400 dpi", 4000, 3000, {0, 0, 10000, 8000}, 2400, 2400, false,
         {{0, 0, 4000, 3000}, {0, 250, 10000, 7500}}},
        // A picture thinner than a device pixel still leaves its line.
        {"very wide picture keeps one device row", 2000000000, 1, {0, 0, 5000, 7000}, 1200, 1200, false,
         {{0, 0, 2000000000, 1}, {0, 3499, 5000, 1}}},
        {"1 x 65535 keeps one device column", 1, 65535, {0, 0, 2480, 3508}, 300, 300, false,
         {{0, 0, 1, 65535}, {1239, 0, 1, 3508}}},
        {"65535 x 1 keeps one device row", 65535, 1, {0, 0, 2480, 3508}, 300, 300, false,
         {{0, 0, 65535, 1}, {0, 1753, 2480, 1}}},
        {"one-pixel column, trim keeps its middle row", 1, 1000, {0, 0, 2000, 500}, 600, 600, true,
         {{0, 499, 1, 1}, {0, 0, 2000, 500}}},
        {"one-pixel row, trim keeps its middle column", 1000, 1, {0, 0, 500, 2000}, 600, 600, true,
         {{499, 0, 1, 1}, {0, 0, 500, 2000}}},
        {"odd remainder truncates the centring", 3, 2, {0, 0, 100, 100}, 600, 600, false,
         {{0, 0, 3, 2}, {0, 16, 100, 67}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement placement = placeImage(c.width, c.height, c.area, c.dpiX, c.dpiY, c.trim);
        // Compared half by half, so a failure shows whether the cut or the position is off.
        EXPECT_EQ(placement.source, c.expected.source);
        EXPECT_EQ(placement.destination, c.expected.destination);
    }
}

// The part's edges are rounded, not its size. At 1/4 the part from 3 to 13 becomes 0.75 to 3.25,
// rounded to 1 and 3, so it is 2 wide; from 5 to 15 becomes 1.25 to 3.75, rounded to 1 and 4, so
// it is 3 high. When both edges round to the same place one pixel is kept, moved inwards at the
// far edge: 3999 of 4000 gives 499 of 500, not 500.
TEST(ReducedPart, MapsAPartOfTheWholePictureOntoItsReducedPixels) {
    struct Case {
        const char* name;
        Rect part;
        // The part is measured against the full size; the result is in the pixels actually held.
        int32_t fullWidth, fullHeight, pixelWidth, pixelHeight;
        Rect expected;
    };
    const Case cases[] = {
        {"whole picture at 1/8", {0, 0, 4000, 3997}, 4000, 3997, 500, 500, {0, 0, 500, 500}},
        {"pixels that are the whole picture", {3, 4, 5, 6}, 40, 40, 40, 40, {3, 4, 5, 6}},
        {"trimmed middle at 1/4", {500, 0, 3000, 3000}, 4000, 3000, 1000, 750, {125, 0, 750, 750}},
        {"edges round to the nearest pixel", {3, 5, 10, 10}, 40, 40, 10, 10, {1, 1, 2, 3}},
        {"a sliver keeps one pixel", {1999, 0, 1, 3000}, 4000, 3000, 500, 375, {250, 0, 1, 375}},
        {"a sliver at the far edge stays inside", {3999, 2999, 1, 1}, 4000, 3000, 500, 375, {499, 374, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reducedPart(c.part, c.fullWidth, c.fullHeight, c.pixelWidth, c.pixelHeight), c.expected);
    }
}

}  // namespace
}  // namespace vrel
