#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vrel {
struct PrintSettings;
}

namespace app {

inline constexpr int32_t minimumWindowWidth = 280;
inline constexpr int32_t minimumWindowHeight = 140;
inline constexpr int32_t columnCount = 6;
// The view column that shows image sizes; width 0 while hidden.
inline constexpr int32_t imageSizeColumn = 3;
// Its remembered width in `columnWidths`.
inline constexpr size_t imageSizeWidthEntry = 5;

// The `columnWidths` entry of each view column: the stored order is not the view's.
inline constexpr std::array<size_t, columnCount> columnWidthEntry{0, 1, 4, 5, 2, 3};

struct ColumnSpec {
    const char* heading;
    bool alignRight;
};

// Heading and alignment of a view column 0 … 5.
const ColumnSpec& columnSpec(int32_t viewColumn);

// The width a view column starts with: its stored width; the image-size
// column 0 while hidden.
int32_t initialColumnWidth(const vrel::PrintSettings& settings, int32_t viewColumn);

// What closing stores: the outer size and the view's column widths; the
// image-size column only while it is shown, so a hidden column dragged
// open by hand is not remembered.
void storeWindowGeometry(vrel::PrintSettings& settings, int32_t outerWidth, int32_t outerHeight,
                         const std::array<int32_t, columnCount>& viewColumnWidths);

}  // namespace app
