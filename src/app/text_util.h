#pragma once

#include <string>
#include <string_view>

namespace app {

// ASCII letters without regard to case; other bytes (UTF-8 included) exactly.
bool equalsIgnoringCase(std::string_view left, std::string_view right);
// One line for a terminal: every line feed (and carriage return) becomes a space.
std::string foldLines(std::string_view text);
// A name as a terminal may be shown it (a --list field, a path in a message):
// a backslash, tab, line feed and carriage return become \\, \t, \n and \r,
// any other C0 control and DEL \xHH (two hex digits), the C1 controls
// U+0080 to U+009F \u0080 to \u009F, and every byte that is not part of
// valid UTF-8 \xHH; everything else stands as it is. A line is then one file
// whatever its name, and no name can move the cursor or retitle the terminal.
std::string escapeListField(std::string_view text);

}  // namespace app
