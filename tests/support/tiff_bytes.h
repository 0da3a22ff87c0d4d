/*
 * Builds small TIFF files in memory, so that a test controls each directory entry. picture()
 * supplies the usual entries for a one-strip image, a test may change or extend them, and
 * buildTiff() lays them out in the order given without sorting or checking them; TIFF expects
 * ascending tags.
 */
#pragma once

// TIFF files built field by field in the test.

#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

// A little-endian TIFF built field by field: header, strip data at offset 8,
// then the directory and any field values that do not fit in it.
struct Field {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG, 7 UNDEFINED (bytes)
    std::vector<uint32_t> values;
};

inline std::vector<uint8_t> buildTiff(const std::vector<Field>& fields, const std::vector<uint8_t>& strip) {
    auto put = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    std::vector<uint8_t> out{'I', 'I', 42, 0};
    // The directory must start on an even offset: a strip of 3 bytes ends at 11, so one zero byte
    // follows and the directory starts at 12.
    const uint32_t directory = static_cast<uint32_t>(8 + strip.size() + strip.size() % 2);
    put(out, directory, 4);
    out.insert(out.end(), strip.begin(), strip.end());
    out.resize(directory, 0);
    put(out, static_cast<uint32_t>(fields.size()), 2);
    // Long values start after the entry count (2 bytes), 12 bytes per entry and the next-directory
    // offset (4). A directory at 12 with 9 entries puts them at 126.
    uint32_t extra = directory + 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
    std::vector<uint8_t> extraBytes;
    for (const Field& field : fields) {
        const int size = field.type == 7 ? 1 : field.type == 3 ? 2 : 4;
        put(out, field.tag, 2);
        put(out, field.type, 2);
        put(out, static_cast<uint32_t>(field.values.size()), 4);
        std::vector<uint8_t> value;
        for (uint32_t v : field.values) {
            put(value, v, size);
        }
        // Up to 4 bytes sit in the entry itself, padded with zeros at the end; three SHORTs take
        // 6, so the entry holds their file offset instead.
        if (value.size() <= 4) {
            value.resize(4, 0);
            out.insert(out.end(), value.begin(), value.end());
        } else {
            put(out, extra + static_cast<uint32_t>(extraBytes.size()), 4);
            extraBytes.insert(extraBytes.end(), value.begin(), value.end());
        }
    }
    // A next-directory offset of 0 marks this directory as the last.
    put(out, 0, 4);
    out.insert(out.end(), extraBytes.begin(), extraBytes.end());
    return out;
}

// The sample count follows from the number of depths, so {8, 8, 8} gives 3. Rows per strip equals
// the height, which makes the picture one strip; with buildTiff() that strip is at offset 8.
inline std::vector<Field> picture(uint32_t width, uint32_t height, std::vector<uint32_t> bits, uint32_t photometric,
                                  uint32_t stripOffset, uint32_t stripBytes) {
    const auto samples = static_cast<uint32_t>(bits.size());
    // clang-format off
    return {{256, 4, {width}},       {257, 4, {height}},     {258, 3, std::move(bits)}, {259, 3, {1}},
            {262, 3, {photometric}}, {273, 4, {stripOffset}}, {277, 3, {samples}},      {278, 4, {height}},
            {279, 4, {stripBytes}}};
    // clang-format on
}

}  // namespace testsupport
