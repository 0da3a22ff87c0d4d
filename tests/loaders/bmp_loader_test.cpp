/*
 * Tests ImageLoaderBMP on bitmaps built in memory, on reference files and on damaged input. For
 * plain bitmaps a BmpLayout describes the file, build turns it into bytes without checking them,
 * and decode or readInfo runs the loader; this lets a layout contradict itself where a test needs
 * a bad file. For colour descriptions ColourBmp and ColourFields play the same part, and the
 * decoded image goes on through a ColourConverter before its colours are compared. A loader works
 * on the stream its stream field points to, which has to be set before decode or readInfo is
 * called.
 */
#include "loaders/bmp_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "support/colour_profiles.h"
#include "support/error_assert.h"
#include "support/loader_harness.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/file_stream.h"
#include "vrel/stream.h"

namespace {

using vrel::Image;
using vrel::ImageError;
using vrel::ImageInfo;
using vrel::ImageLoaderBMP;
using vrel::MemoryReadStream;
using vrel::StreamError;
using Bytes = std::vector<uint8_t>;

// What a test file holds; the pixel bytes are generated so that every stored
// row can be told apart.
struct BmpLayout {
    int32_t width = 2;
    // Negative for a file that stores its top row first.
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    // In an 8-bit file 0 stands for 256 colours.
    uint32_t colorsUsed = 0;
    uint16_t planes = 1;
    // The size the header claims. Above 40, build adds filler up to it; below 40, the usual 40
    // bytes are still written and only the number is wrong.
    uint32_t infoSize = 40;
    // Palette entries written; by default as many as an 8-bit file needs.
    std::optional<uint32_t> paletteEntries = std::nullopt;
    uint32_t gap = 0;  // bytes between the palette and the pixels
    // Pixel-data offset in the file header; by default the true one.
    std::optional<uint32_t> pixelOffset = std::nullopt;
    // Stored rows written; by default all of them.
    std::optional<int32_t> rowsWritten = std::nullopt;
};

// Width 5 at 24 bits gives 15 + 3 = 18, rounded down to 16. The product is taken in 64 bits
// because INT32_MAX pixels overflow 32; layouts that wide write no rows, so the narrowed result
// goes unused. A 4-bit layout comes to 0 and so gets empty rows.
uint32_t strideOf(const BmpLayout& layout) {
    return static_cast<uint32_t>((int64_t{layout.bitCount / 8} * layout.width + 3) & ~int64_t{3});
}

// An explicit count wins over the header's own. This allows a colour table in a 24-bit file, and a
// header that claims 257 colours with none behind it.
uint32_t paletteEntriesOf(const BmpLayout& layout) {
    if (layout.paletteEntries) return *layout.paletteEntries;
    if (layout.bitCount != 8) return 0;
    return layout.colorsUsed == 0 ? 256 : layout.colorsUsed;
}

// The row number counts in file order, not from the top of the picture. Byte i of row r is r * 16
// + i + 1, so row 0 starts with 1 and row 1 with 17. The padding is filled too, which lets a test
// compare whole rows.
Bytes storedRow(const BmpLayout& layout, int32_t row) {
    Bytes bytes(strideOf(layout));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(row * 16 + i + 1);
    return bytes;
}

// Low byte first, as the format stores its numbers, and independent of the machine's own byte
// order. put32 does the same for four bytes.
void put16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// The default layout gives 70 bytes: 14 of file header, 40 of info header and two rows of 8.
// Nothing is validated, and a negative height goes in as its two's complement bits.
Bytes build(const BmpLayout& layout) {
    const uint32_t entries = paletteEntriesOf(layout);
    // The true start of the pixels. With 16 colours in an 8-bit file it is 14 + 40 + 64 = 118.
    const uint32_t offset = 14 + layout.infoSize + 4 * entries + layout.gap;
    Bytes bytes{'B', 'M'};
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, layout.pixelOffset.value_or(offset));
    put32(bytes, layout.infoSize);
    put32(bytes, static_cast<uint32_t>(layout.width));
    put32(bytes, static_cast<uint32_t>(layout.height));
    put16(bytes, layout.planes);
    put16(bytes, layout.bitCount);
    put32(bytes, layout.compression);
    for (int i = 0; i < 3; ++i) put32(bytes, 0);  // image size, resolutions
    put32(bytes, layout.colorsUsed);
    put32(bytes, 0);
    // The fields above always make 40 bytes. A longer header is filled with a value of its own, so
    // a loader that took this part for palette or pixels would return visibly wrong bytes.
    bytes.resize(bytes.size() + (layout.infoSize > 40 ? layout.infoSize - 40 : 0), 0xEE);
    // Entry i is blue i, green i + 1 and red i + 2, wrapping at 256, so swapped channels and
    // shifted entries both show.
    for (uint32_t i = 0; i < entries; ++i) {
        for (uint8_t b : {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), uint8_t(0)}) bytes.push_back(b);
    }
    bytes.resize(bytes.size() + layout.gap, 0xDD);
    // INT32_MIN has no positive counterpart, so a layout with that height must set rowsWritten,
    // which keeps std::abs from being called.
    const int32_t rows = layout.rowsWritten ? *layout.rowsWritten : std::abs(layout.height);
    // A width of 0 or less writes no rows; strideOf would otherwise turn a negative width into a
    // huge row.
    for (int32_t row = 0; row < rows && layout.width > 0; ++row) {
        const Bytes stored = storedRow(layout, row);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    }
    return bytes;
}

