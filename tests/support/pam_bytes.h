#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An 8-bit RGBA picture in ImageMagick's PAM format; pixel(x, y) gives each
// pixel's red, green, blue and alpha.
template <class Pixel>
std::vector<uint8_t> pamBytes(int width, int height, Pixel pixel) {
    const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 4> rgba = pixel(x, y);
            bytes.insert(bytes.end(), rgba.begin(), rgba.end());
        }
    }
    return bytes;
}

}  // namespace testsupport
