#include "loaders/exif_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/exif_bytes.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"

namespace vrel {
namespace {

using testsupport::Bytes;
using testsupport::exifBlock;
using testsupport::exifRational;
using testsupport::exifShort;
using testsupport::exifText;
using testsupport::TempDir;

std::vector<testsupport::ExifEntryBytes> cameraEntries() {
    return {exifText(0x010F, "Canon"), exifText(0x0110, "Canon EOS R5")};
}

std::vector<testsupport::ExifEntryBytes> shotEntries() {
    return {exifRational(0x829A, 1, 250), exifRational(0x829D, 28, 10),
            exifShort(0x8827, 200),       exifText(0x9003, "2024:05:02 10:00:42"),
            exifRational(0x920A, 35, 1),  exifText(0xA434, "RF24-105mm F4 L IS USM")};
}

ExifFacts everyFact() {
    ExifFacts facts;
    facts.taken = CaptureTime{2024, 5, 2, 10, 0, 42};
    facts.camera = "Canon EOS R5";
    facts.lens = "RF24-105mm F4 L IS USM";
    facts.exposure = Rational{1, 250};
    facts.aperture = Rational{28, 10};
    facts.iso = 200;
    facts.focal = Rational{35, 1};
    return facts;
}

Bytes smallJpeg() {
    return testsupport::jpegBytes(8, 8, [](int, int) { return testsupport::Rgb{10, 200, 30}; });
}

void append32(Bytes& bytes, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

// A PNG's signature, IHDR, eXIf and IEND: no picture is needed to read the block.
Bytes pngWithExif(const Bytes& block) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        append32(png, static_cast<uint32_t>(data.size()), true);
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        append32(png, 0, true);  // the CRC is not ours to check here
    };
    chunk("IHDR", Bytes(13, 1));
    chunk("eXIf", block);
    chunk("IEND", {});
    return png;
}

// A WebP's RIFF with a VP8X chunk first and EXIF last, as writers place them;
// `framed` puts "Exif\0\0" before the block, as some writers do.
Bytes webpWithExif(const Bytes& block, bool framed) {
    Bytes data = framed ? Bytes{'E', 'x', 'i', 'f', 0, 0} : Bytes{};
    data.insert(data.end(), block.begin(), block.end());
    Bytes body = {'W', 'E', 'B', 'P'};
    auto chunk = [&](const char* type, const Bytes& content) {
        body.insert(body.end(), type, type + 4);
        append32(body, static_cast<uint32_t>(content.size()), false);
        body.insert(body.end(), content.begin(), content.end());
        if (content.size() % 2) body.push_back(0);
    };
    chunk("VP8X", Bytes(10, 0));
    chunk("VP8 ", Bytes(7, 0));
    chunk("EXIF", data);
    Bytes riff = {'R', 'I', 'F', 'F'};
    append32(riff, static_cast<uint32_t>(body.size()), false);
    riff.insert(riff.end(), body.begin(), body.end());
    return riff;
}

TEST(ExifFacts, EveryFieldFromEveryContainerWeReadOurselves) {
    TempDir dir;
    const Bytes block = exifBlock(cameraEntries(), shotEntries());
    struct Container {
        const char* name;
        Bytes bytes;
    };
    const Container containers[] = {
        {"photo.jpg", testsupport::withExifSegment(smallJpeg(), block)},
        // Named by its contents, not by its extension.
        {"photo.jpeg.png", testsupport::withExifSegment(smallJpeg(), block)},
        {"scan.tif", block},
        {"photo.png", pngWithExif(block)},
        {"photo.webp", webpWithExif(block, false)},
        {"framed.webp", webpWithExif(block, true)},
    };
    for (const Container& container : containers) {
        EXPECT_EQ(readExifFacts(dir.write(container.name, container.bytes)), everyFact()) << container.name;
    }
    EXPECT_EQ(exifFactsFromBlock(block.data(), block.size()), everyFact());
}

// A TIFF file's directories may follow its pixels, far past what a JPEG
// segment holds; each entry is found where the file says.
TEST(ExifFacts, TiffDirectoriesAnywhereInTheFile) {
    TempDir dir;
    const Bytes far = exifBlock(cameraEntries(), shotEntries(), 300000);
    EXPECT_EQ(readExifFacts(dir.write("far.tif", far)), everyFact());
    // A directory that claims more entries than the file holds, and values
    // past its end, cost what they touch.
    Bytes cut = far;
    cut.resize(far.size() - 30);
    const ExifFacts partial = readExifFacts(dir.write("cut.tif", cut));
    EXPECT_EQ(partial.camera, "Canon EOS R5");
    EXPECT_FALSE(partial.lens == everyFact().lens && partial.focal == everyFact().focal &&
                 partial.taken == everyFact().taken);
    for (size_t length = 0; length < far.size(); length += 997) {
        Bytes shorter(far.begin(), far.begin() + static_cast<std::ptrdiff_t>(length));
        readExifFacts(dir.write("short.tif", shorter));
    }
}

TEST(ExifFacts, FilesWithoutABlockHaveNoFacts) {
    TempDir dir;
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"plain.jpg", smallJpeg()}, {"a.gif", gif}, {"empty.jpg", {}}, {"short.png", {0x89, 'P'}}}) {
        EXPECT_EQ(readExifFacts(dir.write(name, bytes)), ExifFacts()) << name;
    }
    EXPECT_EQ(readExifFacts(dir.file("missing.jpg")), ExifFacts());
    EXPECT_EQ(readExifFacts(dir.path()), ExifFacts());
}

