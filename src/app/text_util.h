#pragma once

#include <string>
#include <string_view>

namespace app {

// ASCII letters without regard to case; other bytes (UTF-8 included) exactly.
bool equalsIgnoringCase(std::string_view left, std::string_view right);
// One line for a terminal: every line feed (and carriage return) becomes a space.
std::string foldLines(std::string_view text);
// One field of a --list line: a backslash, tab, line feed and carriage return
// become \\, \t, \n and \r, any other control byte \xHH (two hex digits);
// every other byte stands as it is, so a line is one file whatever its name.
std::string escapeListField(std::string_view text);

}  // namespace app
