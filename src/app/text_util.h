#pragma once

#include <string>
#include <string_view>

namespace app {

// ASCII letters without regard to case; other bytes (UTF-8 included) exactly.
bool equalsIgnoringCase(std::string_view left, std::string_view right);
// One line for a terminal: every line feed (and carriage return) becomes a space.
std::string foldLines(std::string_view text);

}  // namespace app
