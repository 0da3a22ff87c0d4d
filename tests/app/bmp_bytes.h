/*
 * Builds a complete bitmap file in memory for tests: headers, then the palette if there is one,
 * then the pixel rows. The sizes are worked out first, because the headers state the file length
 * and the pixel offset before any pixel is written. Numbers go out low byte first.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace apptest {

// A bottom-up BMP of one colour: 24 or 32 bits (blue, green, red, alpha), or
// 8 bits with a two-entry palette whose entry 1 is the colour.
inline std::vector<unsigned char> bmp(int32_t width, int32_t height, int32_t bitCount = 24, uint8_t blue = 0,
                                      uint8_t green = 0, uint8_t red = 255, uint8_t alpha = 128) {
    const uint32_t bytesPerPixel = static_cast<uint32_t>(bitCount) / 8;
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits needs 9 and takes 12.
    const uint32_t stride = (static_cast<uint32_t>(width) * bytesPerPixel + 3) & ~3u;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
    const uint32_t paletteBytes = bitCount == 8 ? 2 * 4 : 0;
    std::vector<unsigned char> bytes;
    auto put16 = [&](uint32_t value) {
        bytes.push_back(static_cast<unsigned char>(value));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    };
    auto put32 = [&](uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    // The low byte goes first, so the file begins with the letters BM.
    put16(0x4D42);
    put32(54 + paletteBytes + pixelBytes);
    put32(0);
    put32(54 + paletteBytes);
    put32(40);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(static_cast<uint32_t>(bitCount));
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(bitCount == 8 ? 2 : 0);
    put32(0);
    if (bitCount == 8) {
        // Entry 0 is black; the pixels below use entry 1.
        put32(0);
        for (uint8_t channel : {blue, green, red, uint8_t{0}}) bytes.push_back(channel);
    }
    for (int32_t y = 0; y < height; ++y) {
        uint32_t x = 0;
        for (; x < static_cast<uint32_t>(width) * bytesPerPixel; x += bytesPerPixel) {
            if (bitCount == 8) {
                bytes.push_back(1);
                continue;
            }
            bytes.push_back(blue);
            bytes.push_back(green);
            bytes.push_back(red);
            if (bitCount == 32) bytes.push_back(alpha);
        }
        // x stands at the end of the pixel data, so this adds just the padding: 3 bytes for the
        // row of 9, none at 32 bits.
        for (; x < stride; ++x) bytes.push_back(0);
    }
    return bytes;
}

}  // namespace apptest