void decode(const Bytes& bytes, Image& image) {
    // A new loader on each call, so nothing carries over from one case to the next.
    ImageLoaderBMP loader;
    testsupport::decodeInto(loader, bytes, image);
}

ImageInfo readInfo(const Bytes& bytes) { return testsupport::readInfoAs<ImageLoaderBMP>(bytes); }

struct DecodeCase {
    const char* name;
    BmpLayout layout;
};

class BmpDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodeTest, RowsLandTopFirstWithPalette) {
    const BmpLayout& layout = GetParam().layout;
    Image image;
    decode(build(layout), image);

    // The number of rows without the sign that gives their order.
    const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
    ASSERT_EQ(image.width(), layout.width);
    ASSERT_EQ(image.height(), rows);
    ASSERT_EQ(image.bitCount(), layout.bitCount);
    // An assertion, because the row comparison below reads image.stride bytes from each row.
    ASSERT_EQ(static_cast<uint32_t>(image.stride), strideOf(layout));
    for (int32_t y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first.
        const int32_t storedIndex = layout.height > 0 ? rows - 1 - y : y;
        const Bytes expected = storedRow(layout, storedIndex);
        // Covers the whole stride, so stored padding must arrive unchanged. In the 32-bit case the
        // fourth bytes of the pixels are not all 0, so they are kept as they are.
        EXPECT_EQ(Bytes(image.row(y), image.row(y) + image.stride), expected) << "row " << y;
    }
    if (layout.bitCount == 8) {
        const uint32_t entries = paletteEntriesOf(layout);
        // The image holds the resolved count: a header with 0 colours must come back as 256 here.
        ASSERT_EQ(image.header->biClrUsed, entries);
        for (uint32_t i = 0; i < entries; ++i) {
            EXPECT_EQ(image.palette[i].rgbBlue, uint8_t(i));
            EXPECT_EQ(image.palette[i].rgbRed, uint8_t(i + 2));
        }
    } else {
        EXPECT_EQ(image.palette, nullptr);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, BmpDecodeTest,
    testing::Values(
        DecodeCase{"BottomUp2x2x24", {}},
        DecodeCase{"TopDown2x2x24", {.height = -2}},
        DecodeCase{"Width5x24", {.width = 5, .height = 3}},
        DecodeCase{"OnePixel8BitWith16Colors", {.width = 1, .height = 1, .bitCount = 8, .colorsUsed = 16}},
        DecodeCase{"EightBitWithFullPalette", {.width = 3, .height = 2, .bitCount = 8, .colorsUsed = 0}},
        DecodeCase{"ThirtyTwoBitKeepsAlphaByte", {.width = 3, .height = -2, .bitCount = 32}},
        DecodeCase{"Header108Skipped", {.height = 3, .infoSize = 108}},
        DecodeCase{"Header124Skipped8Bit", {.bitCount = 8, .colorsUsed = 4, .infoSize = 124}},
        DecodeCase{"GapBeforePixels", {.bitCount = 8, .colorsUsed = 2, .gap = 6}},
        DecodeCase{"ColorTableIn24BitFileSkippedByOffset",
                   {.colorsUsed = 3, .paletteEntries = 3}},
        DecodeCase{"OffsetInsideHeadersIgnored", {.pixelOffset = 20}},
        DecodeCase{"ZeroOffsetIgnored", {.bitCount = 8, .colorsUsed = 2, .pixelOffset = 0}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });
// clang-format on

struct ErrorCase {
    const char* name;
    // The complete input, already damaged or contradictory.
    Bytes bytes;
    int32_t code;
    const char* message;
};

// Meant for shortening: length must not exceed the size, or zeros would be appended instead.
Bytes truncated(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// The index must lie inside the bytes; it is not checked.
Bytes withByte(Bytes bytes, size_t index, uint8_t value) {
    bytes[index] = value;
    return bytes;
}

// Bad data, unsupported forms and bad sizes must stay distinct errors. A 30000 x 30000 picture
// claims 2.7 GB but its file holds two rows, so it counts as bad data; the size budget is the
// reason only when a file really has the bytes it claims.
TEST(BmpLoaderTest, RefusesBadFiles) {
    constexpr auto invalid = ImageError::InvalidData;
    constexpr auto unsupported = ImageError::Unsupported;
    const char* invalidText = "イメージデータが正しくありません。";
    const char* unsupportedText = "非対応のイメージデータです。";
    // 70 bytes long, so dropping one cuts the last row, and an offset of 1000 lies far past the
    // end. In the palette case 16 entries need 64 bytes after the 54 of headers, and 54 + 63 stops
    // one byte short.
    const Bytes valid = build({});
    // clang-format off
    const ErrorCase cases[] = {
        {"not BM", withByte(valid, 1, 'A'), invalid, invalidText},
        {"ten bytes", truncated(valid, 10), invalid, invalidText},
        {"empty", {}, invalid, invalidText},
        {"header cut", truncated(valid, 40), invalid, invalidText},
        {"pixels end early", truncated(valid, valid.size() - 1), invalid, invalidText},
        {"palette cut", truncated(build({.bitCount = 8, .colorsUsed = 16}), 54 + 63), invalid, invalidText},
        {"longer header cut", truncated(build({.infoSize = 124}), 100), invalid, invalidText},
        {"offset beyond the end", build({.pixelOffset = 1000}), invalid, invalidText},
        {"height 0", build({.width = 3, .height = 0}), ImageError::InvalidSize,
         "イメージの大きさが正しくありません(3x0)"},
        {"huge picture in a tiny file", build({.width = 30000, .height = 30000, .rowsWritten = 2}), invalid,
         invalidText},
        {"largest header values", build({.width = INT32_MAX, .height = INT32_MIN, .rowsWritten = 0}),
         invalid, invalidText},
        {"largest 32-bit header values",
         build({.width = INT32_MAX, .height = INT32_MIN, .bitCount = 32, .rowsWritten = 0}), invalid,
         invalidText},
        {"4-bit", build({.bitCount = 4}), unsupported, unsupportedText},
        {"16-bit", build({.bitCount = 16}), unsupported, unsupportedText},
        {"32-bit bit fields", build({.bitCount = 32, .compression = 3}), unsupported, unsupportedText},
        {"8-bit run-length", build({.bitCount = 8, .compression = 1}), unsupported, unsupportedText},
        {"core header", build({.infoSize = 12}), unsupported, unsupportedText},
        {"header of 125 bytes", build({.infoSize = 125}), unsupported, unsupportedText},
        {"two planes", build({.planes = 2}), unsupported, unsupportedText},
        {"257 colours", build({.bitCount = 8, .colorsUsed = 257, .paletteEntries = 0}),
         ImageError::InvalidColorCount, "イメージの色数が正しくありません(257色)"},
        {"width 0", build({.width = 0, .height = 7}), ImageError::InvalidSize,
         "イメージの大きさが正しくありません(0x7)"},
    };
    // clang-format on
    for (const ErrorCase& c : cases) {
        // Names the case in any failure below, since all of them share one assertion.
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_VREL_ERROR(decode(c.bytes, image), ImageError, c.code, c.message);
    }
}

// readInfo reports what the headers say without needing pixels. Height comes back without its
// sign, and a width of 0 is reported although decode refuses it.
TEST(BmpLoaderTest, ReadInfo) {
    struct Case {
        const char* name;
        BmpLayout layout;
        ImageInfo expected;
    };
    // Writing no rows keeps the 640x480 files small; the loop cuts them down to the headers in any
    // case.
    const Case cases[] = {
        {"bottom-up 640x480", {.width = 640, .height = 480, .rowsWritten = 0}, {640, 480, 24}},
        {"top-down 640x480", {.width = 640, .height = -480, .rowsWritten = 0}, {640, 480, 24}},
        {"width 0 is reported", {.width = 0, .height = 3, .bitCount = 8}, {0, 3, 8}},
        {"longer header", {.width = 3, .height = 4, .bitCount = 32, .infoSize = 124}, {3, 4, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the two headers are needed.
        const ImageInfo info = readInfo(truncated(build(c.layout), 54));
        EXPECT_EQ(info.width, c.expected.width);
        EXPECT_EQ(info.height, c.expected.height);
        EXPECT_EQ(info.bitCount, c.expected.bitCount);
    }
    // One byte less than the 14 + 40 that the two headers take.
    EXPECT_VREL_ERROR(readInfo(truncated(build({}), 53)), ImageError, ImageError::InvalidData,
                      "イメージデータが正しくありません。");
    // The depth is checked here as well, so an unsupported file is refused before anyone tries to
    // decode it.
    EXPECT_VREL_ERROR(readInfo(build({.bitCount = 16})), ImageError, ImageError::Unsupported,
                      "非対応のイメージデータです。");
}

// Both entry points must notice the stream that was never set, and report it as a stream error
// instead of bad image data.
TEST(BmpLoaderTest, WithoutStreamIsInvalidStream) {
    ImageLoaderBMP loader;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), StreamError, StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream, "無効なストリームを使用しました。。");
}

// Fails every read as a broken disk would.
class FailingStream : public MemoryReadStream {
public:
    using MemoryReadStream::MemoryReadStream;
    // Only read is replaced, so the rest of the stream, such as skip, behaves as for a healthy
    // one.
    uint32_t read(void*, uint32_t) override { throw StreamError(StreamError::ReadFailed, "/x.bmp"); }
};

// The loader turns short or contradictory data into ImageError, but a failure of the stream itself
// has to come through with its own type, code and path. Otherwise a broken disk would look like a
// broken picture.
TEST(BmpLoaderTest, ReadFailurePassesUnchanged) {
    const Bytes bytes = build({});
    FailingStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ImageLoaderBMP loader;
    // The loader is given only the address, so the stream has to live until decode returns.
    loader.stream = &stream;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), StreamError, StreamError::ReadFailed,
                      "ファイルの読み込みに失敗しました。\n\n/x.bmp");
}

TEST(BmpLoaderTest, ReadsFromTheCurrentPositionToo) {
    // Filler in front of the bitmap, so that the file's start and the stream's start differ.
    Bytes bytes(5, 0x55);
    const Bytes file = build({.gap = 3});
    bytes.insert(bytes.end(), file.begin(), file.end());
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The header's pixel offset is 14 + 40 + 3 = 57, counted from the bitmap's own start. Here the
    // pixels are at 62 in the stream, and a loader that went to 57 would begin inside the headers
    // and the gap.
    stream.skip(5);
    ImageLoaderBMP loader;
    loader.stream = &stream;
    Image image;
    loader.decode(image);
    // Row 1 is the bottom row, and a positive height stores that one first, hence stored row 0.
    // Its 8 bytes are 6 of pixels and 2 of padding.
    EXPECT_EQ(Bytes(image.row(1), image.row(1) + 8), storedRow({}, 0));
}

// When all fourth bytes are 0 they are taken as unused, and the whole picture becomes opaque. A
// single value other than 0 makes them real opacities, and then the zeros around it stay 0. The
// decision can therefore only be made once all pixels have been seen.
TEST(BmpLoaderTest, FourthBytesAllZeroMeanOpaque) {
    struct Case {
        const char* name;
        std::vector<uint8_t> storedAlpha;    // per pixel, in file order
        std::vector<uint8_t> expectedAlpha;  // per pixel, in file order
    };
    const Case cases[] = {
        {"every fourth byte 0", {0, 0, 0, 0}, {255, 255, 255, 255}},
        {"one pixel not transparent", {0, 0, 1, 0}, {0, 0, 1, 0}},
        {"all transparent but one opaque", {0, 255, 0, 0}, {0, 255, 0, 0}},
    };
    // The negative height makes file order and picture order the same, so pixel i is at row i / 2,
    // column i % 2.
    const BmpLayout layout{.height = -2, .bitCount = 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = build(layout);
        // The pixels are the last 2 * 2 * 4 = 16 bytes of the file.
        const size_t pixelStart = file.size() - 16;
        for (size_t i = 0; i < 4; ++i) file[pixelStart + 4 * i + 3] = c.storedAlpha[i];
        Image image;
        decode(file, image);
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t* pixel = image.row(static_cast<int32_t>(i / 2)) + 4 * (i % 2);
            EXPECT_EQ(pixel[3], c.expectedAlpha[i]) << "pixel " << i;
            // Making a picture opaque must leave its colours alone; the blue byte stands in for
            // them.
            EXPECT_EQ(pixel[0], file[pixelStart + 4 * i]) << "pixel " << i;
        }
    }
}

