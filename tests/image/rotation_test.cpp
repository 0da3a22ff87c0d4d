/*
 * Checks vrel::rotateClockwise: where pixels land, which header fields turn with the picture, and
 * what the destination holds after success and failure. Sources are built by create; where
 * positions matter, fillTagged marks the pixels first, and the result is read back by row or
 * through pixelBytes. The RotationTest cases run once each at 8, 24 and 32 bits, while the
 * RotationHeaderTest cases choose their own depths.
 */
#include "image/rotation.h"

#include <gtest/gtest.h>

#include <cstring>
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

// A palette is handed over at every depth, though only 8-bit images keep one. It dies on return,
// which works because the image copies it. Entries start with i and 3 * i, so their order can be
// checked.
void create(Image& image, int32_t width, int32_t height, uint16_t bitCount, uint32_t colors = 0) {
    std::vector<RgbQuad> palette(colors == 0 ? 256 : colors);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 7, 0};
    const BitmapInfoHeader header = testsupport::bitmapHeader(width, height, bitCount, colors);
    image.create(&header, palette.data());
}

// Pixel (x, y) gets a value that names it; every byte of the pixel differs.
uint8_t tag(int32_t x, int32_t y, int32_t byte) { return static_cast<uint8_t>(16 * y + x + 64 * byte); }

// Pixel (1, 1) of a 32-bit image gets 17, 81, 145 and 209. Tags stay unique while x is below 16
// and both y and the byte index are below 4, which holds for the sizes filled here; larger
// pictures would repeat values.
void fillTagged(Image& image) {
    const int32_t pixelBytes = image.bitCount() / 8;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x)
            for (int32_t b = 0; b < pixelBytes; ++b) image.row(y)[x * pixelBytes + b] = tag(x, y, b);
}

// Leaves out the padding, which fillTagged never sets and which says nothing about the picture: at
// 5 pixels of 24 bits, 15 of the 16 bytes are taken.
std::vector<uint8_t> pixelBytes(const Image& image) {
    std::vector<uint8_t> bytes;
    const size_t rowBytes = static_cast<size_t>(image.width()) * (image.bitCount() / 8);
    for (int32_t y = 0; y < image.height(); ++y) bytes.insert(bytes.end(), image.row(y), image.row(y) + rowBytes);
    return bytes;
}

// The parameter is the bit count.
class RotationTest : public testing::TestWithParam<uint16_t> {};

TEST_P(RotationTest, ThreeByTwoExample) {
    // Rows "a b c" / "d e f" become "d a" / "e b" / "f c".
    Image src;
    create(src, 3, 2, GetParam());
    fillTagged(src);
    Image dst;
    vrel::rotateClockwise(dst, src);
    ASSERT_EQ(dst.width(), 2);
    ASSERT_EQ(dst.height(), 3);
    EXPECT_EQ(dst.bitCount(), GetParam());
    const int32_t n = GetParam() / 8;
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t b = 0; b < n; ++b) {
            // Destination (x, y) comes from source (y, height - 1 - x). The top left pixel is
            // therefore source (0, 1), the "d", and the one to its right is source (0, 0), the
            // "a".
            EXPECT_EQ(dst.row(y)[0 * n + b], tag(y, 1, b)) << "row " << y;
            EXPECT_EQ(dst.row(y)[1 * n + b], tag(y, 0, b)) << "row " << y;
        }
    }
}

TEST_P(RotationTest, TheTurnedPictureKeepsItsCompressionRuleAndColourSpaceAndTurnsItsFullSize) {
    // Both values are needed: false is also what a newly created image has, so it alone would not
    // prove that the flag is carried over.
    for (const bool lossy : {false, true}) {
        Image src;
        create(src, 3, 2, GetParam());
        src.lossyCompressionAllowed = lossy;
        src.fullWidth = 24;
        src.fullHeight = 15;
        src.colourSpace = vrel::ColourSpace::srgb();
        Image dst;
        vrel::rotateClockwise(dst, src);
        EXPECT_EQ(dst.lossyCompressionAllowed, lossy);
        EXPECT_EQ(dst.colourSpace.kind, vrel::ColourSpace::Kind::Srgb);
        EXPECT_EQ(dst.pictureWidth(), 15);
        EXPECT_EQ(dst.pictureHeight(), 24);
    }
}

