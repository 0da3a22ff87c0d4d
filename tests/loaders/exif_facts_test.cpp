#include "loaders/exif_facts.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Photos made by avifenc and heif-enc (tests/data/exif/make_taken.sh) whose
// Exif item says who took them and when; the boxes are patched where the
// tools put them.
struct ContainerFile {
    const char* name;
    uint32_t metaSizeAt;    // the meta box's 32-bit size
    uint32_t ilocSizeAt;    // the iloc box's
    uint32_t exifOffsetAt;  // where iloc places the Exif item
    uint32_t exifLengthAt;  // its one extent's length, the last field of iloc
    uint32_t exifCountAt;   // its number of extents
    uint32_t exifLength;    // as made
    // iloc's offsets from the start of the file, of everything after iloc
    std::vector<uint32_t> placesAt;
};

const ContainerFile containerFiles[] = {
    {"taken.avif", 0x20, 0x62, 0x86, 0x8A, 0x84, 0x6F, {0x78, 0x86}},
    {"taken.heic", 0x18, 0x63, 0xA1, 0xAB, 0xA5, 0x6F, {0x79, 0xA1}},
};

uint32_t get32(const Bytes& bytes, uint32_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void put32(Bytes& bytes, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The part of the Exif item, as made, that one extent holds.
struct Extent {
    uint32_t from;
    uint32_t length;
};

// The file with its Exif item in the given extents, the boxes and the
// places after iloc moved to make room.
Bytes withExifExtents(const Bytes& made, const ContainerFile& file, const std::vector<Extent>& extents) {
    Bytes out = made;
    const auto grown = static_cast<uint32_t>(8 * (extents.size() - 1));
    for (uint32_t at : {file.metaSizeAt, file.ilocSizeAt}) put32(out, at, get32(out, at) + grown);
    for (uint32_t at : file.placesAt) put32(out, at, get32(out, at) + grown);
    const uint32_t start = get32(out, file.exifLengthAt - 4);
    Bytes fields(8 * extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
        put32(fields, static_cast<uint32_t>(8 * i), start + extents[i].from);
        put32(fields, static_cast<uint32_t>(8 * i + 4), extents[i].length);
    }
    out.erase(out.begin() + file.exifLengthAt - 4, out.begin() + file.exifLengthAt + 4);
    out.insert(out.begin() + file.exifLengthAt - 4, fields.begin(), fields.end());
    out[file.exifCountAt] = static_cast<uint8_t>(extents.size() >> 8);
    out[file.exifCountAt + 1] = static_cast<uint8_t>(extents.size());
    return out;
}

// Reads the facts in a child whose data may not grow past 256 MiB: what the
// boxes claim must be refused before it is allocated, not survived.
bool emptyFactsWithinLimit(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's shadow memory would count as data.
        const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
        setrlimit(RLIMIT_DATA, &limit);
#endif
        _exit(readExifFacts(path) == ExifFacts() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ExifFacts, HeifAndAvifMetadataIsBoundedBeforeItIsRead) {
    TempDir dir;
    for (const ContainerFile& file : containerFiles) {
        SCOPED_TRACE(file.name);
        const Bytes made = testsupport::readFile(std::string(VELLOQUIN_TEST_DATA "/exif/") + file.name);
        ASSERT_EQ(get32(made, file.exifLengthAt), file.exifLength);
        const ExifFacts facts = readExifFacts(dir.write(file.name, made));
        EXPECT_EQ(facts.camera, "Canon EOS R5");
        EXPECT_EQ(facts.taken, (CaptureTime{2024, 5, 2, 10, 0, 42}));
        // Extents as the hostile copies below are made, without their lies.
        const Bytes split = withExifExtents(made, file, {{0, 0x30}, {0x30, file.exifLength - 0x30}});
        EXPECT_EQ(readExifFacts(dir.write(std::string("split.") + file.name, split)).camera, "Canon EOS R5");

        struct Hostile {
            const char* name;
            Bytes bytes;
        };
        std::vector<Hostile> hostile;
        Bytes claims = made;
        put32(claims, file.exifLengthAt, 1u << 30);
        hostile.push_back({"Exif item claims 1 GiB", claims});
        // The same Exif, moved to the end and padded past what any camera writes.
        Bytes large = made;
        const uint32_t exifAt = get32(made, file.exifOffsetAt);
        large.insert(large.end(), made.begin() + exifAt, made.begin() + exifAt + file.exifLength);
        large.resize(made.size() + (1u << 20) + 1, 0);
        put32(large, file.exifOffsetAt, static_cast<uint32_t>(made.size()));
        put32(large, file.exifLengthAt, (1u << 20) + 1);
        hostile.push_back({"Exif item of 1 MiB and a byte", large});
        hostile.push_back({"Exif item in three extents that claim 1 GiB each",
                           withExifExtents(made, file, {{0, 1u << 30}, {0, 1u << 30}, {0, 1u << 30}})});
        Bytes meta = made;
        put32(meta, file.metaSizeAt, 1u << 30);
        hostile.push_back({"meta box claims 1 GiB", meta});
        for (const Hostile& copy : hostile)
            EXPECT_TRUE(emptyFactsWithinLimit(dir.write(std::string("hostile.") + file.name, copy.bytes))) << copy.name;
    }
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
