#include "picture_kind.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velloquin_gdkpixbuf {

namespace {

// IsSupported is promised this much of the file, and no more is looked at.
constexpr size_t headLength = 2048;

uint32_t bigEndian32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}
uint16_t bigEndian16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t littleEndian32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
uint16_t littleEndian16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

bool startsWith(const uint8_t* data, size_t length, std::string_view prefix) {
    return length >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// The header sizes that BMP writers use, OS/2 ones included; "BM" alone
// begins too many other files.
bool isBmp(const uint8_t* head, size_t length) {
    if (!startsWith(head, length, "BM") || length < 18) return false;
    const uint32_t infoSize = littleEndian32(head + 14);
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (infoSize == known) return true;
    }
    return false;
}

// An ISO base media file whose brands name HEIF or AVIF pictures. The brands
// of a picture file sit in its first box, "ftyp".
PictureKind isobmffKind(const uint8_t* head, size_t length) {
    if (length < 16 || std::memcmp(head + 4, "ftyp", 4) != 0) return PictureKind::None;
    const size_t boxSize = std::min<size_t>(bigEndian32(head), length);
    if (boxSize < 16) return PictureKind::None;
    bool avif = false;
    bool heif = false;
    // The major brand at 8, the minor version at 12, compatible brands from 16.
    for (size_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {
        const std::string_view brand(reinterpret_cast<const char*>(head + at), 4);
        if (brand == "avif" || brand == "avis") avif = true;
        for (std::string_view name : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"}) {
            if (brand == name) heif = true;
        }
    }
    return avif ? PictureKind::Avif : heif ? PictureKind::Heif : PictureKind::None;
}

// An XML text whose first element, within the head, is an SVG root (plain or
// with a namespace prefix). Compressed SVG is left out: gzip data could be
// anything.
bool isSvg(const uint8_t* head, size_t length) {
    std::string_view text(reinterpret_cast<const char*>(head), std::min(length, headLength));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<') return false;
    text.remove_prefix(start);
    // Declarations, comments and a document type may come first.
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at + 1);
        if (rest.starts_with("!--")) {
            const size_t end = rest.find("-->");
            if (end == std::string_view::npos) return false;
            at += 1 + end + 3;
            continue;
        }
        if (rest.starts_with("?") || rest.starts_with("!")) {
            ++at;
            continue;
        }
        const size_t nameEnd = rest.find_first_of(" \t\r\n/>");
        if (nameEnd == std::string_view::npos) return false;
        const std::string_view name = rest.substr(0, nameEnd);
        return name == "svg" || name.ends_with(":svg");
    }
    return false;
}

int16_t pngDepth(const uint8_t* data, size_t length) {
    // IHDR comes first: length, type, width, height, bit depth, colour type.
    if (length < 26 || std::memcmp(data + 12, "IHDR", 4) != 0) return 0;
    const int bits = data[24];
    switch (data[25]) {
    case 0: return static_cast<int16_t>(bits);      // grey
    case 2: return static_cast<int16_t>(bits * 3);  // red, green, blue
    case 3: return static_cast<int16_t>(bits);      // palette
    case 4: return static_cast<int16_t>(bits * 2);  // grey, alpha
    case 6: return static_cast<int16_t>(bits * 4);  // red, green, blue, alpha
    default: return 0;
    }
}

int16_t bmpDepth(const uint8_t* data, size_t length) {
    if (length < 30) return 0;
    // The OS/2 1.x header keeps the bit count 4 bytes earlier than the others.
    const size_t at = littleEndian32(data + 14) == 12 ? 24 : 28;
    return static_cast<int16_t>(littleEndian16(data + at));
}

// The frame header's precision and components, found by walking the marker
// segments (an Exif segment may push it far into the file); 0 when there is
// none.
struct JpegFrame {
    int precision = 0;
    int components = 0;
};

JpegFrame jpegFrame(const uint8_t* data, size_t length) {
    size_t at = 2;
    while (at + 4 <= length) {
        if (data[at] != 0xFF) return {};
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {  // no length follows
            at += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 10 > length) return {};
            return {data[at + 4], data[at + 9]};
        }
        at += 2 + bigEndian16(data + at + 2);
    }
    return {};
}

int16_t jpegDepth(const uint8_t* data, size_t length) {
    const JpegFrame frame = jpegFrame(data, length);
    return static_cast<int16_t>(frame.precision * frame.components);
}

