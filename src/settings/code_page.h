#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrel {

// Conversions between the UTF-8 held in memory and the code page 932
// (Shift-JIS) bytes of the settings file; nothing when a character has no
// counterpart or the bytes are not valid.
std::optional<std::string> utf8ToCp932(std::string_view text);
// As utf8ToCp932, but a character without a counterpart (or a broken UTF-8
// sequence) becomes "?", which as a wildcard still matches that character.
// Nothing only when the conversion itself is unavailable.
std::optional<std::string> utf8ToCp932Replacing(std::string_view text);
std::optional<std::string> cp932ToUtf8(std::string_view bytes);

}  // namespace vrel
