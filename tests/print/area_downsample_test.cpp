/*
 * These tests check downsampleArea, which shrinks a rectangle of an Image so that each output
 * pixel is the mean of the source area it covers. The downsample helper runs every accepted case
 * twice, once into packed 24-bit rows and once into 32-bit words, and requires both to agree
 * before returning the pixels. Expected values are worked out by hand or come from a plain
 * floating-point reference. Further tests cover palettes, very large sums, the rounding of halves,
 * and input that must be refused without touching the output.
 */
#include "print/area_downsample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "support/bitmap_header.h"

namespace vrel {
namespace {

struct Rgb {
    uint8_t red, green, blue;
    // Compares all three channels; EXPECT_EQ on vectors of pixels relies on it.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb. The
// casts to int make the channels print as numbers instead of characters.
void PrintTo(const Rgb& rgb, std::ostream* out) {
    *out << "(" << int(rgb.red) << "," << int(rgb.green) << "," << int(rgb.blue) << ")";
}

// A 24- or 32-bit picture from red-green-blue pixels, rows top first.
std::unique_ptr<Image> makeImage(int32_t width, int32_t height, const std::vector<Rgb>& pixels, int32_t bitCount = 24) {
    // A negative height marks a bitmap whose rows are stored top first.
    const BitmapInfoHeader header = testsupport::bitmapHeader(width, -height, bitCount);
    auto image = std::make_unique<Image>(&header, nullptr);
    const int32_t bytes = bitCount / 8;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb& pixel = pixels[static_cast<size_t>(y) * width + x];
            uint8_t* target = image->row(y) + x * bytes;
            // Image pixels are stored blue first, the reverse of the order in Rgb.
            target[0] = pixel.blue;
            target[1] = pixel.green;
            target[2] = pixel.red;
            if (bytes == 4) target[3] = static_cast<uint8_t>(x * 40);  // alpha plays no part
        }
    }
    return image;
}

// Gives the result as Rgb values without padding. A refused call or a disagreement between the two
// formats is reported as a failure of the running test, which still goes on.
std::vector<Rgb> downsample(const Image& image, const Rect& source, int32_t width, int32_t height) {
    // Rows padded past their pixels, as in a real buffer.
    const ptrdiff_t stride = ptrdiff_t{width} * 3 + 2;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, 0xEE);
    EXPECT_TRUE(downsampleArea(image, source, width, height, bytes.data(), stride));
    std::vector<Rgb> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The 24-bit output has red first, unlike the blue-first pixels of the source image.
            const uint8_t* p = bytes.data() + y * stride + x * 3;
            pixels.push_back(Rgb{p[0], p[1], p[2]});
        }
    // The same pixels as 32-bit words, as Qt's RGB32 pictures hold them.
    std::vector<uint32_t> words(static_cast<size_t>(width) * height + 1, 0xEEEEEEEE);
    EXPECT_TRUE(downsampleArea(image, source, width, height, reinterpret_cast<uint8_t*>(words.data()),
                               ptrdiff_t{width} * 4, OutputPixels::Rgb32));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& rgb = pixels[i];
        // The top byte is always 0xFF. The pixel {30, 20, 10}, for instance, must be 0xFF1E140A.
        EXPECT_EQ(words[i], 0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue) << i;
    }
    EXPECT_EQ(words.back(), 0xEEEEEEEEu);
    return pixels;
}

TEST(DownsampleArea, AveragesTheCoveredArea) {
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<Rgb> pixels;
        int32_t bitCount;
        // Given as left, top, width and height.
        Rect source;
        int32_t outWidth, outHeight;
        // In the 3 to 2 case each output pixel covers 1.5 source pixels: (0 + 90 * 0.5) / 1.5 = 30
        // and (90 * 0.5 + 255) / 1.5 = 200. In the 2x2 case 255 / 4 = 63.75 rounds to 64.
        std::vector<Rgb> expected;
    };
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    // clang-format off
    const Case cases[] = {
        {"2x2 to one pixel rounds the mean", 2, 2, {black, black, black, white}, 24, {0, 0, 2, 2}, 1, 1,
         {{64, 64, 64}}},
        {"3 to 2 weighs the shared pixel by halves", 3, 1, {{0, 0, 0}, {90, 90, 90}, {255, 255, 255}}, 24,
         {0, 0, 3, 1}, 2, 1, {{30, 30, 30}, {200, 200, 200}}},
        {"channels stay apart", 2, 1, {{255, 0, 10}, {0, 255, 30}}, 24, {0, 0, 2, 1}, 1, 1, {{128, 128, 20}}},
        {"same size copies the rectangle", 3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15},
         {16, 17, 18}}, 24, {1, 1, 2, 1}, 2, 1, {{13, 14, 15}, {16, 17, 18}}},
        {"32 bits ignores alpha", 2, 1, {{200, 100, 0}, {100, 50, 0}}, 32, {0, 0, 2, 1}, 1, 1, {{150, 75, 0}}},
        {"vertical only", 1, 4, {black, white, white, white}, 24, {0, 0, 1, 4}, 1, 2, {{128, 128, 128}, white}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = makeImage(c.width, c.height, c.pixels, c.bitCount);
        EXPECT_EQ(downsample(*image, c.source, c.outWidth, c.outHeight), c.expected);
    }
}

