/*
 * Exercises the JPEG loader from file bytes to finished pixels: sizes, reduced decoding, EXIF
 * orientation, quarter turns, ICC profiles and damaged input. Tests take a stored fixture or
 * generate a JPEG, often splice extra segments in behind the two-byte start marker, and pass the
 * result to decode or readInfo. Tests that need a special stream or a request set it on a loader
 * of their own first, since both are read while decoding. Results are compared exactly where both
 * sides went through this loader at the same scale, and within a tolerance where lossy
 * compression, averaging or another decoder comes between.
 */
#include "loaders/jpeg_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/colour_conversion.h"
#include "image/colour_space.h"
#include "image/image.h"
#include "image/rotation.h"
#include "support/colour_profiles.h"
#include "support/error_assert.h"
#include "support/loader_harness.h"
#include "support/picture_bytes.h"
#include "support/reference_difference.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::Image;
using vrel::ImageError;
using vrel::StreamError;
using Bytes = std::vector<uint8_t>;
using testsupport::exifSegment;
using testsupport::Rgb;
using testsupport::withSegments;

const char* const decodeFailed = "イメージの展開に失敗しました。";
const char* const unsupported = "非対応のイメージデータです。";

Bytes fixture(const std::string& name) { return testsupport::readFile(VELLOQUIN_TEST_DATA "/jpeg/" + name); }

std::unique_ptr<Image> decode(const Bytes& file) { return testsupport::decodeAs<vrel::ImageLoaderJPEG>(file); }

vrel::ImageInfo readInfo(const Bytes& file) { return testsupport::readInfoAs<vrel::ImageLoaderJPEG>(file); }

// A colour JPEG with restart markers after every MCU row (ImageMagick offers
// no restart interval).
Bytes withRestartMarkers(int width, int height) {
    return testsupport::jpegBytes(width, height,
                                  [width](int x, int y) {
                                      // Numbers the channels as in a packed RGB buffer, so the
                                      // pattern runs on from row to row. With a width of 45, pixel
                                      // (2, 1) starts at 3 * (45 + 2) = 141.
                                      const size_t i = 3 * (static_cast<size_t>(y) * width + x);
                                      auto channel = [](size_t at) {
                                          // The integer division comes first, so the value rises
                                          // by 7 per channel and jumps by a further 13 at each
                                          // multiple of 97. For 141 it is 987 + 13 = 1000, and the
                                          // low byte is 232.
                                          return static_cast<uint8_t>((at * 7 + at / 97 * 13) & 0xFF);
                                      };
                                      return Rgb{channel(i), channel(i + 1), channel(i + 2)};
                                  },
                                  {.restartMarkers = true});
}

// Three by two pixels are less than one 8x8 block, so the decoder has to cut the padding off on
// both sides and report the real size.
TEST(JpegLoader, DecodesThreeByTwoColourJpeg) {
    const Bytes file = fixture("colour_3x2.jpg");
    const vrel::ImageInfo info = readInfo(file);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitCount, 24);
    const auto image = decode(file);
    EXPECT_EQ(image->bitCount(), 24);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_TRUE(image->lossyCompressionAllowed) << "a photo may be printed as JPEG again";
}

// Largest and mean per-channel difference from stb_image: the two use
// different IDCTs and upsampling, so pixels may differ by a few levels.
testsupport::ReferenceDifference differenceFromStb(const Bytes& file) {
    return testsupport::differenceFromReference(file, stbi_load_from_memory, stbi_image_free,
                                                [](const Bytes& bytes) { return decode(bytes); });
}