// Every byte missing from the end is bad data; only the two headers matter to readInfo.
TEST(BmpLoaderTest, AFileThatHoldsMorePixelsThanTheBudgetFailsBeforeAllocating) {
    // 20000 x 20000 at 32 bits: 1.6 GB of zeros in a sparse file.
    testsupport::TempDir dir;
    const std::string path =
        dir.write("huge.bmp", build({.width = 20000, .height = 20000, .bitCount = 32, .rowsWritten = 0}));
    // Grows the file to exactly the size its headers claim. With any less, the loader would report
    // bad data and never reach the budget.
    std::filesystem::resize_file(path, 54 + uint64_t{20000} * 20000 * 4);
    vrel::FileReadStream stream(path);
    vrel::ImageLoaderBMP loader;
    loader.stream = &stream;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), ImageError, ImageError::TooLarge,
                      "イメージが大きすぎるため展開できません。");
}

TEST(BmpLoaderTest, EveryTruncationIsInvalidData) {
    // One bottom-up layout, one top-down with 32 bits, one with palette and gap, and one with a
    // longer header, so the cuts fall into each kind of section.
    const BmpLayout specs[] = {
        {}, {.height = -3, .bitCount = 32}, {.bitCount = 8, .colorsUsed = 3, .gap = 2}, {.width = 3, .infoSize = 108}};
    for (const BmpLayout& layout : specs) {
        const Bytes file = build(layout);
        // Runs up to one byte short of the full file. In the first layout that missing byte is
        // padding, so even a file whose pixels are all there is refused when its last row is not
        // complete.
        for (size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            Image image;
            EXPECT_VREL_ERROR(decode(truncated(file, length), image), ImageError, ImageError::InvalidData,
                              "イメージデータが正しくありません。");
            // From 54 bytes on both headers are there, and readInfo must work although decode
            // fails for the same bytes.
            if (length >= 54) {
                EXPECT_NO_THROW(readInfo(truncated(file, length)));
            }
        }
    }
}