TEST(DownsampleArea, PaletteIndicesPastThePaletteReadAsBlack) {
    const BitmapInfoHeader header = testsupport::bitmapHeader(4, 1, 8, 2);
    // The entries are blue first, so {10, 20, 30, 0} is expected back as red 30, green 20, blue
    // 10.
    const RgbQuad palette[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    Image image(&header, palette);
    // The palette has two entries, so index 200 has no colour and must count as black.
    const uint8_t indices[4] = {0, 1, 1, 200};
    std::copy(indices, indices + 4, image.row(0));
    EXPECT_EQ(downsample(image, {0, 0, 4, 1}, 4, 1),
              (std::vector<Rgb>{{30, 20, 10}, {60, 50, 40}, {60, 50, 40}, {0, 0, 0}}));
    // Colours are averaged, not indices: red is (30 + 60) / 2 = 45.
    EXPECT_EQ(downsample(image, {0, 0, 2, 1}, 1, 1), (std::vector<Rgb>{{45, 35, 25}}));
}

// Independent reference: the mean over each output pixel's exact footprint.
std::vector<Rgb> reference(const std::vector<Rgb>& pixels, int32_t width, int32_t height, int32_t outWidth,
                           int32_t outHeight) {
    // Length shared by two intervals, or 0 when they do not meet.
    auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    std::vector<Rgb> out;
    // Source pixels per output pixel along this axis, usually not a whole number.
    const double sx = double(width) / outWidth;
    const double sy = double(height) / outHeight;
    for (int32_t j = 0; j < outHeight; ++j)
        for (int32_t i = 0; i < outWidth; ++i) {
            double sum[3] = {0, 0, 0};
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // The covered area of one source pixel is its overlap across times its overlap
                    // down. Pixels outside the footprint get weight 0, so the loops can simply
                    // visit the whole source.
                    const double weight =
                        overlap(i * sx, (i + 1) * sx, x, x + 1) * overlap(j * sy, (j + 1) * sy, y, y + 1);
                    const Rgb& p = pixels[size_t(y) * width + x];
                    sum[0] += weight * p.red;
                    sum[1] += weight * p.green;
                    sum[2] += weight * p.blue;
                }
            // The weights of one output pixel add up to this area, so dividing by it gives the
            // mean.
            const double area = sx * sy;
            out.push_back(Rgb{uint8_t(std::lround(sum[0] / area)), uint8_t(std::lround(sum[1] / area)),
                              uint8_t(std::lround(sum[2] / area))});
        }
    return out;
}

TEST(DownsampleArea, MatchesTheExactMeanForAnyRatio) {
    // A fixed seed yields the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Both sides are prime, so apart from the full size and a size of 1 no output side divides
    // them evenly and pixels are shared between neighbours.
    const int32_t width = 37;
    const int32_t height = 23;
    std::vector<Rgb> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.push_back(Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())});
    // The whole picture, and a part of it away from its edges.
    const Rect parts[] = {{0, 0, width, height}, {3, 2, 30, 19}};
    // Includes the unchanged size, shrinking along one axis only, and everything into one pixel.
    const std::pair<int32_t, int32_t> sizes[] = {{37, 23}, {36, 22}, {19, 12}, {13, 9},
                                                 {10, 7},  {5, 23},  {1, 1},   {30, 1}};
    for (const int32_t bitCount : {24, 32}) {
        const auto image = makeImage(width, height, pixels, bitCount);
        for (const Rect& part : parts) {
            // The reference knows no rectangle, so the part is cut out first and passed as a
            // picture of its own.
            std::vector<Rgb> inside;
            for (int32_t y = part.top; y < part.top + part.height; ++y)
                for (int32_t x = part.left; x < part.left + part.width; ++x)
                    inside.push_back(pixels[static_cast<size_t>(y) * width + x]);
            for (const auto& [w, h] : sizes) {
                // Enlarging is refused, so a size beyond the part is cut down to it: 37 x 23
                // becomes 30 x 19 for the smaller part.
                const int32_t outWidth = std::min(w, part.width);
                const int32_t outHeight = std::min(h, part.height);
                SCOPED_TRACE(std::to_string(bitCount) + " bits, " + std::to_string(part.width) + "x" +
                             std::to_string(part.height) + " to " + std::to_string(outWidth) + "x" +
                             std::to_string(outHeight));
                const std::vector<Rgb> got = downsample(*image, part, outWidth, outHeight);
                const std::vector<Rgb> want = reference(inside, part.width, part.height, outWidth, outHeight);
                // Fatal on mismatch, because the loop below uses one index for both lists.
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < got.size(); ++k) {
                    // A difference of 1 is allowed because the reference computes in floating
                    // point and may round a value near a half the other way.
                    EXPECT_LE(std::abs(got[k].red - want[k].red), 1) << k;
                    EXPECT_LE(std::abs(got[k].green - want[k].green), 1) << k;
                    EXPECT_LE(std::abs(got[k].blue - want[k].blue), 1) << k;
                }
            }
        }
    }
}