TEST(JpegLoader, MatchesStbImageWithinIdctDifferences) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // 37x23 and 45x37 are multiples of neither 8 nor 16, so the last blocks are only partly used
    // at the right and bottom edges.
    const Case cases[] = {
        {"baseline 4:2:0, odd size", fixture("baseline_420_37x23.jpg")},
        {"baseline 4:4:4, odd size", fixture("baseline_444_37x23.jpg")},
        {"progressive", fixture("progressive_37x23.jpg")},
        {"3x2", fixture("colour_3x2.jpg")},
        {"restart markers", withRestartMarkers(45, 37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ReferenceDifference difference = differenceFromStb(c.file);
        // The two limits catch different errors: the largest difference finds a single wrong
        // pixel, the mean a slight shift of the whole picture that stays under 4 levels
        // everywhere.
        EXPECT_LE(difference.largest, 4);
        EXPECT_LE(difference.mean, 0.25);
    }
}

TEST(JpegLoader, RestartMarkerFixtureHasRestartMarkers) {
    const Bytes file = withRestartMarkers(45, 37);
    // 0xFF 0xD0 is the first restart marker. In compressed data a 0xFF byte is followed by a
    // stuffed 0, so picture data does not produce this pair. Without the marker the restart case
    // of the comparison with stb_image would pass and prove nothing.
    const Bytes marker{0xFF, 0xD0};
    EXPECT_NE(std::search(file.begin(), file.end(), marker.begin(), marker.end()), file.end());
}

// A comment segment longer than two pieces is skipped across refills.
TEST(JpegLoader, LongSegmentIsSkippedAcrossPieces) {
    const Bytes original = fixture("baseline_420_37x23.jpg");
    // The start-of-image marker has to remain the first two bytes, so the comment segment goes in
    // straight after it.
    Bytes padded(original.begin(), original.begin() + 2);
    const size_t length = 20000;
    // 0xFF 0xFE marks a comment. The length is big-endian and counts its own two bytes but not the
    // marker: 20000 is 0x4E20, stored as 0x4E 0x20, and 19998 filler bytes follow.
    padded.insert(padded.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
    padded.insert(padded.end(), length - 2, 'c');
    padded.insert(padded.end(), original.begin() + 2, original.end());
    const auto expected = decode(original);
    const auto image = decode(padded);
    ASSERT_EQ(image->height(), expected->height());
    // Compares 3 bytes for each pixel and nothing beyond the row's last pixel. The filler must not
    // change the picture at all, so there is no tolerance.
    for (int32_t y = 0; y < image->height(); ++y)
        EXPECT_TRUE(std::equal(image->row(y), image->row(y) + 3 * image->width(), expected->row(y))) << "row " << y;
}

// Records how many bytes each read delivered.
class RecordingStream : public vrel::MemoryReadStream {
public:
    using MemoryReadStream::MemoryReadStream;
    uint32_t read(void* buffer, uint32_t count) override {
        // Keeps the number of bytes actually handed over, not the number asked for. Only that
        // tells a full read from one that met the end of the stream.
        delivered.push_back(MemoryReadStream::read(buffer, count));
        return delivered.back();
    }
    std::vector<uint32_t> delivered;
};

TEST(JpegLoader, FileOfExactlyOnePieceIsReadAtOnce) {
    const Bytes original = fixture("baseline_420_37x23.jpg");
    // The segment fills the file up to 8192 bytes. It is made of 2 marker bytes, 2 length bytes
    // and segment - 4 of filler, and the length field holds segment - 2 because it leaves out the
    // marker.
    const size_t segment = 8192 - original.size();  // marker and length included
    Bytes file(original.begin(), original.begin() + 2);
    file.insert(file.end(),
                {0xFF, 0xFE, static_cast<uint8_t>((segment - 2) >> 8), static_cast<uint8_t>((segment - 2) & 0xFF)});
    file.insert(file.end(), segment - 4, 'c');
    file.insert(file.end(), original.begin() + 2, original.end());
    ASSERT_EQ(file.size(), 8192u);

    RecordingStream stream(file.data(), static_cast<uint32_t>(file.size()));
    vrel::ImageLoaderJPEG loader;
    loader.stream = &stream;
    Image image;
    loader.decode(image);
    ASSERT_FALSE(stream.delivered.empty());
    EXPECT_EQ(stream.delivered[0], 8192u);
    // More reads are allowed after the first, but they must find the stream at its end. A non-zero
    // count here would mean the file had been fetched in smaller pieces.
    for (size_t i = 1; i < stream.delivered.size(); ++i) EXPECT_EQ(stream.delivered[i], 0u);
    const auto expected = decode(original);
    for (int32_t y = 0; y < image.height(); ++y)
        EXPECT_TRUE(std::equal(image.row(y), image.row(y) + 3 * image.width(), expected->row(y))) << "row " << y;
}

TEST(JpegLoader, ErrorCases) {
    struct Case {
        const char* name;
        Bytes file;
        int32_t code;
        const char* message;
    };
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The first two are whole JPEG files with a colour model the loader does not take, so they get
    // their own code. The rest have no usable header and fail as undecodable. Measuring must give
    // the same error as decoding.
    const Case cases[] = {
        {"greyscale", fixture("grey_37x23.jpg"), ImageError::Unsupported, unsupported},
        {"CMYK", fixture("cmyk_37x23.jpg"), ImageError::Unsupported, unsupported},
        {"only the start-of-image marker", {0xFF, 0xD8}, ImageError::DecodeFailed, decodeFailed},
        {"PNG file", png, ImageError::DecodeFailed, decodeFailed},
        {"empty file", {}, ImageError::DecodeFailed, decodeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_VREL_ERROR(decode(c.file), ImageError, c.code, c.message);
        EXPECT_VREL_ERROR(readInfo(c.file), ImageError, c.code, c.message);
    }
}

// A stream that fails like a broken disk once `good` bytes are read.
class FailingStream : public vrel::MemoryReadStream {
public:
    FailingStream(const Bytes& bytes, uint32_t good)
        : MemoryReadStream(bytes.data(), static_cast<uint32_t>(bytes.size())), good_(good) {}
    uint32_t read(void* buffer, uint32_t count) override {
        // A read starting at or past the limit throws, so with good = 0 the very first one fails
        // and no bytes are delivered.
        if (tell() >= good_) throw StreamError(StreamError::ReadFailed, "/pictures/broken.jpg");
        // Shortens the read that would cross the limit: with good = 100, a request for 8192 bytes
        // delivers 100 and the next one throws. The subtraction cannot wrap, because the line
        // above has already dealt with positions at or past the limit.
        return MemoryReadStream::read(buffer, std::min(count, good_ - tell()));
    }

private:
    uint32_t good_;
};

TEST(JpegLoader, StreamFailureInsideLibjpegPassesOnUnchanged) {
    const Bytes file = fixture("baseline_420_37x23.jpg");
    for (uint32_t good : {0u, 100u, 400u}) {
        FailingStream stream(file, good);
        vrel::ImageLoaderJPEG loader;
        loader.stream = &stream;
        Image image;
        // Caught by hand because the file name is compared as well. An exception of another type
        // is not caught here and fails the test, so a failure turned into an ImageError on its way
        // through the library would be noticed.
        try {
            loader.decode(image);
            ADD_FAILURE() << "decoded";
        } catch (const StreamError& error) {
            EXPECT_EQ(error.code, StreamError::ReadFailed);
            EXPECT_EQ(error.fileName, "/pictures/broken.jpg");
        }
    }
}

TEST(JpegLoader, WithoutStreamFailsAsInvalidStream) {
    vrel::ImageLoaderJPEG loader;
    Image image;
    EXPECT_VREL_ERROR(loader.decode(image), StreamError, StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream, "無効なストリームを使用しました。。");
}

// Damaged files: every truncation and every single-bit flip either decodes or
// ends in an Error. A file cut short may decode: libjpeg fills in the rest.
TEST(JpegLoader, DamagedFilesFailCleanly) {
    const std::vector<Bytes> originals{fixture("baseline_420_37x23.jpg"), fixture("progressive_37x23.jpg"),
                                       withRestartMarkers(20, 17)};
    auto attempt = [](const Bytes& file) {
        // The decoded picture is thrown away, since either outcome is accepted. Only vrel::Error
        // is swallowed: another kind of exception leaves the lambda and fails the test, and a
        // crash ends the run.
        try {
            decode(file);
        } catch (const vrel::Error&) {
        }
    };
    for (const Bytes& original : originals) {
        testsupport::forEachDamagedCopy(original, attempt);
    }
}

}  // namespace

namespace {

// A few header bytes may claim 65500x65500. Measuring reads the header only.
// Decoding the whole picture is refused before anything is allocated; at 1/8
// a file of several scans would still hold every coefficient of the whole
// picture, which the library's memory limit refuses.
TEST(JpegLoader, EnormousClaimedSizeIsRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        const char* fixture;
        // The second byte of the frame header's marker: 0xC0 for a baseline file, 0xC2 for a
        // progressive one. It is used to find the header and to pick out the progressive case
        // below.
        uint8_t frameMarker;
    };
    const Case cases[] = {
        {"baseline", "baseline_420_37x23.jpg", 0xC0},
        {"progressive", "progressive_37x23.jpg", 0xC2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = fixture(c.fixture);
        const Bytes sofMarker{0xFF, c.frameMarker};
        auto frame = std::search(file.begin(), file.end(), sofMarker.begin(), sofMarker.end());
        ASSERT_NE(frame, file.end());
        // Frame header: marker, length (2), precision (1), height (2), width (2).
        const size_t at = static_cast<size_t>(frame - file.begin()) + 5;
        // Both sides become 0xFFDC, which is 255 * 256 + 220 = 65500. The search result plus 5
        // skips marker, length and precision, so these four bytes are height and then width.
        file[at] = 0xFF, file[at + 1] = 0xDC, file[at + 2] = 0xFF, file[at + 3] = 0xDC;
        const char* const message = "イメージの大きさが正しくありません(65500x65500)";
        EXPECT_VREL_ERROR(decode(file), ImageError, ImageError::InvalidSize, message);
        EXPECT_EQ(readInfo(file).width, 65500);
        // Asking for only 100x100 allows the 1/8 scale, about 8188 pixels a side. The refusal then
        // has a different code, TooLarge instead of InvalidSize, which shows that it comes from
        // the memory limit and not from the size check.
        if (c.frameMarker == 0xC2) {
            vrel::ImageLoaderJPEG loader;
            loader.request.sufficientSize = {100, 100};
            EXPECT_VREL_ERROR(testsupport::decodeWith(loader, file), ImageError, ImageError::TooLarge,
                              "イメージが大きすぎるため展開できません。");
        }
    }
}

// The pixel limit is the decoded picture's: a baseline panorama beyond it
// decodes at 1/8, where it is well within.
TEST(JpegLoader, PanoramaBeyondThePixelLimitDecodesReduced) {
    // Red grows from left to right and green from top to bottom while blue stays at 128, so a
    // pixel's colour tells where in the picture it came from.
    const Bytes file = testsupport::jpegBytes(30000, 10000, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 255 / 30000), static_cast<uint8_t>(y * 255 / 10000), 128};
    });
    // Guards the test's premise: if the limit were raised to 300 million pixels or more, the full
    // decode at the end would no longer be refused.
    ASSERT_GT(int64_t{30000} * 10000, vrel::ImageLoaderJPEG::maxPixels);
    vrel::ImageLoaderJPEG loader;
    // At 1/8 the picture is 3750x1250, which still covers 3508x1169 on both sides, so the smallest
    // scale is enough.
    loader.request.sufficientSize = {3508, 1169};
    const auto image = testsupport::decodeWith(loader, file);
    EXPECT_EQ(image->width(), 3750);
    EXPECT_EQ(image->height(), 1250);
    EXPECT_EQ(image->pictureWidth(), 30000);
    EXPECT_EQ(image->pictureHeight(), 10000);
    // The bottom-right block is the gradients' far end.
    const uint8_t* corner = image->row(1249) + 3 * 3749;
    // Rows hold blue, green, red, so index 2 is red. The source reaches 29999 * 255 / 30000 = 254
    // at the right edge, and the tolerance of 3 leaves room for compression and averaging.
    EXPECT_NEAR(corner[2], 255, 3);
    EXPECT_NEAR(corner[1], 255, 3);
    EXPECT_NEAR(corner[0], 128, 3);
    EXPECT_VREL_ERROR(decode(file), ImageError, ImageError::InvalidSize,
                      "イメージの大きさが正しくありません(30000x10000)");
}