// Each damaged entry costs its own field; the others still read.
struct DamageCase {
    const char* name;
    testsupport::ExifEntryBytes entry;
    ExifFacts expected;
};

class ExifDamage : public testing::TestWithParam<DamageCase> {};

ExifFacts without(void (*drop)(ExifFacts&)) {
    ExifFacts facts = everyFact();
    drop(facts);
    return facts;
}

TEST_P(ExifDamage, CostsOnlyItsField) {
    std::vector<testsupport::ExifEntryBytes> shot = shotEntries();
    for (auto& entry : shot) {
        if (entry.tag == GetParam().entry.tag) entry = GetParam().entry;
    }
    const Bytes block = exifBlock(cameraEntries(), shot);
    EXPECT_EQ(exifFactsFromBlock(block.data(), block.size()), GetParam().expected);
}

testsupport::ExifEntryBytes lying(testsupport::ExifEntryBytes entry, uint32_t count) {
    entry.count = count;
    return entry;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifDamage,
    testing::Values(
        DamageCase{"date_count_lies", lying(exifText(0x9003, "2024:05:02 10:00:42"), 0x7FFFFFFF),
                   without([](ExifFacts& f) { f.taken.reset(); })},
        DamageCase{"exposure_count_lies", lying(exifRational(0x829A, 1, 250), 0x10000000),
                   without([](ExifFacts& f) { f.exposure.reset(); })},
        DamageCase{"lens_count_lies", lying(exifText(0xA434, "RF24-105mm F4 L IS USM"), 0xFFFFFFFF),
                   without([](ExifFacts& f) { f.lens.clear(); })},
        DamageCase{"date_not_a_date", exifText(0x9003, "yesterday at noon"),
                   without([](ExifFacts& f) { f.taken.reset(); })},
        DamageCase{"date_month_13", exifText(0x9003, "2024:13:02 10:00:42"),
                   without([](ExifFacts& f) { f.taken.reset(); })},
        DamageCase{"date_unknown", exifText(0x9003, "    :  :     :  :  "),
                   without([](ExifFacts& f) { f.taken.reset(); })},
        DamageCase{"aperture_divides_by_zero", exifRational(0x829D, 28, 0),
                   without([](ExifFacts& f) { f.aperture.reset(); })},
        DamageCase{"focal_as_text", exifText(0x920A, "35mm"), without([](ExifFacts& f) { f.focal.reset(); })},
        DamageCase{"iso_zero", exifShort(0x8827, 0), without([](ExifFacts& f) { f.iso.reset(); })},
        DamageCase{"lens_with_controls", exifText(0xA434, "RF\x1b[2J 24mm\n\tF4 \xff"),
                   [] {
                       ExifFacts f = everyFact();
                       f.lens = "RF [2J 24mm F4";
                       return f;
                   }()},
        // A right-to-left override or a line separator would turn or split the caption.
        DamageCase{"lens_with_line_marks", exifText(0xA434, "RF\xe2\x80\xae 24mm\xe2\x80\xa8" "F4\xe2\x81\xa6"),
                   [] {
                       ExifFacts f = everyFact();
                       f.lens = "RF 24mm F4";
                       return f;
                   }()}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExifFacts, HostileBlocksEndInFacts) {
    const Bytes block = exifBlock(cameraEntries(), shotEntries());
    // Cut at every length, and with every byte of the directory flipped.
    for (size_t length = 0; length <= block.size(); ++length) exifFactsFromBlock(block.data(), length);
    for (size_t at = 8; at < block.size(); ++at) {
        Bytes damaged = block;
        damaged[at] ^= 0xFF;
        exifFactsFromBlock(damaged.data(), damaged.size());
    }
    // An IFD that points to itself.
    Bytes loop = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(exifFactsFromBlock(loop.data(), loop.size()), ExifFacts());
    EXPECT_EQ(exifFactsFromBlock(nullptr, 10), ExifFacts());
}

TEST(ExifFacts, MakerRepeatedByTheModelIsShownOnce) {
    auto camera = [](const char* make, const char* model) {
        const Bytes block = exifBlock({exifText(0x010F, make), exifText(0x0110, model)}, {});
        return exifFactsFromBlock(block.data(), block.size()).camera;
    };
    EXPECT_EQ(camera("Canon", "Canon EOS R5"), "Canon EOS R5");
    EXPECT_EQ(camera("NIKON CORPORATION", "NIKON Z 6"), "NIKON CORPORATION NIKON Z 6");
    EXPECT_EQ(camera("FUJIFILM", "X-T4"), "FUJIFILM X-T4");
    EXPECT_EQ(camera("SONY  ", "  "), "SONY");
}

}  // namespace
}  // namespace vrel
