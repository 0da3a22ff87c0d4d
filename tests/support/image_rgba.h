#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace testsupport {

// The image's pixels as red-green-blue-alpha bytes, rows top first without
// padding, as ImageMagick's "rgba:" output lays them out. Palette pictures
// (no opacity table) and 24-bit pictures are opaque.
inline std::vector<uint8_t> rgbaOf(const vrel::Image& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            switch (image.bitCount()) {
            case 8: {
                const vrel::RgbQuad& entry = image.palette[row[x]];
                out.insert(out.end(), {entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 255});
                break;
            }
            case 24: out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255}); break;
            default: out.insert(out.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
            }
        }
    }
    return out;
}

}  // namespace testsupport