// Hostile progressive files repeat a scan over and over; the library would
// redo its work for each one.
TEST(JpegLoader, EndlessScansAreRefused) {
    const Bytes file = fixture("progressive_37x23.jpg");
    const Bytes sos{0xFF, 0xDA};
    // Finds the last start-of-scan marker. The bytes from there to the end marker are a complete
    // scan, header and data, that can be repeated as it stands.
    auto lastScan = std::find_end(file.begin(), file.end(), sos.begin(), sos.end());
    ASSERT_NE(lastScan, file.end());
    const Bytes scan(lastScan, file.end() - 2);  // without the end marker
    Bytes hostile(file.begin(), lastScan);
    // The prefix stops before the last scan, so the file holds 600 copies of it in total, not 600
    // more. The end marker is put back afterwards, so the file is complete and the number of scans
    // is the reason for refusing it.
    for (int i = 0; i < 600; ++i) hostile.insert(hostile.end(), scan.begin(), scan.end());
    hostile.insert(hostile.end(), {0xFF, 0xD9});
    EXPECT_VREL_ERROR(decode(hostile), ImageError, ImageError::DecodeFailed, decodeFailed);

    // A few repeats stay within what real files do.
    Bytes repeated(file.begin(), lastScan);
    for (int i = 0; i < 3; ++i) repeated.insert(repeated.end(), scan.begin(), scan.end());
    repeated.insert(repeated.end(), {0xFF, 0xD9});
    EXPECT_EQ(decode(repeated)->width(), 37);
}

}  // namespace

