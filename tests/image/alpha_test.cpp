/*
 * Checks how images with opacity become plain 24-bit ones and how rectangles are clipped, copied
 * and blended between images. Small helpers build an image from packed bytes, run one of three
 * conversions on it and read a pixel back, so most tests are tables of inputs and expected
 * colours. Pixel bytes stand in the order blue, green, red, with opacity fourth at 32 bits. The
 * whole-image conversions create their destination themselves, while blendRect and copyRect need
 * one that already exists in a fitting format.
 */
#include "image/alpha.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/bitmap_header.h"
#include "support/error_assert.h"
#include "vrel/error.h"

namespace {

using vrel::BitmapInfoHeader;
using vrel::Image;
using vrel::ImageError;
using vrel::RgbQuad;

using Bgr = std::array<uint8_t, 3>;

// An image whose pixels are given top row first, `pixelBytes` bytes each.
void fill(Image& image, const std::vector<uint8_t>& pixels) {
    // The given bytes are packed without padding, while image rows may be padded, so each row is
    // copied on its own. At 2 pixels of 24 bits a row takes 6 bytes from the vector, which must
    // hold enough for every row.
    const size_t rowBytes = static_cast<size_t>(image.width()) * (image.bitCount() / 8);
    for (int32_t y = 0; y < image.height(); ++y) std::memcpy(image.row(y), pixels.data() + y * rowBytes, rowBytes);
}

// The palette's size also goes into the header as its colour count; with no palette, create() gets
// a null pointer.
void create(Image& image, int32_t width, int32_t height, uint16_t bitCount, const std::vector<RgbQuad>& palette = {}) {
    const BitmapInfoHeader header =
        testsupport::bitmapHeader(width, height, bitCount, static_cast<uint32_t>(palette.size()));
    image.create(&header, palette.empty() ? nullptr : palette.data());
}

// Steps 3 bytes a pixel, so the image must be 24-bit and the position inside it; neither is
// checked.
Bgr pixel24(const Image& image, int32_t x, int32_t y) {
    const uint8_t* p = image.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

enum class Conversion { OverWhite, OverBlack, Ignore };

// The background is a single grey level used for all three channels, 255 for white and 0 for
// black.
void convert(Image& dst, const Image& src, Conversion conversion) {
    switch (conversion) {
    case Conversion::OverWhite: vrel::compositeOver(dst, src, 255); break;
    case Conversion::OverBlack: vrel::compositeOver(dst, src, 0); break;
    case Conversion::Ignore: vrel::dropAlpha(dst, src); break;
    }
}

TEST(AlphaTest, ThePictureKeepsItsCompressionRuleFullSizeAndColourSpace) {
    for (const bool lossy : {false, true}) {
        for (const Conversion conversion : {Conversion::OverWhite, Conversion::OverBlack, Conversion::Ignore}) {
            SCOPED_TRACE(std::to_string(lossy) + " " + std::to_string(static_cast<int>(conversion)));
            Image src;
            create(src, 2, 2, 32);
            fill(src, std::vector<uint8_t>(16, 128));
            src.lossyCompressionAllowed = lossy;
            // The full size differs from the 2x2 pixels, and its two sides from each other, so a
            // result taken from the pixels or with the sides swapped would show.
            src.fullWidth = 16;
            src.fullHeight = 15;
            src.colourSpace = vrel::ColourSpace::iccProfile({1, 2, 3});
            Image dst;
            convert(dst, src, conversion);
            EXPECT_EQ(dst.lossyCompressionAllowed, lossy);
            EXPECT_EQ(dst.pictureWidth(), 16);
            EXPECT_EQ(dst.pictureHeight(), 15);
            EXPECT_EQ(dst.colourSpace, src.colourSpace);
        }
    }
}

struct PixelCase {
    const char* name;
    std::array<uint8_t, 4> bgra;
    Conversion conversion;
    Bgr expected;
};

TEST(AlphaTest, ThirtyTwoBitPixelInEachMode) {
    // With opacity 128, blue 200 over white is (200 * 128 + 255 * 127) / 255 = 227, and over black
    // 200 * 128 / 255 = 100, both rounded down. Ignoring the opacity brings out the stored colour
    // even where the pixel is fully transparent.
    const PixelCase cases[] = {
        {"half over white", {200, 100, 0, 128}, Conversion::OverWhite, {227, 177, 127}},
        {"half over black", {200, 100, 0, 128}, Conversion::OverBlack, {100, 50, 0}},
        {"half ignored", {200, 100, 0, 128}, Conversion::Ignore, {200, 100, 0}},
        {"transparent over white", {10, 20, 30, 0}, Conversion::OverWhite, {255, 255, 255}},
        {"transparent over black", {10, 20, 30, 0}, Conversion::OverBlack, {0, 0, 0}},
        {"transparent ignored", {10, 20, 30, 0}, Conversion::Ignore, {10, 20, 30}},
        {"opaque over white", {10, 20, 30, 255}, Conversion::OverWhite, {10, 20, 30}},
        {"opaque over black", {10, 20, 30, 255}, Conversion::OverBlack, {10, 20, 30}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image src;
        create(src, 2, 1, 32);
        // The second pixel is opaque and must come through unchanged in every mode, which also
        // shows that 4-byte source pixels land on 3-byte steps.
        fill(src, {c.bgra[0], c.bgra[1], c.bgra[2], c.bgra[3], 1, 2, 3, 255});
        Image dst;
        convert(dst, src, c.conversion);
        EXPECT_EQ(dst.bitCount(), 24);
        EXPECT_EQ(dst.width(), 2);
        EXPECT_EQ(pixel24(dst, 0, 0), c.expected);
        EXPECT_EQ(pixel24(dst, 1, 0), (Bgr{1, 2, 3}));
    }
}

TEST(AlphaTest, CompositeFillsWholeRowsWithBackground) {
    Image src;
    create(src, 1, 2, 32);
    fill(src, {0, 0, 0, 0, 0, 0, 0, 0});
    Image dst;
    vrel::compositeOver(dst, src, 255);
    // The loop runs to the stride and not just to the 3 bytes of the one pixel, so padding at the
    // end of a row must hold the background too.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t i = 0; i < dst.stride; ++i) EXPECT_EQ(dst.row(y)[i], 255);
}

struct PaletteCase {
    const char* name;
    bool withAlphaTable;
    Conversion conversion;
    Bgr transparentIndex;  // pixel of index 1, whose opacity is 0
    Bgr halfIndex;         // pixel of index 2, opacity 128
};

TEST(AlphaTest, EightBitImageInEachMode) {
    const PaletteCase cases[] = {
        {"table over white", true, Conversion::OverWhite, {255, 255, 255}, {227, 177, 127}},
        {"table over black", true, Conversion::OverBlack, {0, 0, 0}, {100, 50, 0}},
        {"table ignored", true, Conversion::Ignore, {40, 50, 60}, {200, 100, 0}},
        {"no table over white", false, Conversion::OverWhite, {40, 50, 60}, {200, 100, 0}},
        {"no table over black", false, Conversion::OverBlack, {40, 50, 60}, {200, 100, 0}},
    };
    // The fourth byte of every entry is 0, yet without an alpha table the colours are expected as
    // they stand: that byte must not be taken for an opacity.
    const std::vector<RgbQuad> palette = {{1, 2, 3, 0}, {40, 50, 60, 0}, {200, 100, 0, 0}};
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image src;
        create(src, 3, 1, 8, palette);
        fill(src, {0, 1, 2});
        if (c.withAlphaTable) {
            // Entry 0 isn't set here, although its pixel is expected unchanged over both
            // backgrounds, so a new table has to start out opaque.
            src.createAlphaTable();
            src.alphaTable[1] = 0;
            src.alphaTable[2] = 128;
        }
        Image dst;
        convert(dst, src, c.conversion);
        EXPECT_EQ(pixel24(dst, 0, 0), (Bgr{1, 2, 3}));
        EXPECT_EQ(pixel24(dst, 1, 0), c.transparentIndex);
        EXPECT_EQ(pixel24(dst, 2, 0), c.halfIndex);
    }
}

TEST(AlphaTest, IndexBeyondPaletteReadsNeitherPaletteNorTable) {
    for (Conversion conversion : {Conversion::OverWhite, Conversion::OverBlack, Conversion::Ignore}) {
        for (bool withAlphaTable : {false, true}) {
            Image src;
            create(src, 2, 1, 8, {{9, 9, 9, 0}, {8, 8, 8, 0}});
            // With two palette entries, 2 is the first index out of range and 255 the last. Both
            // must give black in every mode, even over white, so such a pixel counts as opaque
            // black and not as transparent.
            fill(src, {2, 255});
            if (withAlphaTable) src.createAlphaTable();
            Image dst;
            convert(dst, src, conversion);
            EXPECT_EQ(pixel24(dst, 0, 0), (Bgr{0, 0, 0}));
            EXPECT_EQ(pixel24(dst, 1, 0), (Bgr{0, 0, 0}));
        }
    }
}

TEST(AlphaTest, TwentyFourBitSourceIsCopiedUnchanged) {
    Image src;
    create(src, 2, 2, 24);
    fill(src, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Image dst;
    // blendRect draws into an existing image, so the destination is made first and filled with 255
    // to show up pixels that were not written.
    dst.createRgb24(2, 2);
    std::memset(dst.bits, 255, dst.bitmap->byteCount());
    vrel::blendRect(dst, src, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(pixel24(dst, 0, 0), (Bgr{1, 2, 3}));
    EXPECT_EQ(pixel24(dst, 1, 1), (Bgr{10, 11, 12}));

    // dropAlpha starts from an empty image here, as it creates the destination itself.
    Image dropped;
    vrel::dropAlpha(dropped, src);
    EXPECT_EQ(pixel24(dropped, 1, 0), (Bgr{4, 5, 6}));
}

// A 32-bit destination can't be blended into, a copy needs the same bit depth on both sides, and
// two 8-bit images must also agree in palette size, here 4 against 5 colours. An image without
// pixels is reported as invalid by the rectangle functions, but by dropAlpha as a size of 0x0.
TEST(AlphaTest, BlendAndCopyRefuseMismatchedImages) {
    Image rgba;
    create(rgba, 2, 2, 32);
    Image other32;
    create(other32, 2, 2, 32);
    Image rgb;
    create(rgb, 2, 2, 24);
    Image eightOf4;
    create(eightOf4, 2, 2, 8, std::vector<RgbQuad>(4));
    Image eightOf5;
    create(eightOf5, 2, 2, 8, std::vector<RgbQuad>(5));
    Image empty;

    EXPECT_VREL_ERROR(vrel::blendRect(other32, rgba, 0, 0, 2, 2, 0, 0), ImageError, ImageError::FormatMismatch,
                      "イメージの形式が一致しません");
    EXPECT_VREL_ERROR(vrel::copyRect(rgb, rgba, 0, 0, 2, 2, 0, 0), ImageError, ImageError::FormatMismatch,
                      "イメージの形式が一致しません");
    EXPECT_VREL_ERROR(vrel::copyRect(eightOf4, eightOf5, 0, 0, 2, 2, 0, 0), ImageError, ImageError::FormatMismatch,
                      "イメージの形式が一致しません");
    EXPECT_VREL_ERROR(vrel::blendRect(empty, rgba, 0, 0, 2, 2, 0, 0), ImageError, ImageError::InvalidImage,
                      "無効なイメージを使用しました。。");
    EXPECT_VREL_ERROR(vrel::copyRect(rgb, empty, 0, 0, 2, 2, 0, 0), ImageError, ImageError::InvalidImage,
                      "無効なイメージを使用しました。。");
    EXPECT_VREL_ERROR(vrel::dropAlpha(rgb, empty), ImageError, ImageError::InvalidSize,
                      "イメージの大きさが正しくありません(0x0)");
}

TEST(AlphaTest, CopyRectClipsToDestination) {
    struct Case {
        const char* name;
        int32_t dstX;
        int32_t copiedColumns;
    };
    // Of 10 columns placed at 8, columns 8 and 9 fit; at 10 none do; at -7 the last three land on
    // columns 0 to 2.
    const Case cases[] = {{"at 8", 8, 2}, {"at 10", 10, 0}, {"at -7", -7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src;
        create(src, 10, 10, 24);
        std::memset(src.bits, 7, src.bitmap->byteCount());
        Image dst;
        create(dst, 10, 10, 24);
        std::memset(dst.bits, 0, dst.bitmap->byteCount());
        vrel::copyRect(dst, src, c.dstX, 0, 10, 10, 0, 0);
        int32_t copied = 0;
        // Counts matching pixels in the bottom row, so the copy must also have reached the full
        // height.
        for (int32_t x = 0; x < 10; ++x) copied += pixel24(dst, x, 9) == Bgr{7, 7, 7};
        EXPECT_EQ(copied, c.copiedColumns);
    }
}

// When nothing is left, the return value alone is checked, and `out` stays empty.
struct ClipCase {
    const char* name;
    std::array<int32_t, 6> in;  // dstX, dstY, width, height, srcX, srcY
    bool left;
    std::array<int32_t, 6> out;  // only when something is left
};

TEST(AlphaTest, ClipRect) {
    // Source 10x8, destination 6x5.
    const ClipCase cases[] = {
        {"inside", {1, 1, 3, 2, 4, 5}, true, {1, 1, 3, 2, 4, 5}},
        {"cut to destination", {4, 3, 10, 10, 0, 0}, true, {4, 3, 2, 2, 0, 0}},
        {"cut to source", {0, 0, 10, 10, 8, 7}, true, {0, 0, 2, 1, 8, 7}},
        {"negative source start", {0, 0, 5, 4, -2, -1}, true, {2, 1, 3, 3, 0, 0}},
        {"negative destination start", {-3, -2, 5, 5, 0, 0}, true, {0, 0, 2, 3, 3, 2}},
        {"negative size extends left and up", {5, 4, -2, -3, 5, 4}, true, {3, 1, 2, 3, 3, 1}},
        {"source start beyond source", {0, 0, 1, 1, 10, 0}, false, {}},
        {"destination start beyond destination", {0, 5, 1, 1, 0, 0}, false, {}},
        {"zero width", {0, 0, 0, 1, 0, 0}, false, {}},
        {"wholly left of source", {0, 0, 2, 2, -5, 0}, false, {}},
        {"shifted past source end", {-12, 0, 20, 1, 0, 0}, false, {}},
        {"extreme values", {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 0}, false, {}},
        {"extreme size", {0, 0, INT32_MAX, INT32_MAX, 0, 0}, true, {0, 0, 6, 5, 0, 0}},
    };
    Image src;
    create(src, 10, 8, 24);
    Image dst;
    create(dst, 6, 5, 24);
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // clipRect changes its six numbers in place, so it works on a copy of the constant case.
        auto v = c.in;
        EXPECT_EQ(vrel::clipRect(v[0], v[1], v[2], v[3], v[4], v[5], src, dst), c.left);
        if (c.left) {
            EXPECT_EQ(v, c.out);
        }
    }
}

TEST(AlphaTest, BlendRectOntoPartOfDestination) {
    Image src;
    create(src, 2, 2, 32);
    fill(src, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    Image dst;
    dst.createRgb24(4, 4);
    std::memset(dst.bits, 255, dst.bitmap->byteCount());
    // At (3, 3) of a 4x4 image one pixel of the 2x2 source fits; the neighbours to the left and
    // above must keep their white.
    vrel::blendRect(dst, src, 3, 3, 2, 2, 0, 0);
    EXPECT_EQ(pixel24(dst, 3, 3), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixel24(dst, 2, 3), (Bgr{255, 255, 255}));
    EXPECT_EQ(pixel24(dst, 3, 2), (Bgr{255, 255, 255}));
}

}  // namespace