TEST_P(RotationTest, FourTurnsGiveTheOriginalBack) {
    Image src;
    create(src, 5, 3, GetParam());
    fillTagged(src);
    Image current;
    vrel::rotateClockwise(current, src);
    // The first turn is done above, so three remain. Each goes into a new image, and swap then
    // makes the result the next source while the older picture is released with next.
    for (int turn = 1; turn < 4; ++turn) {
        Image next;
        vrel::rotateClockwise(next, current);
        current.swap(next);
    }
    EXPECT_EQ(current.width(), 5);
    EXPECT_EQ(current.height(), 3);
    EXPECT_EQ(pixelBytes(current), pixelBytes(src));
}

TEST_P(RotationTest, ColumnBecomesRowStartingAtTheBottom) {
    Image src;
    create(src, 1, 4, GetParam());
    fillTagged(src);
    Image dst;
    vrel::rotateClockwise(dst, src);
    ASSERT_EQ(dst.width(), 4);
    ASSERT_EQ(dst.height(), 1);
    // The bottom pixel (0, 3) has the tag 48 and must come first; the top one has 0 and must come
    // last.
    EXPECT_EQ(dst.row(0)[0], tag(0, 3, 0));
    EXPECT_EQ(dst.row(0)[3 * (GetParam() / 8)], tag(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(EachDepth, RotationTest, testing::Values(8, 24, 32),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                             return std::to_string(info.param) + "bit";
                         });

// Three pixels of 24 bits take 9 bytes, padded to 12, and five such rows give the image size of
// 60. The two resolutions trade places because the axes do.
TEST(RotationHeaderTest, SizeStrideAndResolutions) {
    Image src;
    create(src, 5, 3, 24);
    src.header->biXPelsPerMeter = 100;
    src.header->biYPelsPerMeter = 200;
    src.header->biSizeImage = 48;
    src.header->biClrImportant = 3;
    Image dst;
    vrel::rotateClockwise(dst, src);
    EXPECT_EQ(dst.width(), 3);
    EXPECT_EQ(dst.height(), 5);
    EXPECT_EQ(dst.stride, 12);
    EXPECT_EQ(dst.header->biHeight, -5);
    EXPECT_EQ(dst.header->biXPelsPerMeter, 200);
    EXPECT_EQ(dst.header->biYPelsPerMeter, 100);
    EXPECT_EQ(dst.header->biSizeImage, 60u);
    EXPECT_EQ(dst.header->biClrImportant, 3u);
    EXPECT_EQ(src.width(), 5);

    // An image size of 0 is allowed for uncompressed bitmaps, and the rotation passes it on
    // instead of working out a number.
    src.header->biSizeImage = 0;
    vrel::rotateClockwise(dst, src);
    EXPECT_EQ(dst.header->biSizeImage, 0u);
}

TEST(RotationHeaderTest, KeepsPaletteAndOpacities) {
    Image src;
    create(src, 2, 3, 8, 16);
    src.createAlphaTable();
    // Values from 0 to 150, so a table newly made with every entry at 255 cannot pass for a copied
    // one.
    for (int i = 0; i < 16; ++i) src.alphaTable[i] = static_cast<uint8_t>(i * 10);
    Image dst;
    vrel::rotateClockwise(dst, src);
    ASSERT_EQ(dst.header->biClrUsed, 16u);
    ASSERT_NE(dst.alphaTable, nullptr);
    EXPECT_EQ(std::memcmp(dst.palette, src.palette, 16 * sizeof(RgbQuad)), 0);
    EXPECT_EQ(std::memcmp(dst.alphaTable.get(), src.alphaTable.get(), 16), 0);
}

TEST(RotationHeaderTest, ReplacesDestinationOrLeavesItOnFailure) {
    Image dst;
    create(dst, 2, 2, 8, 4);
    dst.createAlphaTable();
    const uint8_t* oldBits = dst.bits;

    Image empty;
    EXPECT_VREL_ERROR(vrel::rotateClockwise(dst, empty), ImageError, ImageError::InvalidImage,
                      "無効なイメージを使用しました。。");
    // The empty source is refused before the destination is touched. Even the opacity table
    // survives, which a failed Image::create would have dropped.
    EXPECT_EQ(dst.bits, oldBits);
    EXPECT_NE(dst.alphaTable, nullptr);

    Image src;
    create(src, 3, 1, 24);
    vrel::rotateClockwise(dst, src);
    EXPECT_EQ(dst.bitCount(), 24);
    EXPECT_EQ(dst.palette, nullptr);
    EXPECT_EQ(dst.alphaTable, nullptr);
}

}  // namespace
