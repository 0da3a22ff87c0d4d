#include "loaders/jpeg_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/error_assert.h"
#include "support/loader_harness.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::Image;
using vrel::ImageError;
using vrel::StreamError;
using Bytes = std::vector<uint8_t>;

const char* const decodeFailed = "イメージの展開に失敗しました。";
const char* const unsupported = "非対応のイメージデータです。";

Bytes fixture(const std::string& name) { return testsupport::readFile(VELLOQUIN_TEST_DATA "/jpeg/" + name); }

std::unique_ptr<Image> decode(const Bytes& file) { return testsupport::decodeAs<vrel::ImageLoaderJPEG>(file); }

vrel::ImageInfo readInfo(const Bytes& file) { return testsupport::readInfoAs<vrel::ImageLoaderJPEG>(file); }

// A colour JPEG with restart markers after every MCU row, written by libjpeg's
// encoder (ImageMagick offers no restart interval).
Bytes withRestartMarkers(int width, int height) {
    std::vector<JSAMPLE> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<JSAMPLE>((i * 7 + i / 97 * 13) & 0xFF);
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    jpeg_mem_dest(&compress, &output, &outputSize);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    compress.restart_in_rows = 1;
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(compress.next_scanline) * width * 3;
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    Bytes file(output, output + outputSize);
    std::free(output);
    return file;
}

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
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference differenceFromStb(const Bytes& file) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> reference(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3),
        stbi_image_free);
    EXPECT_TRUE(reference) << stbi_failure_reason();
    if (!reference) return {255, 255};
    const auto image = decode(file);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), height);
    Difference difference;
    long total = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr = image->row(y) + 3 * x;
            const stbi_uc* rgb = reference.get() + 3 * (y * width + x);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(bgr[2 - c] - rgb[c]);
                difference.largest = std::max(difference.largest, d);
                total += d;
            }
        }
    }
    difference.mean = static_cast<double>(total) / (3.0 * width * height);
    return difference;
}

TEST(JpegLoader, MatchesStbImageWithinIdctDifferences) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"baseline 4:2:0, odd size", fixture("baseline_420_37x23.jpg")},
        {"baseline 4:4:4, odd size", fixture("baseline_444_37x23.jpg")},
        {"progressive", fixture("progressive_37x23.jpg")},
        {"3x2", fixture("colour_3x2.jpg")},
        {"restart markers", withRestartMarkers(45, 37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Difference difference = differenceFromStb(c.file);
        EXPECT_LE(difference.largest, 4);
        EXPECT_LE(difference.mean, 0.25);
    }
}

TEST(JpegLoader, RestartMarkerFixtureHasRestartMarkers) {
    const Bytes file = withRestartMarkers(45, 37);
    const Bytes marker{0xFF, 0xD0};
    EXPECT_NE(std::search(file.begin(), file.end(), marker.begin(), marker.end()), file.end());
}

// A comment segment longer than two pieces is skipped across refills.
TEST(JpegLoader, LongSegmentIsSkippedAcrossPieces) {
    const Bytes original = fixture("baseline_420_37x23.jpg");
    Bytes padded(original.begin(), original.begin() + 2);
    const size_t length = 20000;
    padded.insert(padded.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
    padded.insert(padded.end(), length - 2, 'c');
    padded.insert(padded.end(), original.begin() + 2, original.end());
    const auto expected = decode(original);
    const auto image = decode(padded);
    ASSERT_EQ(image->height(), expected->height());
    for (int32_t y = 0; y < image->height(); ++y)
        EXPECT_TRUE(std::equal(image->row(y), image->row(y) + 3 * image->width(), expected->row(y))) << "row " << y;
}

// Records how many bytes each read delivered.
class RecordingStream : public vrel::MemoryReadStream {
public:
    using MemoryReadStream::MemoryReadStream;
    uint32_t read(void* buffer, uint32_t count) override {
        delivered.push_back(MemoryReadStream::read(buffer, count));
        return delivered.back();
    }
    std::vector<uint32_t> delivered;
};

TEST(JpegLoader, FileOfExactlyOnePieceIsReadAtOnce) {
    const Bytes original = fixture("baseline_420_37x23.jpg");
    const size_t segment = 8192 - original.size();  // marker and length included
    Bytes file(original.begin(), original.begin() + 2);
    file.insert(file.end(), {0xFF, 0xFE, static_cast<uint8_t>((segment - 2) >> 8), static_cast<uint8_t>((segment - 2) & 0xFF)});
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
        if (tell() >= good_) throw StreamError(StreamError::ReadFailed, "/pictures/broken.jpg");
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
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream,
                      "無効なストリームを使用しました。。");
}

