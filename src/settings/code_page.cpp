/*
 * Converts text between UTF-8 and code page 932 through iconv. The public functions pick only the
 * direction and whether to replace; one helper does the work over the whole input.
 */
#include "settings/code_page.h"

#include <iconv.h>

#include <cerrno>

namespace vrel {

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view input, bool replaceUtf8 = false) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Room for the worst growth: a half-width katakana is one byte in CP932 and three in UTF-8.
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    while (true) {
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        if (result != static_cast<size_t>(-1) || !replaceUtf8 || errno == E2BIG || inLeft == 0) break;
        // One UTF-8 character (its first byte and any continuation bytes)
        // becomes one "?"; the output never grows faster than the input here.
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        *out++ = '?';
        --outLeft;
    }
    iconv_close(converter);
    // Input left over means that iconv stopped early, so the converted start is dropped rather
    // than passed off as the whole text.
    if (inLeft != 0) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::optional<std::string> utf8ToCp932(std::string_view text) { return convert("CP932", "UTF-8", text); }

std::optional<std::string> utf8ToCp932Replacing(std::string_view text) { return convert("CP932", "UTF-8", text, true); }

std::optional<std::string> cp932ToUtf8(std::string_view bytes) { return convert("UTF-8", "CP932", bytes); }

}  // namespace vrel