namespace {

TEST(JpegLoader, DecodesReducedWhenTheCallerNeedsFewerPixels) {
    const Bytes file = withRestartMarkers(400, 300);
    struct Case {
        // The smallest of the scales 1, 1/2, 1/4 and 1/8 is taken that still covers both sides.
        // 100x100 gives 200x150, because 100x75 would be too low. Sizes round up, so 300 / 8 gives
        // 38. A side of 0 asks for nothing, but 0x0 means the whole picture.
        vrel::PixelSize sufficient;
        int32_t width, height;
    };
    // clang-format off
    const Case cases[] = {
        {{0, 0}, 400, 300},    {{1000, 1000}, 400, 300}, {{300, 300}, 400, 300}, {{150, 150}, 200, 150},
        {{100, 100}, 200, 150}, {{75, 75}, 100, 75},      {{50, 50}, 100, 75},   {{1, 1}, 50, 38},
        // Each side by its own need.
        {{50, 300}, 400, 300},  {{399, 1}, 400, 300},     {{100, 38}, 100, 75},  {{10, 0}, 50, 38},
    };
    // clang-format on
    const auto full = decode(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sufficient.width) + "x" + std::to_string(c.sufficient.height));
        vrel::ImageLoaderJPEG loader;
        loader.request.sufficientSize = c.sufficient;
        const auto image = testsupport::decodeWith(loader, file);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(image->pictureWidth(), 400) << "the whole picture's size";
        EXPECT_EQ(image->pictureHeight(), 300);
        // Measuring pays no heed to the request: the loader that has just decoded at 50x38 still
        // reports a width of 400.
        EXPECT_EQ(testsupport::readInfoWith(loader, file).width, 400);
        // A reduced pixel is the average of the block it stands for.
        const int factor = 400 / c.width;
        // Compares the blue channel of the top-left pixel. At 50 pixels wide the factor is 8, so
        // 64 pixels of the full picture are averaged. The margin is wide because scaling inside
        // the decoder is not a plain mean of finished pixels.
        int sum = 0;
        for (int y = 0; y < factor; ++y)
            for (int x = 0; x < factor; ++x) sum += full->row(y)[x * 3];
        EXPECT_NEAR(image->row(0)[0], sum / (factor * factor), 24);
    }
}

}  // namespace