// Sums stay exact whatever the rectangle's size: a pixel's channels are
// divided side by side up to about 8.4 million pixels, 32-bit sums hold them
// up to about 16.8 million, 64-bit ones beyond that.
TEST(DownsampleArea, LargeRectanglesKeepExactMeans) {
    struct Case {
        const char* name;
        // With 255 as the largest channel, 4100 * 4100 pixels sum to 4,286,550,000, just below
        // 2^32, while 4200 * 4100 reach 4,391,100,000 and exceed it. 2896 * 2896 is 8,386,816,
        // just below 2^23.
        int32_t width, height;
    };
    const Case cases[] = {
        {"channels side by side, largest", 2896, 2896},
        {"just within 32-bit sums", 4100, 4100},
        {"64-bit sums", 4200, 4100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapInfoHeader header = testsupport::bitmapHeader(c.width, -c.height, 24);
        Image image(&header, nullptr);
        // The left half light, the right half dark: each output column is one or the other.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                uint8_t* pixel = image.row(y) + 3 * x;
                // The widths are even, so the edge falls exactly between the two output columns
                // and neither mixes light with dark.
                const bool left = x < c.width / 2;
                pixel[0] = left ? 250 : 5;
                pixel[1] = left ? 251 : 6;
                pixel[2] = left ? 255 : 7;
            }
        // Each half is uniform, so its mean must be the very value that was stored, and an
        // overflowing sum would show.
        EXPECT_EQ(downsample(image, {0, 0, c.width, c.height}, 2, 1), (std::vector<Rgb>{{255, 251, 250}, {7, 6, 5}}));
    }
}

// Halves round up: the mean of 0 and 1 is 1, of 0, 0, 1 and 1 too.
TEST(DownsampleArea, HalvesRoundUp) {
    // The means are 0.5, 1.5 and 2.5. Rounding halves to the even number would give 0, 2, 2
    // instead of 1, 2, 3.
    const auto pair = makeImage(2, 1, {{0, 0, 0}, {1, 3, 5}});
    EXPECT_EQ(downsample(*pair, {0, 0, 2, 1}, 1, 1), (std::vector<Rgb>{{1, 2, 3}}));
    const auto square = makeImage(2, 2, {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(downsample(*square, {0, 0, 2, 2}, 1, 1), (std::vector<Rgb>{{1, 1, 1}}));
}

TEST(DownsampleArea, RefusesWhatItCannotDo) {
    const auto image = makeImage(4, 4, std::vector<Rgb>(16, Rgb{1, 2, 3}));
    struct Case {
        const char* name;
        Rect source;
        int32_t outWidth, outHeight;
    };
    const Case cases[] = {
        {"enlarging", {0, 0, 4, 4}, 5, 4},
        {"no output", {0, 0, 4, 4}, 0, 1},
        {"rectangle past the right edge", {1, 0, 4, 4}, 2, 2},
        {"rectangle past the bottom", {0, 3, 4, 2}, 2, 1},
        {"negative origin", {-1, 0, 2, 2}, 1, 1},
        {"empty rectangle", {0, 0, 0, 4}, 1, 1},
    };
    // Filled with a known byte, so that the final comparison shows whether a refused call wrote
    // anything.
    std::vector<uint8_t> out(64, 0xEE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(downsampleArea(*image, c.source, c.outWidth, c.outHeight, out.data(), 30));
    }
    // A default-constructed image has no pixel for the 1 x 1 rectangle to cover.
    EXPECT_FALSE(downsampleArea(Image{}, {0, 0, 1, 1}, 1, 1, out.data(), 30));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}

}  // namespace
}  // namespace vrel
