#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An EXIF block (a little-endian TIFF structure, without "Exif\0\0") built
// entry by entry: IFD0 holds Make and Model and points to the EXIF IFD,
// which holds the rest. Each entry may be told a count that lies.
struct ExifEntryBytes {
    uint16_t tag = 0;
    uint16_t format = 0;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    std::vector<uint8_t> value;
    uint32_t count = 0;  // 0: the value's own count
};

inline ExifEntryBytes exifText(uint16_t tag, const std::string& text) {
    std::vector<uint8_t> value(text.begin(), text.end());
    value.push_back(0);
    return {tag, 2, value, 0};
}

inline ExifEntryBytes exifRational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    std::vector<uint8_t> value;
    for (uint32_t part : {numerator, denominator})
        for (int shift = 0; shift < 32; shift += 8) value.push_back(static_cast<uint8_t>(part >> shift));
    return {tag, 5, value, 0};
}

inline ExifEntryBytes exifShort(uint16_t tag, uint16_t number) {
    return {tag, 3, {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)}, 0};
}

// `start`: where IFD0 begins, zeros before it (a TIFF file's pixels, say).
inline std::vector<uint8_t> exifBlock(const std::vector<ExifEntryBytes>& ifd0, const std::vector<ExifEntryBytes>& exif,
                                      uint32_t start = 8) {
    auto formatSize = [](uint16_t format) -> uint32_t {
        return format == 3 ? 2 : format == 4 ? 4 : format == 5 ? 8 : 1;
    };
    std::vector<uint8_t> out = {'I',
                                'I',
                                42,
                                0,
                                static_cast<uint8_t>(start),
                                static_cast<uint8_t>(start >> 8),
                                static_cast<uint8_t>(start >> 16),
                                static_cast<uint8_t>(start >> 24)};
    out.resize(start, 0);
    auto put16 = [&](std::vector<uint8_t>& to, uint32_t at, uint16_t v) {
        to[at] = static_cast<uint8_t>(v);
        to[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](std::vector<uint8_t>& to, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) to[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Writes one IFD at the end of `out`, its long values after it; returns
    // where its next-IFD pointer slot for a sub-IFD entry lies (or 0).
    auto writeIfd = [&](const std::vector<ExifEntryBytes>& entries, bool withExifPointer) -> uint32_t {
        const uint32_t start = static_cast<uint32_t>(out.size());
        const uint32_t count = static_cast<uint32_t>(entries.size()) + (withExifPointer ? 1 : 0);
        out.resize(start + 2 + 12 * count + 4, 0);
        put16(out, start, static_cast<uint16_t>(count));
        uint32_t slot = 0;
        uint32_t at = start + 2;
        for (const ExifEntryBytes& entry : entries) {
            const uint32_t values =
                entry.count ? entry.count : static_cast<uint32_t>(entry.value.size()) / formatSize(entry.format);
            put16(out, at, entry.tag);
            put16(out, at + 2, entry.format);
            put32(out, at + 4, values);
            if (entry.value.size() <= 4) {
                for (size_t i = 0; i < entry.value.size(); ++i) out[at + 8 + i] = entry.value[i];
            } else {
                put32(out, at + 8, static_cast<uint32_t>(out.size()));
                out.insert(out.end(), entry.value.begin(), entry.value.end());
            }
            at += 12;
        }
        if (withExifPointer) {
            put16(out, at, 0x8769);
            put16(out, at + 2, 4);
            put32(out, at + 4, 1);
            slot = at + 8;
        }
        return slot;
    };
    const uint32_t slot = writeIfd(ifd0, true);
    const uint32_t exifStart = static_cast<uint32_t>(out.size());
    put32(out, slot, exifStart);
    writeIfd(exif, false);
    return out;
}

// A JPEG file's bytes with `block` as its APP1 "Exif" segment, after SOI.
inline std::vector<uint8_t> withExifSegment(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const size_t length = block.size() + 8;
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace testsupport