namespace {

const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};

// 32x16 stored: red, green above; blue, white below.
Bytes quadrants() {
    return testsupport::jpegBytes(
        32, 16, [](int x, int y) { return y < 8 ? (x < 16 ? red : green) : (x < 16 ? blue : white); });
}

// Turns the stored blue, green, red into Rgb and pushes each channel to 0 or 255, so lossy colours
// can be compared exactly. The stored bytes 4, 250, 9 become {0, 255, 0}, which is green.
Rgb near(const Image& image, int32_t x, int32_t y) {
    const uint8_t* bgr = image.row(y) + 3 * x;
    auto level = [](uint8_t value) { return static_cast<uint8_t>(value < 128 ? 0 : 255); };
    return Rgb{level(bgr[2]), level(bgr[1]), level(bgr[0])};
}

struct OrientationCase {
    uint16_t value;
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants each name once.
    const char* name;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
};

class JpegOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientation, PhotosComeOutTheWayTheyWereTaken) {
    const OrientationCase& c = GetParam();
    // Values 5 to 8 include a quarter turn or a flip over a diagonal and so swap the sides: 32x16
    // as stored comes out as 16x32.
    const bool sideways = c.value >= 5;
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Bytes file = withSegments(quadrants(), {exifSegment(c.value, bigEndian)});
        const vrel::ImageInfo info = readInfo(file);
        EXPECT_EQ(info.width, sideways ? 16 : 32);
        EXPECT_EQ(info.height, sideways ? 32 : 16);
        const auto image = decode(file);
        ASSERT_EQ(image->width(), info.width);
        ASSERT_EQ(image->height(), info.height);
        // Mirrors the 2 used at the left and top: for a width of 32 this is 29, two pixels in from
        // the last column. That keeps the samples well away from the borders between colours,
        // where compression blurs them.
        const int32_t right = image->width() - 3;
        const int32_t bottom = image->height() - 3;
        EXPECT_EQ(near(*image, 2, 2), c.topLeft);
        EXPECT_EQ(near(*image, right, 2), c.topRight);
        EXPECT_EQ(near(*image, 2, bottom), c.bottomLeft);
        EXPECT_EQ(near(*image, right, bottom), c.bottomRight);

        // Reduced, the request and the whole size count upright too.
        vrel::ImageLoaderJPEG loader;
        // The size is given as the picture is seen, not as it is stored. The stored 32x16 fits the
        // request exactly at 1/4, as 8x4, or as 4x8 when turned. If the sides were not swapped for
        // the stored picture, the scale would be chosen wrongly.
        loader.request.sufficientSize = {sideways ? 4 : 8, sideways ? 8 : 4};
        const auto reduced = testsupport::decodeWith(loader, file);
        EXPECT_EQ(reduced->width(), sideways ? 4 : 8);
        EXPECT_EQ(reduced->pictureWidth(), info.width);
        EXPECT_EQ(reduced->pictureHeight(), info.height);
        EXPECT_EQ(near(*reduced, 0, 0), c.topLeft);
        EXPECT_EQ(near(*reduced, reduced->width() - 1, reduced->height() - 1), c.bottomRight);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EightValues, JpegOrientation,
    testing::Values(OrientationCase{1, "upright", red, green, blue, white},
                    OrientationCase{2, "mirrored", green, red, white, blue},
                    OrientationCase{3, "half_turn", white, blue, green, red},
                    OrientationCase{4, "mirrored_top_to_bottom", blue, white, red, green},
                    OrientationCase{5, "transposed", red, blue, green, white},
                    OrientationCase{6, "quarter_clockwise", blue, red, white, green},
                    OrientationCase{7, "transversed", white, green, blue, red},
                    OrientationCase{8, "quarter_anticlockwise", green, white, red, blue}),
    [](const testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });
// clang-format on