// Damaged files: every truncation and every single-bit flip either decodes or
// ends in an Error. A file cut short may decode: libjpeg fills in the rest.
TEST(JpegLoader, DamagedFilesFailCleanly) {
    const std::vector<Bytes> originals{fixture("baseline_420_37x23.jpg"), fixture("progressive_37x23.jpg"),
                                       withRestartMarkers(20, 17)};
    auto attempt = [](const Bytes& file) {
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

// A few header bytes may claim 65500x65500. Decoding refuses that before
// anything is allocated; measuring does too when the file has several scans,
// since starting such a file buffers every coefficient of the picture.
TEST(JpegLoader, EnormousClaimedSizeIsRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        const char* fixture;
        uint8_t frameMarker;
        bool measured;  // readInfo still reports the size
    };
    const Case cases[] = {
        {"baseline", "baseline_420_37x23.jpg", 0xC0, true},
        {"progressive", "progressive_37x23.jpg", 0xC2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = fixture(c.fixture);
        const Bytes sofMarker{0xFF, c.frameMarker};
        auto frame = std::search(file.begin(), file.end(), sofMarker.begin(), sofMarker.end());
        ASSERT_NE(frame, file.end());
        // Frame header: marker, length (2), precision (1), height (2), width (2).
        const size_t at = static_cast<size_t>(frame - file.begin()) + 5;
        file[at] = 0xFF, file[at + 1] = 0xDC, file[at + 2] = 0xFF, file[at + 3] = 0xDC;
        const char* const message = "イメージの大きさが正しくありません(65500x65500)";
        EXPECT_VREL_ERROR(decode(file), ImageError, ImageError::InvalidSize, message);
        if (c.measured)
            EXPECT_EQ(readInfo(file).width, 65500);
        else
            EXPECT_VREL_ERROR(readInfo(file), ImageError, ImageError::InvalidSize, message);
    }
}

}  // namespace

namespace {

// Hostile progressive files repeat a scan over and over; the library would
// redo its work for each one.
TEST(JpegLoader, EndlessScansAreRefused) {
    const Bytes file = fixture("progressive_37x23.jpg");
    const Bytes sos{0xFF, 0xDA};
    auto lastScan = std::find_end(file.begin(), file.end(), sos.begin(), sos.end());
    ASSERT_NE(lastScan, file.end());
    const Bytes scan(lastScan, file.end() - 2);  // without the end marker
    Bytes hostile(file.begin(), lastScan);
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
        int32_t sufficientSide;
        int32_t width, height;
    };
    const Case cases[] = {{0, 400, 300}, {1000, 400, 300}, {300, 400, 300}, {150, 200, 150},
                          {100, 200, 150}, {75, 100, 75},  {50, 100, 75},   {1, 50, 38}};
    const auto full = decode(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sufficientSide);
        vrel::ImageLoaderJPEG loader;
        loader.sufficientSide = c.sufficientSide;
        const auto image = testsupport::decodeWith(loader, file);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(testsupport::readInfoWith(loader, file).width, 400);  // the real size
        // A reduced pixel is the average of the block it stands for.
        const int factor = 400 / c.width;
        int sum = 0;
        for (int y = 0; y < factor; ++y)
            for (int x = 0; x < factor; ++x) sum += full->row(y)[x * 3];
        EXPECT_NEAR(image->row(0)[0], sum / (factor * factor), 24);
    }
}

}  // namespace
