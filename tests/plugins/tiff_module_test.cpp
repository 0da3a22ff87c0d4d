/*
 * These tests feed TIFF bytes to the loaders built into VELLOQUIN_BIN_DIR and check the size,
 * depth, palette, colour space and pixels that come back, or the error that is thrown. The input
 * has three origins: ImageMagick's convert, which also supplies the reference pixels, hand-laid
 * files from buildTiff, and multi-page files written with libtiff. Bytes usually go through an
 * ImageLoaderSPIAll set, with readInfoWith reading the header's figures and decodeInto filling an
 * Image. Tests that depend on convert skip themselves when it is not installed.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/spi_loader.h"
#include "loaders/spi_loader_set.h"
#include "support/error_assert.h"
#include "support/image_rgba.h"
#include "support/loader_harness.h"
#include "support/pam_bytes.h"
#include "support/temp_dir.h"
#include "support/tiff_bytes.h"
#include "support/spi_named_file.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using testsupport::buildTiff;
using testsupport::Field;
using testsupport::picture;
using testsupport::TempDir;
using vrel::Image;
using vrel::ImageError;
using vrel::ImageLoaderSPIAll;
using vrel::MemoryReadStream;

// Path of the module itself, for the tests that address it directly instead of through a loader
// set.
const std::string tiffModule = std::string(VELLOQUIN_BIN_DIR) + "/tiff.spi";

// The shell's `command -v` exits with 0 only when it finds the program, and its output is
// discarded to keep the test log readable.
bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// A fatal assertion returns only from the function it stands in, which must return void. A failed
// command is therefore recorded here, but the calling test carries on with its next line.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// 13 x 9 gives 117 pixels, so even a picture with no repeated colour fits a 256-entry palette
// without loss. The generator's factors are matched to these sides.
constexpr int sourceWidth = 13;
constexpr int sourceHeight = 9;

enum class Source { Colours, Translucent, Greys };

// An 8-bit RGBA picture in ImageMagick's PAM format, at most 117 colours.
std::vector<uint8_t> sourcePam(Source source) {
    return testsupport::pamBytes(sourceWidth, sourceHeight, [source](int x, int y) -> std::array<uint8_t, 4> {
        // The largest value is 12 * 19 + 8 * 3 = 252, so the grey ramp never wraps round a byte.
        const auto level = static_cast<uint8_t>(x * 19 + y * 3);
        if (source == Source::Greys) return {level, level, level, 255};
        // Alpha climbs from 40 at the first pixel to 248 at the last (40 + 116 * 1.8 = 248.8, cut
        // off), so every pixel is partly transparent.
        const auto alpha =
            source == Source::Translucent ? static_cast<uint8_t>(40 + (x + y * sourceWidth) * 1.8) : uint8_t{255};
        // Red and green stay within a byte (at most 228 and 224). Blue wraps on purpose of the
        // cast: 12 * 8 * 7 = 672 is stored as 160.
        return {static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 28), static_cast<uint8_t>(x * y * 7), alpha};
    });
}

using testsupport::decodeInto;
using testsupport::readInfoWith;

struct WrittenByConvert {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* name;
    Source source;
    // Goes on the command line after "-depth 8", so a depth given here overrides that one, as the
    // Bilevel row does with "-depth 1".
    const char* options;
    // This and infoDepth differ for the Bilevel row: the file's one bit per pixel is what readInfo
    // reports, while decoding widens the pixels to 8-bit indices.
    int bitCount;   // of the decoded image
    int infoDepth;  // reported by readInfo
};

class TiffModuleAgainstConvert : public testing::TestWithParam<WrittenByConvert> {};

// The reference is what convert reads back from the TIFF, not the source picture. Whatever writing
// did to the colours, such as reducing them to two levels, is then in both sides of the
// comparison.
TEST_P(TiffModuleAgainstConvert, DecodesTheSamePixelsAsConvertReads) {
    if (!haveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    const WrittenByConvert& c = GetParam();
    TempDir dir;
    const std::string source = dir.write("source.pam", sourcePam(c.source));
    const std::string tiff = dir.file("picture.tif");
    run("convert " + source + " -depth 8 " + c.options + " " + tiff);
    // The rgba: format is bare samples without a header, 13 * 9 * 4 = 468 bytes here, so it can be
    // compared directly with what rgbaOf returns.
    run("convert " + tiff + " -depth 8 rgba:" + dir.file("reference.rgba"));
    const std::vector<uint8_t> reference = testsupport::readFile(dir.file("reference.rgba"));

    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    const std::vector<uint8_t> bytes = testsupport::readFile(tiff);
    const vrel::ImageInfo info = readInfoWith(set, bytes);
    EXPECT_EQ(info.width, sourceWidth);
    EXPECT_EQ(info.height, sourceHeight);
    EXPECT_EQ(info.bitCount, c.infoDepth);

    Image image;
    decodeInto(set, bytes, image);
    EXPECT_EQ(image.bitCount(), c.bitCount);
    ASSERT_EQ(image.width(), sourceWidth);
    ASSERT_EQ(image.height(), sourceHeight);
    EXPECT_EQ(testsupport::rgbaOf(image), reference);
}

// The rows vary compression, colour type and layout. The 16x16 tile is larger than the 13x9
// picture, so its padding on the right and at the bottom must be left out, and "-interlace Plane"
// stores each channel separately.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffModuleAgainstConvert,
    testing::Values(
        WrittenByConvert{"RgbUncompressed", Source::Colours, "-type TrueColor -compress None", 24, 24},
        WrittenByConvert{"RgbLzw", Source::Colours, "-type TrueColor -compress LZW", 24, 24},
        WrittenByConvert{"RgbDeflate", Source::Colours, "-type TrueColor -compress Zip", 24, 24},
        WrittenByConvert{"RgbaLzw", Source::Translucent, "-type TrueColorAlpha -compress LZW", 32, 32},
        WrittenByConvert{"RgbaDeflate", Source::Translucent, "-type TrueColorAlpha -compress Zip", 32, 32},
        WrittenByConvert{"PaletteLzw", Source::Colours, "-type Palette -compress LZW", 8, 8},
        WrittenByConvert{"PaletteDeflate", Source::Colours, "-type Palette -compress Zip", 8, 8},
        WrittenByConvert{"GreyDeflate", Source::Greys, "-type Grayscale -compress Zip", 8, 8},
        WrittenByConvert{"Bilevel", Source::Greys, "-type Bilevel -depth 1 -compress None", 8, 1},
        WrittenByConvert{"RgbTiled", Source::Colours, "-type TrueColor -define tiff:tile-geometry=16x16", 24, 24},
        WrittenByConvert{"RgbaPlanesApart", Source::Translucent, "-type TrueColorAlpha -interlace Plane", 32, 32}),
    [](const testing::TestParamInfo<WrittenByConvert>& info) { return std::string(info.param.name); });

TEST(TiffModule, UnpacksSmallSamplesIntoAnEightBitPalette) {
    // 4-bit palette: entry i is red i*16, green 255 - i*16, blue i.
    std::vector<uint32_t> colourMap;
    // A TIFF colour map holds 16-bit values, all reds first, then all greens, then all blues. The
    // palette takes the high byte: entry 15 is 61440, or 0xF000, which gives 240.
    for (uint32_t i = 0; i < 16; ++i) colourMap.push_back(i * 4096);
    for (uint32_t i = 0; i < 16; ++i) colourMap.push_back(0xffff - i * 4096);
    // Multiplying by 257 repeats the byte in both halves, so the high byte is i itself.
    for (uint32_t i = 0; i < 16; ++i) colourMap.push_back(i * 257);
    // Three 4-bit samples take 12 bits, and each row starts on a new byte, so a row occupies 2
    // bytes and the strip 4. The bytes 0x12 0x30 hold 1, 2, 3 and an unused nibble.
    std::vector<Field> palette4 = picture(3, 2, {4}, 3, 8, 4);
    // Tag 320 is ColorMap and type 3 is a 16-bit SHORT.
    palette4.push_back({320, 3, colourMap});

    // clang-format off
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // One index per pixel, rows joined without padding. For example 0xa0 0xc0 is 10100000
        // 11000000 in bits, whose first ten are the ten pixels, and 0x1b is 00 01 10 11, giving 0,
        // 1, 2, 3.
        std::vector<uint8_t> indices;
        // Two to the power of the sample's bits: 16, 2 or 4. Where white is zero the indices stay
        // as stored and the palette is reversed, so entry 0 is 255.
        uint32_t colours;
        std::vector<uint8_t> firstAndLastRed;  // red of palette entries 0 and colours-1
    } cases[] = {
        {"4-bit palette", buildTiff(palette4, {0x12, 0x30, 0xf0, 0x70}), {1, 2, 3, 15, 0, 7}, 16, {0, 240}},
        {"1-bit white is zero", buildTiff(picture(10, 1, {1}, 0, 8, 2), {0xa0, 0xc0}),
         {1, 0, 1, 0, 0, 0, 0, 0, 1, 1}, 2, {255, 0}},
        {"2-bit black is zero", buildTiff(picture(4, 1, {2}, 1, 8, 1), {0x1b}), {0, 1, 2, 3}, 4, {0, 255}},
    };
    // clang-format on
    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        decodeInto(set, c.file, image);
        ASSERT_EQ(image.bitCount(), 8);
        // Fatal on mismatch, because the count is used below to index the palette.
        ASSERT_EQ(image.header->biClrUsed, c.colours);
        EXPECT_EQ(image.palette[0].rgbRed, c.firstAndLastRed[0]);
        EXPECT_EQ(image.palette[c.colours - 1].rgbRed, c.firstAndLastRed[1]);
        std::vector<uint8_t> indices;
        for (int y = 0; y < image.height(); ++y) {
            // Copies only the row's width in bytes, so any padding behind the pixels does not
            // enter the comparison.
            indices.insert(indices.end(), image.row(y), image.row(y) + image.width());
        }
        EXPECT_EQ(indices, c.indices);
    }
    // Red alone would not show a mix-up of the three parts of the map. Entry 1 has green 65535 -
    // 4096 = 61439, whose high byte is 239, and blue 257, whose high byte is 1.
    Image image;
    decodeInto(set, cases[0].file, image);
    EXPECT_EQ(image.palette[1].rgbGreen, 239);
    EXPECT_EQ(image.palette[1].rgbBlue, 1);
}

TEST(TiffModule, HandsOverTheProfileOfPicturesWhosePixelsItDescribes) {
    // Stored red means green light under this profile.
    const std::vector<uint8_t> swapped = testsupport::readFile(VELLOQUIN_TEST_DATA "/icc/swapped_red_green.icc");
    // Tag 34675 carries an ICC profile and type 7 is UNDEFINED, raw bytes, so each profile byte
    // becomes one element.
    const Field profile{34675, 7, std::vector<uint32_t>(swapped.begin(), swapped.end())};
    // Takes the fields by value, so the caller's list stays without the extra field.
    auto with = [](std::vector<Field> fields, const Field& extra) {
        fields.push_back(extra);
        return fields;
    };
    // Red as two palette entries.
    std::vector<Field> palette = picture(2, 1, {1}, 3, 8, 1);
    // Two entries per channel, reds first: both are full red with no green or blue, so the picture
    // is red whichever index a pixel holds.
    palette.push_back({320, 3, {0xffff, 0xffff, 0, 0, 0, 0}});
    const std::vector<uint8_t> redRgb{255, 0, 0, 255, 0, 0};

    const vrel::ColourSpace tagged = vrel::ColourSpace::iccProfile(swapped);
    // clang-format off
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        vrel::ColourSpace space;  // as decoded
        // Stored red comes out as green, 0 and 255, if the profile is applied, and stays 255 and 0
        // without one.
        uint8_t red, green;       // of the first pixel once in sRGB
    } cases[] = {
        {"RGB with a profile", buildTiff(with(picture(2, 1, {8, 8, 8}, 2, 8, 6), profile), redRgb), tagged, 0, 255},
        {"RGB without one", buildTiff(picture(2, 1, {8, 8, 8}, 2, 8, 6), redRgb), {}, 255, 0},
        {"palette with a profile", buildTiff(with(palette, profile), {0x00}), tagged, 0, 255},
    };
    // clang-format on
    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    vrel::ColourConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        decodeInto(set, c.file, image);
        // Checked before the conversion, which works on the image in place.
        EXPECT_EQ(image.colourSpace, c.space);
        converter.convertToSrgb(image);
        EXPECT_FALSE(image.colourSpace.profileIgnored);
        const std::vector<uint8_t> rgba = testsupport::rgbaOf(image);
        // The margin of 2 allows for rounding in the colour transform; a wrong channel would be
        // off by 255.
        EXPECT_NEAR(rgba[0], c.red, 2);
        EXPECT_NEAR(rgba[1], c.green, 2);
        EXPECT_NEAR(rgba[2], 0, 2);
    }
}

// A TIFF whose first page is width x height of one colour, followed by
// pages of other sizes and colours, each marked reduced or not.
struct Page {
    uint32_t width;
    uint32_t height;
    // The only channel that is not zero. Its value differs from page to page and so tells which
    // page was decoded.
    uint8_t red;
    bool reduced;
};

// Writes the pages in the given order and returns the finished file's bytes.
std::vector<uint8_t> pagedTiff(const TempDir& dir, const std::vector<Page>& pages) {
    const std::string path = dir.file("paged.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(tiff);
    for (const Page& page : pages) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, page.reduced ? FILETYPE_REDUCEDIMAGE : 0);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Puts the whole page into a single strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
        // Starts as zeros, so setting every third byte leaves green and blue at 0.
        std::vector<uint8_t> row(page.width * 3);
        for (uint32_t x = 0; x < page.width; ++x) row[x * 3] = page.red;
        for (uint32_t y = 0; y < page.height; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
        // Finishes this page and starts an empty directory, which is why every tag is set anew for
        // each page.
        TIFFWriteDirectory(tiff);
    }
    // Closing writes out what libtiff still holds, so it has to come before the file is read back.
    TIFFClose(tiff);
    return testsupport::readFile(path);
}

// Asked for a picture that a sheet shows small, the module reads the
// smallest reduced-resolution page that still keeps what the sheet needs.
TEST(TiffModule, ASheetsPictureComesFromTheSmallestReducedPageThatKeepsItsSize) {
    TempDir dir;
    // The last page has the same size as the third but is not marked reduced, so only the red
    // value can reveal that the wrong one was taken.
    const std::vector<uint8_t> file = pagedTiff(dir, {{400, 300, 10, false},
                                                      {200, 150, 20, true},
                                                      {100, 75, 30, true},
                                                      {120, 40, 40, true},     // other proportions
                                                      {100, 75, 50, false}});  // another picture
    struct Case {
        const char* name;
        // Zero by zero asks for the full picture. For 150 x 100 the 100 x 75 page is too small and
        // 200 x 150 suffices; for 300 x 200 no reduced page does, and the 400 x 300 one is used.
        vrel::PixelSize wanted;
        int32_t width;
        uint8_t red;
    } cases[] = {
        {"the whole picture", {0, 0}, 400, 10},
        {"small enough for the smallest page", {90, 60}, 100, 30},
        {"more than the smallest page keeps", {150, 100}, 200, 20},
        {"more than any reduced page keeps", {300, 200}, 400, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so that no request carries over to the next.
        ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
        set.request.sufficientSize = c.wanted;
        Image image;
        testsupport::decodeInto(set, file, image);
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.width * 3 / 4);
        EXPECT_EQ(testsupport::rgbaOf(image)[0], c.red);
        // The picture's own size stays that of the first page, whichever page the pixels came
        // from.
        EXPECT_EQ(image.pictureWidth(), 400);
        EXPECT_EQ(image.pictureHeight(), 300);
    }
}

TEST(TiffModule, RefusesWhatItCannotRead) {
    // Exactly the pixels of a 2 x 2 RGB picture, 2 * 2 * 3 bytes.
    const std::vector<uint8_t> rgbStrip(12, 0x80);
    static constexpr const char* noModule = "展開可能なプラグインがありません。";
    struct Case {
        const char* name;
        // In the "directory beyond the end" case the four bytes after the signature are a
        // little-endian offset, 0x7fffff00, in a file of 8 bytes.
        std::vector<uint8_t> file;
        // False means readInfo must fail with the same code and message as decoding. The strip
        // case has an intact directory and lacks only its pixels, so readInfo is not expected to
        // fail there.
        bool infoReadable;
        ImageError::Code code = ImageError::NoPluginCanDecode;
        const char* message = noModule;
    } cases[] = {
        {"not a TIFF", std::vector<uint8_t>(64, 'x'), false},
        {"signature only", {'I', 'I', 42, 0}, false},
        // Its size is read, and is no size a picture may have.
        {"a million pixels square", buildTiff(picture(1u << 20, 1u << 20, {8, 8, 8}, 2, 8, 12), rgbStrip), false,
         ImageError::InvalidSize, "イメージの大きさが正しくありません(1048576x1048576)"},
        {"zero width", buildTiff(picture(0, 2, {8, 8, 8}, 2, 8, 12), rgbStrip), false},
        {"directory beyond the end", {'I', 'I', 42, 0, 0x00, 0xff, 0xff, 0x7f}, false},
        {"strip far beyond the end", buildTiff(picture(2, 2, {8, 8, 8}, 2, 100000, 12), rgbStrip), true},
    };
    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, c.file, image), ImageError, c.code, c.message);
        if (!c.infoReadable) {
            EXPECT_VREL_ERROR(readInfoWith(set, c.file), ImageError, c.code, c.message);
        }
    }
}

TEST(TiffModule, APictureBeyondTheMemoryBudgetIsRefusedBeforeItIsDecoded) {
    // Sides of the kind an 8 KB fax-coded page can claim, taking gigabytes.
    const std::vector<uint8_t> strip(16, 0);
    struct Case {
        const char* name;
        // The two heights lie on either side of the limit for a side: 65535 is a valid size that
        // needs too much memory, 65536 is no valid size at all.
        uint32_t height;
        ImageError::Code code;
        const char* message;
    } cases[] = {
        {"16384 x 65535, 1 GiB at 8 bits", 65535, ImageError::TooLarge, "イメージが大きすぎるため展開できません。"},
        {"16384 x 65536, beyond a printable side", 65536, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(16384x65536)"},
    };
    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = buildTiff(picture(16384, c.height, {1}, 0, 8, 16), strip);
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, file, image), ImageError, c.code, c.message);
        // A picture that is merely too large keeps a readable header, whereas an invalid size
        // makes readInfo fail as well.
        if (c.code == ImageError::TooLarge) {
            // The header's size is still shown.
            const vrel::ImageInfo info = readInfoWith(set, file);
            EXPECT_EQ(info.width, 16384);
            EXPECT_EQ(info.height, static_cast<int32_t>(c.height));
        } else {
            EXPECT_VREL_ERROR(readInfoWith(set, file), ImageError, c.code, c.message);
        }
    }
    // 30000 x 30000 in colour, 2.5 GiB: the module itself finds it beyond the budget.
    const std::vector<uint8_t> colour = buildTiff(picture(30000, 30000, {8, 8, 8}, 2, 8, 16), strip);
    Image image;
    // The pixels need 2,700,000,000 bytes, more than a signed 32-bit integer can hold, so the
    // check depends on the size being computed in a wider type.
    EXPECT_VREL_ERROR(decodeInto(set, colour, image), ImageError, ImageError::TooLarge,
                      "イメージが大きすぎるため展開できません。");
    EXPECT_EQ(readInfoWith(set, colour).width, 30000);
}

TEST(TiffModule, SurvivesEveryTruncation) {
    if (!haveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    TempDir dir;
    const std::string source = dir.write("source.pam", sourcePam(Source::Translucent));
    run("convert " + source + " -depth 8 -compress LZW " + dir.file("picture.tif"));
    const std::vector<uint8_t> whole = testsupport::readFile(dir.file("picture.tif"));
    ImageLoaderSPIAll set({VELLOQUIN_BIN_DIR});
    // Runs from the empty file to one byte short of the whole.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        Image image;
        // Both outcomes are accepted: a cut file may still decode, and then must have its full
        // width, or it must be refused with this one code. An exception of another type is not
        // caught and fails the test.
        try {
            decodeInto(set, part, image);
            EXPECT_EQ(image.width(), sourceWidth);
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code, ImageError::NoPluginCanDecode) << "length " << length;
        }
    }
}

TEST(TiffModule, ReadsAFileHandedOverByNameFromAnOffset) {
    // The arguments after the file are the expected width, height and bits per pixel: 3 x 1 with
    // three 8-bit samples, hence 9 bytes of pixels.
    testsupport::expectReadsNamedFileFromOffset(
        tiffModule, buildTiff(picture(3, 1, {8, 8, 8}, 2, 8, 9), {1, 2, 3, 4, 5, 6, 7, 8, 9}), 3, 1, 24, "missing.tif");
}

TEST(TiffModule, NamesItself) {
    vrel::ImageLoaderSPI plugin(tiffModule);
    struct Case {
        // Numbers 2 and 3 give the file pattern and the name of the one format. Number 4 lies past
        // them and yields an empty text of length 0.
        int32_t number;
        const char* text;
    } cases[] = {{0, "00IN"}, {2, "*.tif;*.tiff"}, {3, "TIFF"}, {4, ""}};
    for (const Case& c : cases) {
        char buffer[64] = {};
        // The return value counts the characters without the terminating null.
        EXPECT_EQ(plugin.GetPluginInfo(c.number, buffer, sizeof buffer), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
}

}  // namespace