// Only the first EXIF block counts; XMP and other APP1 segments are skipped,
// and a block that cannot be read leaves the photo as stored.
TEST(JpegLoader, OrientationFromTheFirstReadableExifBlockOnly) {
    const Bytes xmpText{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', 0};
    // 0xFF 0xE1 is APP1, the marker that EXIF uses too, so only the text at the start tells the
    // two apart. The length counts its own two bytes: 16 + 2 = 18.
    Bytes xmp{0xFF, 0xE1, 0, static_cast<uint8_t>(xmpText.size() + 2)};
    xmp.insert(xmp.end(), xmpText.begin(), xmpText.end());
    Bytes truncated = exifSegment(6, true);
    truncated.resize(20);
    // Sets the length to the 20 bytes that remain less the 2 of the marker. The segment stays well
    // formed as JPEG, so only the EXIF data inside it is cut short and the picture behind it is
    // still found.
    truncated[3] = 18;
    Bytes outOfRange = exifSegment(9, true);
    Bytes garbage = exifSegment(6, true);
    // Keeps the first 10 bytes: marker, length and the six-byte Exif signature. The block is
    // therefore still recognised as EXIF, and reading fails in what follows.
    std::fill(garbage.begin() + 10, garbage.end(), 0xEE);
    struct Case {
        const char* name;
        std::initializer_list<Bytes> segments;
        // Expected width of the result: 16 if a sideways orientation was applied, 32 if the
        // picture was left as stored or marked upright.
        int32_t width;
    };
    const Case cases[] = {
        {"XMP before EXIF", {xmp, exifSegment(6, true)}, 16},
        {"two EXIF blocks: the first counts", {exifSegment(1, true), exifSegment(6, true)}, 32},
        {"cut-off block", {truncated}, 32},
        {"value 9", {outOfRange}, 32},
        {"damaged directory", {garbage}, 32},
        {"an empty APP1 segment", {Bytes{0xFF, 0xE1, 0, 2}, exifSegment(8, false)}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = withSegments(quadrants(), c.segments);
        EXPECT_EQ(readInfo(file).width, c.width);
        EXPECT_EQ(decode(file)->width(), c.width);
    }
}

}  // namespace

namespace {

bool samePixels(const Image& a, const Image& b) {
    // The sizes have to be compared first. Otherwise the loop could run past the rows or the row
    // length of a smaller second picture.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int32_t y = 0; y < a.height(); ++y) {
        if (!std::equal(a.row(y), a.row(y) + 3 * a.width(), b.row(y))) return false;
    }
    return true;
}

// Asked for a quarter turn, the decoder gives what turning the upright
// picture afterwards would: turned in its pixels where its own orientation
// swaps its sides (bands of rows, odd sizes and reduced pictures included),
// otherwise as it stands and marked to be turned on the page.
TEST(JpegLoader, TurningAsItPlacesEqualsTurningAfterwards) {
    // The three channels change differently along x and y, so a mirrored or wrongly turned result
    // cannot match by chance. x * 2 reaches 200 and y * 3 reaches 198, both within a byte.
    const Bytes stored = testsupport::jpegBytes(101, 67, [](int x, int y) {
        return Rgb{uint8_t(x * 2), uint8_t(y * 3), uint8_t((x * y) & 0xFF)};
    });
    for (uint16_t value = 1; value <= 8; ++value) {
        // The empty size decodes the whole picture. 20x20 gives half size, 51x34, since a quarter
        // would be 26x17 and too low. The request is square, so it means the same whether or not
        // the sides are swapped.
        for (const vrel::PixelSize sufficient : {vrel::PixelSize{}, vrel::PixelSize{20, 20}}) {
            SCOPED_TRACE("orientation " + std::to_string(value) + ", sufficient " + std::to_string(sufficient.width));
            const Bytes file = withSegments(stored, {exifSegment(value)});
            vrel::ImageLoaderJPEG upright;
            upright.request.sufficientSize = sufficient;
            const auto standing = testsupport::decodeWith(upright, file);
            Image expected;
            vrel::rotateClockwise(expected, *standing);
            vrel::ImageLoaderJPEG turning;
            turning.request.sufficientSize = sufficient;
            turning.request.quarterTurn = true;
            auto turned = testsupport::decodeWith(turning, file);
            const bool ownTurnSwaps = value >= 5;
            EXPECT_EQ(turned->turnedOnPage, !ownTurnSwaps);
            // A picture marked for turning on the page still has its pixels upright. Turning it
            // here and swapping it in brings both outcomes to the same form, so the checks below
            // serve for either.
            if (turned->turnedOnPage) {
                Image onPage;
                vrel::rotateClockwise(onPage, *turned);
                turned->swap(onPage);
            }
            EXPECT_TRUE(samePixels(*turned, expected));
            EXPECT_EQ(turned->pictureWidth(), expected.pictureWidth());
            EXPECT_EQ(turned->pictureHeight(), expected.pictureHeight());
        }
    }
}

}  // namespace

