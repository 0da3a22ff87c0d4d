#pragma once

#include <cstddef>
#include <string_view>

namespace vrel {

// The length of the valid UTF-8 sequence at the start of `text` (shortest
// form, no surrogates, at most U+10FFFF) with its code point, or 0 when
// there is none.
size_t utf8Sequence(std::string_view text, char32_t& codePoint);

// The invisible marks that reorder or break a line of text: the bidirectional
// embeddings, overrides, isolates and marks, and the line and paragraph
// separators. One in a caption would turn or split the whole line.
constexpr bool isLayoutControl(char32_t codePoint) {
    return codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace vrel
