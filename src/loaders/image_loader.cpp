/*
 * Maps file names to format and kind codes by extension alone, and gives decoders their checked
 * access to the stream. formatFromPath looks the extension up in a fixed table, and kindFromPath
 * narrows that result to the kinds of list entries.
 */
#include "loaders/image_loader.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/path.h"

namespace vrel {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only, so the bytes of a multi-byte
// character never compare equal to a different character.
struct CaseInsensitiveLess {
    using is_transparent = void;
    // Where one name is the start of the other, the shorter sorts first: ".tif" comes before
    // ".tiff", while ".JPG" and ".jpg" count as the same key.
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t length = std::min(a.size(), b.size());
        for (size_t i = 0; i < length; ++i) {
            // Compared unsigned, so the order of bytes above 127 does not depend on whether char
            // is signed.
            const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
            const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

// Built on the first call and shared afterwards; the keys view string literals, which live as long
// as the program.
const std::map<std::string_view, int32_t, CaseInsensitiveLess>& extensionTable() {
    // clang-format off
    static const std::map<std::string_view, int32_t, CaseInsensitiveLess> table{
        {".bmp", FormatBmp},  {".png", FormatPng},  {".jpg", FormatJpeg}, {".jpeg", FormatJpeg},
        {".tif", FormatTiff}, {".tiff", FormatTiff}, {".gif", FormatGif},
    };
    // clang-format on
    return table;
}

}  // namespace

DataReadStream& ImageLoader::checkedStream() const {
    if (!stream) throw StreamError(StreamError::InvalidStream);
    return *stream;
}

int32_t formatFromPath(const std::string& path) {
    const File file(path);
    const auto& table = extensionTable();
    const auto found = table.find(findExtension(file.fullPath()));
    return found == table.end() ? FormatOther : found->second;
}

int32_t kindFromPath(const std::string& path) {
    switch (formatFromPath(path)) {
    case FormatBmp: return KindBmp;
    case FormatPng: return KindPng;
    case FormatJpeg: return KindJpeg;
    case FormatGif: return KindGif;
    // TIFF ends up here too: it has a format code but no kind of its own.
    default: return KindOther;
    }
}

}  // namespace vrel