// The macro has to be a string literal, because the path is joined by the compiler.
const char* const fixtureDir = VELLOQUIN_TEST_DATA "/bmp/";

// Each pixel as red, green, blue, alpha, the way the reference files hold them.
Bytes asRgba(const Image& image) {
    Bytes rgba;
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            // Depths other than these three would add nothing, and the comparison with the
            // reference would fail on length.
            switch (image.bitCount()) {
            case 8: {
                const vrel::RgbQuad& entry = image.palette[p[x]];
                rgba.insert(rgba.end(), {entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 255});
                break;
            }
            // Pixels are stored as blue, green, red, so the indices run backwards. These two
            // depths without opacity get 255, and only 32 bits bring their own.
            case 24: rgba.insert(rgba.end(), {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255}); break;
            case 32: rgba.insert(rgba.end(), {p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]}); break;
            }
        }
    }
    return rgba;
}

// The pictures are 7 pixels wide, so rows of 8 and 24 bits end in padding (7 of 8 bytes and 21 of
// 24). A loader that took padding for pixels would shift all later rows against the reference.
TEST(BmpLoaderTest, MatchesIndependentEncoder) {
    struct Case {
        const char* name;
        int32_t bitCount;
    };
    const Case cases[] = {
        {"rgb24", 24}, {"rgb24_v5", 24}, {"pal8", 8}, {"pal8_v5", 8}, {"rgba32", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(fixtureDir) + c.name;
        vrel::FileReadStream stream(path + ".bmp");
        ImageLoaderBMP loader;
        loader.stream = &stream;
        Image image;
        loader.decode(image);
        EXPECT_EQ(image.width(), 7);
        EXPECT_EQ(image.height(), 5);
        EXPECT_EQ(image.bitCount(), c.bitCount);
        EXPECT_EQ(asRgba(image), testsupport::readFile(path + ".rgba"));
    }
}

// Whole files in a form the loader does not read must be called unsupported and not damaged, since
// the two errors tell a user different things.
TEST(BmpLoaderTest, RefusesIndependentFilesItCannotRead) {
    for (const char* name : {"rgba32_v5", "pal4"}) {
        SCOPED_TRACE(name);
        Image image;
        EXPECT_VREL_ERROR(decode(testsupport::readFile(std::string(fixtureDir) + name + ".bmp"), image), ImageError,
                          ImageError::Unsupported, "非対応のイメージデータです。");
    }
}

// Hostile variants of real files end in an error of the program's own or decode;
// the sanitizers watch for any read or write out of bounds.
TEST(BmpLoaderTest, SurvivesEveryBitFlip) {
    for (const char* name : {"rgb24", "pal8_v5", "rgba32"}) {
        SCOPED_TRACE(name);
        const Bytes file = testsupport::readFile(std::string(fixtureDir) + name + ".bmp");
        // One copy for each bit of the file, with just that bit changed.
        for (size_t bit = 0; bit < file.size() * 8; ++bit) {
            Bytes variant = file;
            // Bit 13, for example, is in byte 1 with the mask 0x20.
            variant[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            Image image;
            // Decoding without an error is also fine, since many flips only change a colour. Any
            // exception other than ImageError leaves the loop and fails the test.
            try {
                decode(variant, image);
                readInfo(variant);
            } catch (const ImageError& error) {
                EXPECT_FALSE(error.message.empty());
            }
        }
    }
}

}  // namespace

namespace {

using testsupport::Rgb;
using testsupport::RgbSpace;
using vrel::ColourSpace;

constexpr uint32_t calibratedRgb = 0;
// The letters are read from the highest byte down. put32 writes the lowest byte first, so the file
// holds them in reverse, as BGRs.
constexpr uint32_t srgbType = 0x73524742;      // 'sRGB'
constexpr uint32_t windowsType = 0x57696E20;   // 'Win '
constexpr uint32_t linkedType = 0x4C494E4B;    // 'LINK'
constexpr uint32_t embeddedType = 0x4D424544;  // 'MBED'

// The colour fields of a V4 or V5 header, after its first 40 bytes.
struct ColourFields {
    // Defaults to sRGB, which needs none of the other fields.
    uint32_t type = srgbType;
    std::array<int32_t, 9> endpoints{};  // red, green, blue X Y Z in 2.30 fixed point
    std::array<uint32_t, 3> gammas{};    // 16.16 fixed point
    uint32_t profileOffset = 0;          // from the start of the info header
    uint32_t profileSize = 0;
};

// Masks, type, endpoints and gammas take 16 + 4 + 36 + 12 = 68 bytes, which is what a V4 header of
// 108 adds to the first 40. Intent, profile offset, profile size and a reserved number add 16 more
// for the 124 of V5.
Bytes colourFields(const ColourFields& fields, uint32_t infoSize) {
    Bytes bytes;
    // The places of red, green, blue and opacity in a pixel.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0u}) put32(bytes, mask);
    put32(bytes, fields.type);
    for (int32_t value : fields.endpoints) put32(bytes, static_cast<uint32_t>(value));
    for (uint32_t value : fields.gammas) put32(bytes, value);
    put32(bytes, 4);  // intent: pictures
    put32(bytes, fields.profileOffset);
    put32(bytes, fields.profileSize);
    put32(bytes, 0);
    // Cuts the fields to the header's version: 108 loses the profile's offset and size, and 56
    // keeps only the four masks, not even the type. infoSize must be at least 40, or the
    // subtraction wraps around.
    bytes.resize(infoSize - 40);
    return bytes;
}

// The calibrated fields of an RGB space: each primary's XYZ at full strength,
// the three adding up to the white of luminance 1.
ColourFields calibratedFields(const RgbSpace& space) {
    // The primaries come as chromaticities x and y, but the header wants X, Y and Z. Their
    // brightness relative to each other is not given and has to be worked out from the white
    // point.
    const cmsCIExyY primaries[3] = {space.red, space.green, space.blue};
    // Column i: primary i's XYZ at luminance 1.
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        const cmsCIExyY& p = primaries[i];
        // With Y set to 1, X is x / y and Z is (1 - x - y) / y. A red at x 0.64 and y 0.33 gives
        // about 1.94, 1 and 0.09. A y of 0 is not allowed.
        m[0][i] = p.x / p.y;
        m[1][i] = 1;
        m[2][i] = (1 - p.x - p.y) / p.y;
    }
    const double white[3] = {space.white.x / space.white.y, 1, (1 - space.white.x - space.white.y) / space.white.y};
    // Each primary's strength, so that the three make the white (Cramer's rule).
    auto determinant = [](const double(&a)[3][3]) {
        // Expansion along the first row.
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double strength[3];
    // Solves m * strength = white: strength i is the determinant with column i replaced by the
    // white, over that of m. The primaries must not lie on one line, or the divisor is 0.
    for (int i = 0; i < 3; ++i) {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                replaced[row][column] = column == i ? white[row] : m[row][column];
        strength[i] = determinant(replaced) / determinant(m);
    }
    ColourFields fields{.type = calibratedRgb};
    // The fields go primary by primary, X, Y, Z within each, while m has the primaries in its
    // columns, hence the turned indices. In 2.30 fixed point 1.0 is 2 to the power of 30, and
    // values have to stay below 2. Adding 0.5 before the cut rounds numbers that are not negative.
    for (int primary = 0; primary < 3; ++primary)
        for (int axis = 0; axis < 3; ++axis)
            fields.endpoints[3 * primary + axis] =
                static_cast<int32_t>(m[axis][primary] * strength[primary] * (1 << 30) + 0.5);
    // 2.2 * 65536 is 144179.2, which is stored as 144179 or 0x23333. All three channels share the
    // one gamma.
    const auto gamma = static_cast<uint32_t>(space.gamma * 65536 + 0.5);
    fields.gammas = {gamma, gamma, gamma};
    return fields;
}

// A one-row bitmap of the colours (24 bits, or 8 with a palette of them)
// with a V4 or V5 header, `gap` bytes between the palette and the pixels and
// `trailer` after them.
struct ColourBmp {
    // One pixel each, from left to right. With 8 bits they are the palette too, so there can be at
    // most 256.
    std::vector<Rgb> colours{};
    uint32_t infoSize = 124;
    ColourFields fields{};
    uint16_t bitCount = 24;
    // Counted into the pixel offset that file() writes, so a loader that follows the offset passes
    // over it.
    Bytes gap{};
    Bytes trailer{};

    // Where the trailer starts, from the start of the info header.
    uint32_t trailerOffset() const {
        const uint32_t entries = bitCount == 8 ? static_cast<uint32_t>(colours.size()) : 0;
        // Rounded up to a multiple of four like any bitmap row: two colours at 24 bits take 6
        // bytes and fill 8. file() has to pad in the same way, or profile offsets taken from here
        // would miss.
        const uint32_t rowBytes = (static_cast<uint32_t>(colours.size()) * bitCount / 8 + 3) & ~3u;
        return infoSize + 4 * entries + static_cast<uint32_t>(gap.size()) + rowBytes;
    }
    // Where the gap starts, from the start of the info header.
    uint32_t gapOffset() const { return infoSize + (bitCount == 8 ? 4 * static_cast<uint32_t>(colours.size()) : 0); }

    // Writes the fields as they are, even when they contradict the rest; tests for unusable
    // descriptions depend on that.
    Bytes file() const {
        const auto width = static_cast<uint32_t>(colours.size());
        const uint32_t entries = bitCount == 8 ? width : 0;
        Bytes bytes{'B', 'M'};
        put32(bytes, 0);
        put32(bytes, 0);
        // This offset counts from the start of the file and so includes the 14 bytes of the file
        // header, unlike the profile's offset, which counts from the info header.
        put32(bytes, 14 + gapOffset() + static_cast<uint32_t>(gap.size()));
        put32(bytes, infoSize);
        put32(bytes, width);
        put32(bytes, 1);
        put16(bytes, 1);
        put16(bytes, bitCount);
        for (int i = 0; i < 4; ++i) put32(bytes, 0);  // compression, image size, resolutions
        // The palette's length at 8 bits. At 24 bits it is 0 and no table is written.
        put32(bytes, entries);
        put32(bytes, 0);
        const Bytes fieldBytes = colourFields(fields, infoSize);
        bytes.insert(bytes.end(), fieldBytes.begin(), fieldBytes.end());
        for (uint32_t i = 0; i < entries; ++i)
            bytes.insert(bytes.end(), {colours[i].blue, colours[i].green, colours[i].red, 0});
        bytes.insert(bytes.end(), gap.begin(), gap.end());
        for (uint32_t x = 0; x < width; ++x) {
            // Pixel x is simply palette index x, so a decoded row lists the palette in order.
            if (bitCount == 8)
                bytes.push_back(static_cast<uint8_t>(x));
            else
                bytes.insert(bytes.end(), {colours[x].blue, colours[x].green, colours[x].red});
        }
        while ((bytes.size() - 14 - gapOffset() - gap.size()) % 4 != 0) bytes.push_back(0);
        // Comes after the row's padding, at the place trailerOffset() gives.
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return bytes;
    }
};

// The bitmap with `profile` embedded after its pixels.
ColourBmp withProfileAfterPixels(ColourBmp bmp, const Bytes& profile) {
    bmp.trailer = profile;
    // Replaces all colour fields. The offset is worked out now from colours, header size, depth
    // and gap, so those must already be final; changing one later leaves the offset pointing
    // elsewhere.
    bmp.fields = {.type = embeddedType,
                  .profileOffset = bmp.trailerOffset(),
                  .profileSize = static_cast<uint32_t>(profile.size())};
    return bmp;
}

std::unique_ptr<Image> decodeBmp(const Bytes& file) { return testsupport::decodeAs<ImageLoaderBMP>(file); }

struct DescribedCase {
    const char* name;
    ColourBmp bmp;
    // The profile the expected colours are computed from. For a calibrated case it is not in the
    // file but describes the same space as the header's fields.
    Bytes truthProfile;
};

// The same space is described in two ways, as an embedded profile and as calibrated header fields,
// and both must give nearly the colours that lcms gets from the profile.
TEST(BmpLoaderColour, DescribedColoursBecomeWhatLcmsMakesOfTheStoredNumbers) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const Bytes proPhoto = testsupport::rgbProfile(testsupport::proPhotoLike);
    // The same patches expressed in each space, so the stored numbers differ between the cases.
    const std::vector<Rgb> inAdobe = testsupport::storedIn(adobe, testsupport::srgbPatches());
    const std::vector<Rgb> inProPhoto = testsupport::storedIn(proPhoto, testsupport::srgbPatches());
    const ColourFields adobeFields = calibratedFields(testsupport::adobeRgbLike);
    const ColourFields proPhotoFields = calibratedFields(testsupport::proPhotoLike);
    ColourBmp profileInTheGap{.colours = inAdobe};
    // The profile takes the place of the gap. At 24 bits there is no palette, so it starts right
    // after the header, at offset 124, and the pixels are moved back by its size.
    profileInTheGap.gap = adobe;
    profileInTheGap.fields = {.type = embeddedType,
                              .profileOffset = profileInTheGap.gapOffset(),
                              .profileSize = static_cast<uint32_t>(adobe.size())};
    const DescribedCase cases[] = {
        {"V5 embedded Adobe RGB-like", withProfileAfterPixels({.colours = inAdobe}, adobe), adobe},
        {"V5 embedded ProPhoto-like", withProfileAfterPixels({.colours = inProPhoto}, proPhoto), proPhoto},
        {"V5 palette with an embedded profile", withProfileAfterPixels({.colours = inAdobe, .bitCount = 8}, adobe),
         adobe},
        {"V5 embedded profile between the headers and the pixels", profileInTheGap, adobe},
        {"V5 calibrated Adobe RGB-like", {.colours = inAdobe, .fields = adobeFields}, adobe},
        {"V4 calibrated ProPhoto-like", {.colours = inProPhoto, .infoSize = 108, .fields = proPhotoFields}, proPhoto},
        {"V4 calibrated palette", {.colours = inAdobe, .infoSize = 108, .fields = adobeFields, .bitCount = 8}, adobe},
    };
    // Shared by all cases, so that what it does for one description must not affect the next.
    vrel::ColourConverter converter;
    for (const DescribedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeBmp(c.bmp.file());
        ASSERT_NE(image->colourSpace.kind, ColourSpace::Kind::Untagged);
        // Decoding only records the colour space and leaves the stored numbers alone; the
        // conversion is a separate step that changes the image in place.
        ASSERT_EQ(testsupport::firstRow(*image), c.bmp.colours);
        converter.convertToSrgb(*image);
        testsupport::expectColoursNear(testsupport::firstRow(*image),
                                       testsupport::truthFrom(c.truthProfile, c.bmp.colours), 0.5);
    }
}

TEST(BmpLoaderColour, AnEmbeddedProfileIsFoundFromWhereTheBitmapStarts) {
    // With this profile a stored green has to come out as red, so a profile that was lost or
    // misread cannot go unnoticed.
    const Bytes swapping = testsupport::rgbProfile(testsupport::swappedRedGreen);
    const Bytes file = withProfileAfterPixels({.colours = {{0, 255, 0}}}, swapping).file();
    Bytes bytes(7, 0x55);
    bytes.insert(bytes.end(), file.begin(), file.end());
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The single pixel takes 4 bytes with padding, so the profile is at 124 + 4 = 128 from the
    // info header, 142 from the bitmap's start and 149 in the stream. All three starting points
    // differ, and only the right sum finds it.
    stream.skip(7);
    ImageLoaderBMP loader;
    loader.stream = &stream;
    Image image;
    loader.decode(image);
    // Compares the profile's bytes as well, so a profile read from a shifted place fails before
    // any colours are compared.
    EXPECT_EQ(image.colourSpace, ColourSpace::iccProfile(swapping));
    vrel::ColourConverter().convertToSrgb(image);
    testsupport::expectColoursNear(testsupport::firstRow(image), {{255, 0, 0}}, 1.0);
}

TEST(BmpLoaderColour, SrgbAndUndescribedColoursStayAsStored) {
    // The system's colour space counts as sRGB, and calibrated fields that are all 0 count as no
    // description at all. The 56-byte header ends before the type, so the linked type given for it
    // never reaches the file.
    const struct {
        const char* name;
        uint32_t infoSize;
        ColourFields fields;
        ColourSpace::Kind kind;
    } cases[] = {
        {"V5 sRGB", 124, {.type = srgbType}, ColourSpace::Kind::Srgb},
        {"V4 sRGB", 108, {.type = srgbType}, ColourSpace::Kind::Srgb},
        {"V5 the system's colour space", 124, {.type = windowsType}, ColourSpace::Kind::Srgb},
        {"V5 calibrated, every field 0", 124, {.type = calibratedRgb}, ColourSpace::Kind::Untagged},
        {"V4 calibrated, every field 0", 108, {.type = calibratedRgb}, ColourSpace::Kind::Untagged},
        {"V3 header", 56, {.type = linkedType}, ColourSpace::Kind::Untagged},
    };
    vrel::ColourConverter converter;
    for (const auto& c : cases) {
        for (const uint16_t bitCount : {24, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bitCount) + " bits");
            const ColourBmp bmp{.colours = testsupport::srgbPatches(),
                                .infoSize = c.infoSize,
                                .fields = c.fields,
                                .bitCount = bitCount};
            const auto image = decodeBmp(bmp.file());
            EXPECT_EQ(image->colourSpace.kind, c.kind);
            converter.convertToSrgb(*image);
            // Having no description is different from having one that cannot be used; only the
            // latter sets this flag.
            EXPECT_FALSE(image->colourSpace.profileIgnored);
            EXPECT_EQ(testsupport::firstRow(*image), testsupport::srgbPatches());
        }
    }
}