int16_t webpDepth(const uint8_t* data, size_t length) {
    if (length < 30) return 0;
    if (std::memcmp(data + 12, "VP8X", 4) == 0) return data[20] & 0x10 ? 32 : 24;
    // Lossless: after the signature byte, 14 bits of width, 14 of height,
    // then the alpha hint.
    if (std::memcmp(data + 12, "VP8L", 4) == 0) return littleEndian32(data + 21) >> 28 & 1 ? 32 : 24;
    return 24;
}

// The end-of-image marker after the first scan. Within coded data a 0xFF
// byte is followed by 0 or a restart marker, so the pair cannot occur there
// by chance.
bool jpegHasEnd(const uint8_t* data, size_t length) {
    size_t at = 2;
    while (at + 4 <= length) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA) break;  // start of scan
        at += 2 + bigEndian16(data + at + 2);
    }
    for (; at + 1 < length; ++at) {
        if (data[at] == 0xFF && data[at + 1] == 0xD9) return true;
    }
    return false;
}

// The RIFF container states its length.
bool webpHasEnd(const uint8_t* data, size_t length) {
    return length >= 12 && uint64_t{littleEndian32(data + 4)} + 8 <= length;
}

// The image end chunk, wherever it is (some writers add bytes after it).
bool pngHasEnd(const uint8_t* data, size_t length) {
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    return text.rfind(std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12)) != std::string_view::npos;
}

// Run-length data must say how long it is, and be there.
bool bmpHasEnd(const uint8_t* data, size_t length) {
    if (length < 38 || littleEndian32(data + 14) < 40) return true;
    const uint32_t compression = littleEndian32(data + 30);
    if (compression != 1 && compression != 2) return true;
    return uint64_t{littleEndian32(data + 10)} + littleEndian32(data + 34) <= length;
}

}  // namespace

bool endsWhereItShould(PictureKind kind, const uint8_t* data, size_t length) {
    switch (kind) {
    case PictureKind::Png: return pngHasEnd(data, length);
    case PictureKind::Jpeg: return jpegHasEnd(data, length);
    case PictureKind::Bmp: return bmpHasEnd(data, length);
    case PictureKind::WebP: return webpHasEnd(data, length);
    default: return true;
    }
}

PictureKind recognise(const uint8_t* head, size_t length) {
    if (!head) return PictureKind::None;
    if (startsWith(head, length, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
    if (startsWith(head, length, "\xFF\xD8\xFF")) return PictureKind::Jpeg;
    if (startsWith(head, length, "GIF87a") || startsWith(head, length, "GIF89a")) return PictureKind::Gif;
    if (isBmp(head, length)) return PictureKind::Bmp;
    if (length >= 12 && startsWith(head, length, "RIFF") && std::memcmp(head + 8, "WEBP", 4) == 0)
        return PictureKind::WebP;
    if (const PictureKind kind = isobmffKind(head, std::min(length, headLength)); kind != PictureKind::None)
        return kind;
    if (isSvg(head, length)) return PictureKind::Svg;
    return PictureKind::None;
}

int16_t storedDepth(PictureKind kind, const uint8_t* data, size_t length) {
    switch (kind) {
    case PictureKind::Png: return pngDepth(data, length);
    case PictureKind::Jpeg: return jpegDepth(data, length);
    case PictureKind::Bmp: return bmpDepth(data, length);
    case PictureKind::Gif: return 8;
    case PictureKind::WebP: return webpDepth(data, length);
    case PictureKind::Svg: return 32;
    default: return 0;
    }
}

StoredColours storedColours(PictureKind kind, const uint8_t* data, size_t length) {
    switch (kind) {
    case PictureKind::Png:
        if (length < 26 || std::memcmp(data + 12, "IHDR", 4) != 0) return StoredColours::Other;
        return data[25] == 0 || data[25] == 4 ? StoredColours::Grey : StoredColours::Rgb;
    case PictureKind::Jpeg:
        switch (jpegFrame(data, length).components) {
        case 1: return StoredColours::Grey;
        case 3: return StoredColours::Rgb;
        case 4: return StoredColours::Cmyk;
        default: return StoredColours::Other;
        }
    default: return StoredColours::Rgb;
    }
}

bool pngHasProfileChunk(const uint8_t* data, size_t length) {
    // The profile comes before the first IDAT.
    size_t at = 8;
    while (at <= length && length - at >= 8) {
        const uint64_t size = bigEndian32(data + at);
        if (std::memcmp(data + at + 4, "iCCP", 4) == 0) return true;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0 || size > length - at - 8) return false;
        at += 12 + size;
    }
    return false;
}

}  // namespace velloquin_gdkpixbuf
