#pragma once

#include <cstddef>
#include <string_view>

namespace vrel {

// The length of the valid UTF-8 sequence at the start of `text` (shortest
// form, no surrogates, at most U+10FFFF) with its code point, or 0 when
// there is none.
size_t utf8Sequence(std::string_view text, char32_t& codePoint);

}  // namespace vrel
