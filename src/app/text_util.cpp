/*
 * Compares, flattens and escapes byte strings, keeping no state between calls and asking no
 * locale. The first two functions work byte by byte and need no decoding. escapeListField instead
 * walks the text one UTF-8 sequence at a time through vrel::utf8Sequence and copies or escapes
 * each piece.
 */
#include "app/text_util.h"

#include "vrel/utf8.h"

namespace app {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (lowerAscii(left[i]) != lowerAscii(right[i])) return false;
    }
    return true;
}

// Spaces that already stood at the end go too, not only those made from line breaks: "a b \n"
// becomes "a b", and a text of nothing but breaks becomes empty.
std::string foldLines(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Texts built to take a name end in an empty line.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

}  // namespace

std::string escapeListField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const size_t length = vrel::utf8Sequence(text, codePoint);
        if (length == 0) {
            // Not UTF-8: one byte in another encoding may be a terminal's CSI (0x9B).
            appendHexByte(escaped, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        switch (codePoint) {
        // Doubled, so that a name holding a backslash and an n cannot be read as an escaped line
        // feed.
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default:
            if (codePoint < 0x20 || codePoint == 0x7F) {
                appendHexByte(escaped, static_cast<unsigned char>(codePoint));
            } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
                escaped += "\\u00";
                escaped += hexDigits[codePoint >> 4];
                escaped += hexDigits[codePoint & 0xF];
            } else {
                escaped.append(text.substr(0, length));
            }
        }
        text.remove_prefix(length);
    }
    return escaped;
}

}  // namespace app
