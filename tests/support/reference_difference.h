#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"

namespace testsupport {

// How far a decoded picture is from a reference decoding of the same file.
struct ReferenceDifference {
    int largest = 0;     // the largest difference of one colour channel
    double mean = 0;     // per colour channel
    int mismatches = 0;  // pixels that differ at all
};

// `image` against `reference`: `width` x `height` pixels of red, green, blue
// and alpha bytes, rows top first (as stb_image decodes with four channels).
// A palette picture's opacity comes from its alpha table; a pixel that is
// transparent in both matches whatever its colour.
inline ReferenceDifference differenceFrom(const vrel::Image& image, const uint8_t* reference, int width, int height) {
    ReferenceDifference difference;
    long total = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t actual[4];
            if (image.bitCount() == 8) {
                const vrel::RgbQuad& entry = image.palette[row[x]];
                actual[0] = entry.rgbRed;
                actual[1] = entry.rgbGreen;
                actual[2] = entry.rgbBlue;
                actual[3] = image.alphaTable ? image.alphaTable[row[x]] : 255;
            } else {
                const int step = image.bitCount() / 8;
                const uint8_t* pixel = row + step * x;
                actual[0] = pixel[2];
                actual[1] = pixel[1];
                actual[2] = pixel[0];
                actual[3] = step == 4 ? pixel[3] : 255;
            }
            const uint8_t* expected = reference + 4 * (static_cast<size_t>(y) * width + x);
            if (actual[3] == 0 && expected[3] == 0) continue;
            bool differs = actual[3] != expected[3];
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(actual[c] - expected[c]);
                difference.largest = std::max(difference.largest, d);
                total += d;
                differs = differs || d != 0;
            }
            difference.mismatches += differs ? 1 : 0;
        }
    }
    if (width > 0 && height > 0) difference.mean = static_cast<double>(total) / (3.0 * width * height);
    return difference;
}

// stb_image's loader and its free, which each test compiles for its own format.
using ReferenceLoad = unsigned char* (*)(const unsigned char*, int, int*, int*, int*, int);
using ReferenceFree = void (*)(void*);

// `file` decoded by the reference and by `decode` (which gives a pointer to
// an Image), compared; sizes that differ fail the test and compare as
// entirely different.
template <class Decode>
ReferenceDifference differenceFromReference(const std::vector<uint8_t>& file, ReferenceLoad load, ReferenceFree release,
                                            Decode&& decode) {
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<unsigned char, ReferenceFree> reference(
        load(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4), release);
    const ReferenceDifference unlike{255, 255, 1};
    EXPECT_TRUE(reference) << "the reference cannot decode the file";
    if (!reference) return unlike;
    const auto image = decode(file);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), height);
    if (image->width() != width || image->height() != height) return unlike;
    return differenceFrom(*image, reference.get(), width, height);
}

}  // namespace testsupport