// A bad colour description never costs the user the picture: decoding succeeds, the stored numbers
// stay, and the colour space records that something was ignored.
TEST(BmpLoaderColour, ADescriptionThatCannotBeUsedIsIgnoredAndThePicturePrintsAsStored) {
    const std::vector<Rgb> colours = testsupport::srgbPatches();
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const ColourBmp embedded = withProfileAfterPixels({.colours = colours}, adobe);
    ColourBmp linked{.colours = colours};
    const std::string path = "C:\\Profiles\\AdobeRGB1998.icc";
    linked.trailer.assign(path.begin(), path.end() + 1);
    linked.fields = {.type = linkedType,
                     .profileOffset = linked.trailerOffset(),
                     .profileSize = static_cast<uint32_t>(linked.trailer.size())};
    // Copies of a bitmap whose profile works, each changed in one respect, so that change alone
    // explains the outcome.
    ColourBmp pastTheEnd = embedded, emptyProfile = embedded, tooLarge = embedded, insideHeaders = embedded;
    ColourBmp cutShort = embedded, embeddedInV4 = embedded;
    pastTheEnd.fields.profileOffset += 100;
    emptyProfile.fields.profileSize = 0;
    // One byte above the limit, to test the boundary itself.
    tooLarge.fields.profileSize = static_cast<uint32_t>(vrel::maxProfileBytes + 1);
    // The header is 124 bytes long, so offset 20 lies within it.
    insideHeaders.fields.profileOffset = 20;
    // The header still claims the full size while only half the bytes follow. The last case
    // differs: there the claimed size matches the half that is present, so the damage shows only
    // in the profile's contents.
    cutShort.trailer.resize(adobe.size() / 2);
    // The shorter header drops the offset and size fields, so the file says a profile is embedded
    // but not where.
    embeddedInV4.infoSize = 108;
    // The primaries are good here, so only the gammas of 0 make the description unusable.
    ColourFields zeroGammas = calibratedFields(testsupport::adobeRgbLike);
    zeroGammas.gammas = {};
    // Gammas of 2.2 with every endpoint 0. With some fields filled in, this counts as a broken
    // description and not as a missing one.
    ColourFields noPrimaries{.type = calibratedRgb, .gammas = {0x23333, 0x23333, 0x23333}};
    const struct {
        const char* name;
        ColourBmp bmp;
    } cases[] = {
        {"a profile linked by name", linked},
        {"a profile past the file's end", pastTheEnd},
        {"a profile of no bytes", emptyProfile},
        {"a profile larger than any that is read", tooLarge},
        {"a profile inside the headers", insideHeaders},
        {"a profile cut short by the file's end", cutShort},
        {"a profile in a V4 header, which has no place for one", embeddedInV4},
        {"a colour space of another type", {.colours = colours, .fields = {.type = 0x434D594B}}},
        {"calibrated with gammas of 0", {.colours = colours, .fields = zeroGammas}},
        {"calibrated without primaries", {.colours = colours, .fields = noPrimaries}},
        {"an embedded grey profile", withProfileAfterPixels({.colours = colours}, testsupport::greyProfile())},
        {"an embedded CMYK profile", withProfileAfterPixels({.colours = colours}, testsupport::cmykProfile())},
        {"an embedded profile that is half a profile",
         withProfileAfterPixels({.colours = colours}, Bytes(adobe.begin(), adobe.begin() + adobe.size() / 2))},
    };
    vrel::ColourConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeBmp(c.bmp.file());
        // Converted before checking, so it makes no difference whether the loader or the converter
        // turns the description down.
        converter.convertToSrgb(*image);
        EXPECT_EQ(image->colourSpace, ColourSpace::ignored());
        EXPECT_EQ(testsupport::firstRow(*image), colours);
    }
}

TEST(BmpLoaderColour, DamagedFilesWithAProfileFailCleanly) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const Bytes file = withProfileAfterPixels({.colours = {{1, 2, 3}, {4, 5, 6}}}, adobe).file();
    // The bitmap has only two pixels, so nearly all of the file is headers and profile, and the
    // damage falls mostly there.
    testsupport::forEachDamagedCopy(file, [](const Bytes& damaged) {
        try {
            // The image is dropped, as a damaged copy may decode to anything. What counts is that
            // a failure arrives as vrel::Error; any other exception is not caught here.
            decodeBmp(damaged);
        } catch (const vrel::Error&) {
        }
    });
}

}  // namespace