namespace {

using vrel::ColourSpace;

// An APP2 segment with piece `sequence` (from 1) of `count` of an ICC profile.
Bytes iccSegment(const Bytes& piece, int sequence, int count) {
    // The length field counts itself (2), the identifier with its closing zero (12), the two
    // numbering bytes and the piece, but not the marker. A piece of 100 bytes gives 116.
    const size_t length = 2 + 14 + piece.size();
    // clang-format off
    Bytes segment{0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                  'I',  'C',  'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                  static_cast<uint8_t>(sequence), static_cast<uint8_t>(count)};
    // clang-format on
    segment.insert(segment.end(), piece.begin(), piece.end());
    return segment;
}

// The profile split into `count` pieces of nearly equal length, in order.
std::vector<Bytes> iccSegments(const Bytes& profile, int count) {
    std::vector<Bytes> segments;
    // Rounds up so that `count` pieces are enough for the whole profile: 10 bytes in 3 pieces
    // gives a length of 4 and pieces of 4, 4 and 2.
    const size_t length = (profile.size() + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        // Both ends are held to the profile's size. Rounding up can use the bytes before the last
        // piece, as with 4 bytes in 3 pieces (2, 2, 0), and without the limit the start would lie
        // past the end.
        const size_t from = std::min(profile.size(), i * length), to = std::min(profile.size(), from + length);
        segments.push_back(iccSegment(Bytes(profile.begin() + from, profile.begin() + to), i + 1, count));
    }
    return segments;
}

// The file with `segments`, in the given order, after its start-of-image marker.
Bytes withSegmentList(const Bytes& file, const std::vector<Bytes>& segments) {
    Bytes out(file.begin(), file.begin() + 2);
    for (const Bytes& segment : segments) out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

// 16 pixels are two whole 8x8 blocks, or one where chroma is stored at half size, so neighbouring
// colours are not compressed together.
constexpr int block = 16;

// A row of 16 x 16 blocks, one for each colour.
Bytes blocksJpeg(const std::vector<Rgb>& colours) {
    return testsupport::jpegBytes(block * static_cast<int>(colours.size()), block,
                                  [&](int x, int) { return colours[x / block]; }, {.quality = 100});
}

// The colour at the centre of each block.
std::vector<Rgb> blockColours(const Image& image) {
    std::vector<Rgb> colours;
    // Samples x = 8, 24, 40 and so on, at row 8: one pixel from the middle of each colour, in the
    // order they were given.
    for (int32_t x = block / 2; x < image.width(); x += block)
        colours.push_back(testsupport::colourAt(image, x, block / 2));
    return colours;
}

// An APP2 segment that is not an ICC profile, though it has the same marker. Its length of 8 is
// the field itself plus the six bytes after it.
const Bytes flashPixSegment{0xFF, 0xE2, 0, 8, 'F', 'P', 'X', 'R', 0, 0};

struct DescribedCase {
    const char* name;
    Bytes profile;
    // Its size also sets how many pieces the profile is split into: {3, 1, 2} cuts it in three and
    // writes the third piece first.
    std::vector<int> order;     // of the profile's pieces, each numbered from 1
    std::vector<Bytes> before;  // other segments before the pieces
};

TEST(JpegLoaderColour, DescribedColoursBecomeWhatLcmsMakesOfTheStoredNumbers) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const DescribedCase cases[] = {
        {"Adobe RGB-like", adobe, {1}, {}},
        {"ProPhoto-like", testsupport::rgbProfile(testsupport::proPhotoLike), {1}, {}},
        {"Display P3-like", testsupport::rgbProfile(testsupport::displayP3Like), {1}, {}},
        {"over two segments", adobe, {1, 2}, {}},
        {"over three segments out of order", adobe, {3, 1, 2}, {}},
        {"after other APP2 and EXIF segments", adobe, {1, 2}, {flashPixSegment, testsupport::exifSegment(1)}},
    };
    vrel::ColourConverter converter;
    for (const DescribedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgb> stored = testsupport::storedIn(c.profile, testsupport::srgbPatches());
        const std::vector<Bytes> pieces = iccSegments(c.profile, static_cast<int>(c.order.size()));
        std::vector<Bytes> segments = c.before;
        for (const int piece : c.order) segments.push_back(pieces[piece - 1]);
        const auto image = decode(withSegmentList(blocksJpeg(stored), segments));
        // The profile must come back byte for byte, joined by piece number and not by the order in
        // the file.
        ASSERT_EQ(image->colourSpace, ColourSpace::iccProfile(c.profile));
        // Has to be taken before convertToSrgb, which changes the picture in place. The expected
        // colours are worked out from these decoded numbers, not from `stored`, so JPEG loss is
        // not counted as a conversion error.
        const std::vector<Rgb> decoded = blockColours(*image);
        converter.convertToSrgb(*image);
        testsupport::expectColoursNear(blockColours(*image), testsupport::truthFrom(c.profile, decoded), 1.0);
    }
}

TEST(JpegLoaderColour, AProfileThatSwapsRedAndGreenPrintsGreenAsRed) {
    const Bytes swapping = testsupport::rgbProfile(testsupport::swappedRedGreen);
    // The expected red is written out here and not derived from the decoded pixels, so the
    // tolerance of 2.0 has to absorb the JPEG loss as well.
    const auto image = decode(withSegmentList(blocksJpeg({{0, 255, 0}}), iccSegments(swapping, 1)));
    vrel::ColourConverter().convertToSrgb(*image);
    testsupport::expectColoursNear(blockColours(*image), {{255, 0, 0}}, 2.0);
}

TEST(JpegLoaderColour, WithoutAProfileThePixelsStayAsDecoded) {
    const Bytes plain = blocksJpeg(testsupport::srgbPatches());
    const auto expected = decode(plain);
    vrel::ColourConverter converter;
    // The second file has an APP2 segment without a profile. It must behave just like the file
    // with none, and not like one whose profile was ignored.
    for (const Bytes& file : {plain, withSegmentList(plain, {flashPixSegment})}) {
        const auto image = decode(file);
        EXPECT_EQ(image->colourSpace, ColourSpace{});
        converter.convertToSrgb(*image);
        EXPECT_EQ(blockColours(*image), blockColours(*expected));
    }
}

TEST(JpegLoaderColour, AProfileThatCannotBeUsedIsIgnoredAndThePicturePrintsAsDecoded) {
    const Bytes adobe = testsupport::rgbProfile(testsupport::adobeRgbLike);
    const std::vector<Bytes> halves = iccSegments(adobe, 2);
    // Pieces of 65519 bytes, the most a segment holds, past the largest profile read.
    std::vector<Bytes> tooLarge;
    // Enough full pieces to pass the limit by at least one byte: a limit of three pieces and a bit
    // gives 3 + 1 = 4. 65519 is the largest segment length, 65535, less the 16 bytes of length,
    // identifier and numbering.
    const int largeCount = static_cast<int>(vrel::maxProfileBytes / 65519 + 1);
    for (int i = 1; i <= largeCount; ++i) tooLarge.push_back(iccSegment(Bytes(65519, 9), i, largeCount));
    std::vector<Bytes> tooMany;
    // One segment more than the count byte can announce. The number is stored in a byte too, so
    // the 256th segment carries 0.
    for (int i = 1; i <= 256; ++i) tooMany.push_back(iccSegment(Bytes(4, 1), i, 255));
    // clang-format off
    const struct {
        const char* name;
        std::vector<Bytes> segments;
    } cases[] = {
        {"the second of two pieces missing", {halves[0]}},
        {"the first piece twice", {halves[0], halves[0], halves[1]}},
        {"a piece numbered 0", {iccSegment(adobe, 0, 1)}},
        {"a piece numbered past the count", {iccSegment(adobe, 2, 1)}},
        {"pieces that disagree on the count", {iccSegment(Bytes(adobe.begin(), adobe.begin() + 300), 1, 2),
                                               iccSegment(Bytes(adobe.begin() + 300, adobe.end()), 2, 3)}},
        {"a count of 0", {iccSegment(adobe, 1, 0)}},
        {"a piece of no bytes", {iccSegment({}, 1, 1)}},
        {"larger than any profile that is read", tooLarge},
        {"more pieces than a profile has", tooMany},
        {"half a profile", {iccSegment(Bytes(adobe.begin(), adobe.begin() + adobe.size() / 2), 1, 1)}},
        {"a grey profile", iccSegments(testsupport::greyProfile(), 1)},
        {"a CMYK profile", iccSegments(testsupport::cmykProfile(), 2)},
    };
    // clang-format on
    const Bytes plain = blocksJpeg(testsupport::srgbPatches());
    const std::vector<Rgb> expected = blockColours(*decode(plain));
    vrel::ColourConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(withSegmentList(plain, c.segments));
        converter.convertToSrgb(*image);
        EXPECT_EQ(image->colourSpace, ColourSpace::ignored());
        // No tolerance: conversion must leave the pixels of a picture with an ignored profile
        // exactly as they were decoded from the plain file.
        EXPECT_EQ(blockColours(*image), expected);
    }
}

TEST(JpegLoaderColour, MeasuringReadsNoProfile) {
    const Bytes plain = blocksJpeg({{1, 2, 3}});
    std::vector<Bytes> tooLarge;
    // 70 pieces of 65519 bytes come to 4586330 bytes of profile, numbered correctly. The size must
    // still be reported, whatever the decoder would make of such a profile.
    for (int i = 1; i <= 70; ++i) tooLarge.push_back(iccSegment(Bytes(65519, 9), i, 70));
    const vrel::ImageInfo info = readInfo(withSegmentList(plain, tooLarge));
    EXPECT_EQ(info.width, block);
    EXPECT_EQ(info.height, block);
}

TEST(JpegLoaderColour, DamagedFilesWithAProfileFailCleanly) {
    // Damaged copies are made from the whole file, so a picture of 9x7 keeps their number down and
    // puts more of the damage into the profile's segments. x * 20 and y * 30 stay within a byte,
    // at most 160 and 180.
    const Bytes picture = testsupport::jpegBytes(9, 7, [](int x, int y) {
        return Rgb{uint8_t(x * 20), uint8_t(y * 30), 90};
    });
    const Bytes file = withSegmentList(picture, iccSegments(testsupport::rgbProfile(testsupport::adobeRgbLike), 2));
    testsupport::forEachDamagedCopy(file, [](const Bytes& damaged) {
        // As with the files without a profile, a picture or a vrel::Error will do. Here the damage
        // also reaches piece numbers, counts, segment lengths and the profile's own bytes.
        try {
            decode(damaged);
        } catch (const vrel::Error&) {
        }
    });
}

}  // namespace
