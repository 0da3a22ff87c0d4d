// Hostile bytes as a picture's colour description: the bytes as an embedded
// ICC profile, and their first 88 as calibrated primaries, white and gammas.
// Reading the profile and building its transform must end in a converted
// picture or an ignored description, never anything else; an ignored one
// leaves the pixels untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"

namespace {

// A picture of each layout the converter meets: 24-bit, a palette, 32-bit.
void convertEachLayout(vrel::ColourConverter& converter, const vrel::ColourSpace& space) {
    for (const uint16_t bitCount : {24, 8, 32}) {
        vrel::BitmapInfoHeader header;
        header.biSize = sizeof header;
        header.biWidth = 5;
        header.biHeight = 3;
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        header.biClrUsed = bitCount == 8 ? 16 : 0;
        vrel::RgbQuad palette[16];
        for (int i = 0; i < 16; ++i) palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7), 0};
        vrel::Image image(&header, palette);
        for (size_t i = 0; i < image.bitmap->byteCount(); ++i) image.bits[i] = static_cast<uint8_t>(i * 37 % 16);
        const std::vector<uint8_t> before(image.bits, image.bits + image.bitmap->byteCount());
        const std::vector<uint8_t> paletteBefore(reinterpret_cast<uint8_t*>(palette),
                                                 reinterpret_cast<uint8_t*>(palette) + sizeof palette);
        image.colourSpace = space;
        converter.convertToSrgb(image);
        if (image.colourSpace == vrel::ColourSpace::srgb()) continue;
        if (image.colourSpace != vrel::ColourSpace::ignored()) std::abort();
        if (std::memcmp(image.bits, before.data(), before.size()) != 0) std::abort();
        if (bitCount == 8 && std::memcmp(image.palette, paletteBefore.data(), paletteBefore.size()) != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > vrel::maxProfileBytes) return 0;
    vrel::ColourConverter converter;
    convertEachLayout(converter, vrel::ColourSpace::iccProfile(std::vector<uint8_t>(data, data + size)));
    double numbers[11];
    if (size >= sizeof numbers) {
        std::memcpy(numbers, data, sizeof numbers);
        convertEachLayout(converter, vrel::ColourSpace::calibrated({numbers[0], numbers[1]}, {numbers[2], numbers[3]},
                                                                   {numbers[4], numbers[5]}, {numbers[6], numbers[7]},
                                                                   {numbers[8], numbers[9], numbers[10]}));
    }
    return 0;
}
