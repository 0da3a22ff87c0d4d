/*
 * Turns one layout index into two power-of-two cell counts and a menu label.
 */
#include "print/page_layout.h"

#include <algorithm>

namespace vrel {

PageLayout PageLayout::fromIndex(int32_t layoutIndex) {
    static constexpr const char* labels[count] = {
        "1x1(&0)", "2x1(&1)", "2x2(&2)", "4x2(&3)", "4x4(&4)", "8x4(&5)", "8x8(&6)",
    };
    const int32_t index = std::clamp(layoutIndex, 0, count - 1);
    // Index 5 gives half 2: 4 cells by 8.
    const int32_t half = index / 2;
    return PageLayout{int32_t{1} << half, int32_t{1} << (index - half), labels[index]};
}

}  // namespace vrel
