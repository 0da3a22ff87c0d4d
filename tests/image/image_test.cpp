/*
 * Checks how an Image is built from a bitmap header and a palette, how it refuses bad input, and
 * what it holds after being rebuilt or swapped. Apart from the empty-image test, headers come from
 * makeHeader and palettes from grayPalette, and both go to the constructor or to create. Refusals
 * are compared by error code and by full message text, so a changed wording fails here as well.
 * The tests share no state and may run in any order. Several reuse one Image on purpose, because
 * what a second or a failed call leaves behind is part of what is checked.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "support/bitmap_header.h"
#include "support/error_assert.h"
#include "vrel/error.h"

// A refused huge allocation must come back as null under the address
// sanitizer too, as it does in a normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using vrel::BitmapInfoHeader;
using vrel::Image;
using vrel::ImageError;
using vrel::RgbQuad;

BitmapInfoHeader makeHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t colors = 0) {
    return testsupport::bitmapHeader(width, height, bitCount, colors);
}

// Entry i holds the level i in all three colours, so any colour byte tells which entry was copied.
// The array has the largest size an 8-bit image accepts, which makes it long enough for any valid
// biClrUsed, including 0, which stands for 256.
std::array<RgbQuad, 256> grayPalette() {
    std::array<RgbQuad, 256> palette;
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto level = static_cast<uint8_t>(i);
        palette[i] = {level, level, level, 0};
    }
    return palette;
}

TEST(ImageTest, EmptyImageHasNothing) {
    Image image;
    EXPECT_EQ(image.header, nullptr);
    EXPECT_EQ(image.bits, nullptr);
    EXPECT_EQ(image.bitmap, nullptr);
    EXPECT_EQ(image.width(), 0);
}

// One picture shape; stride is the expected length of a row in bytes with its padding.
struct StrideCase {
    const char* name;
    int32_t width;
    uint16_t bitCount;
    int32_t stride;
};

// Width 5 at 24 bits needs 15 bytes and gets 16, width 7 at 8 bits needs 7 and gets 8, while width
// 3 at 32 bits needs exactly 12 and gets no padding.
TEST(ImageTest, StrideIsRowLengthRoundedUpToFour) {
    // clang-format off
    const StrideCase cases[] = {
        {"1x1 24-bit", 1, 24, 4}, {"1x1 8-bit", 1, 8, 4},   {"width 5 24-bit", 5, 24, 16},
        {"width 4 8-bit", 4, 8, 4}, {"width 3 32-bit", 3, 32, 12}, {"width 7 8-bit", 7, 8, 8},
    };
    // clang-format on
    const auto palette = grayPalette();
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapInfoHeader header = makeHeader(c.width, 2, c.bitCount);
        Image image(&header, palette.data());
        EXPECT_EQ(image.stride, c.stride);
        // An assertion, so that an image without pixels ends the test before bitmap is
        // dereferenced.
        ASSERT_NE(image.bits, nullptr);
        // The header asks for two rows, so width 5 at 24 bits must own 32 bytes.
        EXPECT_EQ(image.bitmap->byteCount(), static_cast<size_t>(c.stride) * 2);
    }
}

TEST(ImageTest, EveryImageIsTopDown) {
    // The sign of the given height tells the row order of the source only; both signs end up as
    // -10 in the image's own header, and height() gives the count without the sign.
    for (int32_t height : {10, -10}) {
        const BitmapInfoHeader header = makeHeader(3, height, 24);
        Image image(&header, nullptr);
        EXPECT_EQ(image.header->biHeight, -10);
        EXPECT_EQ(image.height(), 10);
        EXPECT_EQ(image.palette, nullptr);
    }
}

TEST(ImageTest, CopiesHeaderAndPaletteAndNormalisesHeaderSize) {
    auto palette = grayPalette();
    BitmapInfoHeader header = makeHeader(2, 2, 8, 16);
    // The image keeps only the 40-byte form of the header, with the palette right behind it, so
    // the larger size given here must not survive the copy.
    header.biSize = 124;
    header.biXPelsPerMeter = 2835;
    Image image(&header, palette.data());
    // The sources change after the image is built; an image that still pointed at them would show
    // 99 and 77 below.
    palette[3].rgbRed = 99;
    header.biWidth = 77;

    EXPECT_EQ(image.header->biSize, 40u);
    EXPECT_EQ(image.header->biWidth, 2);
    EXPECT_EQ(image.header->biXPelsPerMeter, 2835);
    EXPECT_EQ(image.header->biClrUsed, 16u);
    EXPECT_EQ(image.palette[3].rgbRed, 3);
    // Entry 15 is the last of the 16 declared, so a copy that stops one entry early fails here.
    EXPECT_EQ(image.palette[15].rgbBlue, 15);
}

// In an 8-bit header a colour count of 0 is short for 256. The image stores the resolved number,
// so later code can use biClrUsed as the palette's length directly.
TEST(ImageTest, ZeroColorCountMeansFullPalette) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(1, 1, 8, 0);
    Image image(&header, palette.data());
    EXPECT_EQ(image.header->biClrUsed, 256u);
    EXPECT_EQ(image.palette[255].rgbGreen, 255);
}

struct CreateErrorCase {
    const char* name;
    // Applied to a header that is otherwise accepted, so the refusal can only come from what is
    // changed here.
    std::function<void(BitmapInfoHeader&)> change;
    bool withPalette;
    ImageError::Code code;
    const char* message;
};

TEST(ImageTest, CreateRefusesBadHeaders) {
    // clang-format off
    const CreateErrorCase cases[] = {
        {"width 0", [](BitmapInfoHeader& h) { h.biWidth = 0; }, true, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(0x4)"},
        {"negative width", [](BitmapInfoHeader& h) { h.biWidth = -3; }, true,
         ImageError::InvalidSize, "イメージの大きさが正しくありません(-3x4)"},
        {"height 0", [](BitmapInfoHeader& h) { h.biHeight = 0; }, true, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(2x0)"},
        {"16-bit", [](BitmapInfoHeader& h) { h.biBitCount = 16; }, true,
         ImageError::UnsupportedDepth, "非対応のイメージデータです(16bpp))"},
        {"257 colours", [](BitmapInfoHeader& h) { h.biClrUsed = 257; }, true,
         ImageError::InvalidColorCount, "イメージの色数が正しくありません(257色)"},
        {"8-bit without palette", [](BitmapInfoHeader&) {}, false, ImageError::NoPalette,
         "パレットが指定されていません。"},
        {"two planes", [](BitmapInfoHeader& h) { h.biPlanes = 2; }, true, ImageError::Unsupported,
         "非対応のイメージデータです。"},
        {"compressed 24-bit",
         [](BitmapInfoHeader& h) {
             // The depth moves to 24, which is supported when uncompressed, so it is the
             // compression that gets refused.
             h.biBitCount = 24;
             h.biCompression = 1;
         },
         true, ImageError::Unsupported, "非対応のイメージデータです。"},
    };
    // clang-format on
    const auto palette = grayPalette();
    for (const CreateErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no change leaks into the next one. The unchanged half of the
        // size shows up in the messages, as in 0x4 and 2x0.
        BitmapInfoHeader header = makeHeader(2, 4, 8, 16);
        c.change(header);
        Image image;
        EXPECT_VREL_ERROR(image.create(&header, c.withPalette ? palette.data() : nullptr), ImageError, c.code,
                          c.message);
    }
    Image image;
    EXPECT_VREL_ERROR(image.create(nullptr, nullptr), ImageError, ImageError::InvalidParameter,
                      "イメージの指定が正しくありません。");
}

// A header that fails its checks leaves pixels, header, palette and stride alone, but the opacity
// table is gone afterwards. A caller that carries on with the old picture has to create and fill
// the table again.
TEST(ImageTest, FailedCheckKeepsPreviousPictureButDropsOpacityTable) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(3, 3, 8, 4);
    Image image(&header, palette.data());
    image.createAlphaTable();
    // Addresses are kept rather than contents, to show that the old blocks stay in use.
    const uint8_t* bits = image.bits;
    const BitmapInfoHeader* oldHeader = image.header;

    BitmapInfoHeader bad = makeHeader(3, 3, 16);
    EXPECT_THROW(image.create(&bad, nullptr), ImageError);
    EXPECT_EQ(image.alphaTable, nullptr);
    EXPECT_EQ(image.bits, bits);
    EXPECT_EQ(image.header, oldHeader);
    // The palette lies in the same block as the header, 40 bytes in, so this also ties palette to
    // the info block the image owns now.
    EXPECT_EQ(image.palette, reinterpret_cast<RgbQuad*>(image.info.get() + 40));
    EXPECT_EQ(image.stride, 4);
}

TEST(ImageTest, RecreatingReplacesEverything) {
    const auto palette = grayPalette();
    const BitmapInfoHeader first = makeHeader(3, 3, 8, 4);
    Image image(&first, palette.data());
    image.createAlphaTable();

    // The change from 8 to 24 bits means that neither the old palette nor the old opacities may
    // remain. The new rows take 15 bytes padded to 16, and two of them make 32.
    const BitmapInfoHeader second = makeHeader(5, 2, 24);
    image.create(&second, nullptr);
    EXPECT_EQ(image.alphaTable, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.bitCount(), 24);
    EXPECT_EQ(image.stride, 16);
    EXPECT_EQ(image.bitmap->byteCount(), 32u);
}

TEST(ImageTest, PictureTooLargeToHoldIsCreateFailed) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        uint16_t bitCount;
    };
    // The first row alone takes about 8.6 GB, more than a 32-bit stride can express. The second
    // size fits 64-bit arithmetic but no memory. The third comes to about 1.38e19 bytes, beyond a
    // signed 64-bit number, and its height has no positive 32-bit counterpart.
    const Case cases[] = {
        {"stride beyond 32 bits", std::numeric_limits<int32_t>::max(), 1, 32},
        {"2^58 bytes", 1 << 28, 1 << 30, 8},
        {"largest of all", std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 24},
    };
    const auto palette = grayPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapInfoHeader header = makeHeader(c.width, c.height, c.bitCount);
        Image image;
        EXPECT_VREL_ERROR(image.create(&header, palette.data()), ImageError, ImageError::CreateFailed,
                          "イメージの作成に失敗しました。");
        // This failure comes after the new header is in place, unlike a refused header, which
        // leaves the old one. A header that is not null is therefore no proof that there are
        // pixels; bits has to be checked.
        ASSERT_NE(image.header, nullptr);
        EXPECT_EQ(image.header->biWidth, c.width);
        EXPECT_EQ(image.bitmap, nullptr);
        EXPECT_EQ(image.bits, nullptr);
    }
    Image image;
    EXPECT_VREL_ERROR(image.createRgb24(std::numeric_limits<int32_t>::max(), 1 << 20), ImageError,
                      ImageError::CreateFailed, "イメージの作成に失敗しました。");
    EXPECT_EQ(image.palette, nullptr);
}

TEST(ImageTest, CreateRgb24) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(2, 2, 8, 4);
    Image image(&header, palette.data());
    // Palette and opacities are set up first, so that the null checks below show them being
    // removed.
    image.createAlphaTable();
    image.createRgb24(5, 3);
    EXPECT_EQ(image.header->biSize, 40u);
    EXPECT_EQ(image.header->biWidth, 5);
    EXPECT_EQ(image.header->biHeight, -3);
    EXPECT_EQ(image.header->biPlanes, 1);
    EXPECT_EQ(image.header->biBitCount, 24);
    EXPECT_EQ(image.header->biClrUsed, 0u);
    EXPECT_EQ(image.stride, 16);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.alphaTable, nullptr);

    EXPECT_VREL_ERROR(image.createRgb24(0, 5), ImageError, ImageError::InvalidSize,
                      "イメージの大きさが正しくありません(0x5)");
    // A negative height is an error here, whereas create reads it as a row order. Neither refusal
    // touches the 5x3 picture, as the last line checks.
    EXPECT_VREL_ERROR(image.createRgb24(4, -1), ImageError, ImageError::InvalidSize,
                      "イメージの大きさが正しくありません(4x-1)");
    EXPECT_EQ(image.width(), 5);
}

TEST(ImageTest, CreateAlphaTable) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(2, 2, 8, 16);
    Image image(&header, palette.data());
    image.createAlphaTable();
    ASSERT_NE(image.alphaTable, nullptr);
    // One opacity for each of the 16 palette entries, all starting fully opaque.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.alphaTable[i], 255);

    // Opacities belong to palette entries, so a 24-bit image and an empty one are refused alike.
    Image rgb;
    rgb.createRgb24(2, 2);
    EXPECT_VREL_ERROR(rgb.createAlphaTable(), ImageError, ImageError::NoPalette, "パレットが指定されていません。");
    Image empty;
    EXPECT_VREL_ERROR(empty.createAlphaTable(), ImageError, ImageError::NoPalette, "パレットが指定されていません。");
}

// A fullWidth and fullHeight set by hand take the place of the image's own size in pictureWidth
// and pictureHeight. Both ways of making a new picture must clear them, or the new one would
// report the size of the old.
TEST(ImageTest, AFreshPictureIsLosslessUntaggedAndAllOfItself) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(2, 2, 8, 16);
    Image image;
    image.createRgb24(3, 3);
    image.lossyCompressionAllowed = true;
    image.fullWidth = 24;
    image.fullHeight = 25;
    image.colourSpace = vrel::ColourSpace::ignored();
    image.create(&header, palette.data());
    EXPECT_FALSE(image.lossyCompressionAllowed);
    EXPECT_EQ(image.pictureWidth(), 2);
    EXPECT_EQ(image.pictureHeight(), 2);
    EXPECT_EQ(image.colourSpace, vrel::ColourSpace{});
    // Set again because create has just cleared them; otherwise the checks after createRgb24 would
    // pass without it doing anything.
    image.lossyCompressionAllowed = true;
    image.fullWidth = 24;
    image.fullHeight = 25;
    image.colourSpace = vrel::ColourSpace::iccProfile({1});
    image.createRgb24(3, 4);
    EXPECT_FALSE(image.lossyCompressionAllowed);
    EXPECT_EQ(image.pictureWidth(), 3);
    EXPECT_EQ(image.pictureHeight(), 4);
    EXPECT_EQ(image.colourSpace, vrel::ColourSpace{});
}

// The two images differ in every value compared below, so a field left out of swap shows up on at
// least one side.
TEST(ImageTest, SwapExchangesEveryField) {
    const auto palette = grayPalette();
    const BitmapInfoHeader header = makeHeader(2, 2, 8, 16);
    Image a(&header, palette.data());
    a.createAlphaTable();
    Image b;
    b.createRgb24(7, 1);
    a.lossyCompressionAllowed = true;
    a.fullWidth = 16;
    a.fullHeight = 17;
    a.colourSpace = vrel::ColourSpace::iccProfile({9, 8});
    a.turnedOnPage = true;
    // Remembered to show that the pixel block itself changes hands instead of being copied.
    const uint8_t* aBits = a.bits;
    a.swap(b);
    EXPECT_TRUE(b.turnedOnPage);
    EXPECT_FALSE(a.turnedOnPage);
    EXPECT_EQ(b.colourSpace.profile, (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(a.colourSpace.kind, vrel::ColourSpace::Kind::Untagged);
    EXPECT_EQ(b.bits, aBits);
    EXPECT_TRUE(b.lossyCompressionAllowed);
    EXPECT_FALSE(a.lossyCompressionAllowed);
    EXPECT_EQ(b.pictureWidth(), 16);
    EXPECT_EQ(b.pictureHeight(), 17);
    EXPECT_EQ(a.pictureWidth(), 7);
    EXPECT_EQ(a.pictureHeight(), 1);
    EXPECT_NE(b.alphaTable, nullptr);
    EXPECT_EQ(b.stride, 4);
    EXPECT_EQ(a.width(), 7);
    EXPECT_EQ(a.palette, nullptr);
    EXPECT_EQ(a.stride, 24);
}

}  // namespace
