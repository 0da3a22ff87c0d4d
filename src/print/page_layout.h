#pragma once

#include <cstdint>

namespace vrel {

// The seven sheet layouts chosen by `layoutIndex` (0..6): a smaller and a
// larger count of cells; the larger runs along the longer side of the sheet.
struct PageLayout {
    int32_t smaller = 1;
    int32_t larger = 1;
    const char* label = "";  // menu text, the larger count first

    static constexpr int32_t count = 7;
    // Indices outside 0..6 take the nearest layout.
    static PageLayout fromIndex(int32_t layoutIndex);
};

}  // namespace vrel
