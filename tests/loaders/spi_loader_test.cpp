/*
 * Exercises the loading of picture plug-ins (.spi shared objects) and the set that offers a file
 * to them in turn. A test writes the wanted answer as a Script or a HeaderBlock and turns it into
 * bytes, which the scripted test module plays back as picture info, header and pixels. lastBlock()
 * and callsOf() ask a module, through functions it exports, what it was handed and how often it
 * was called. Two outcomes recur: a module that declines passes the file on to the next, while one
 * that accepts it and then delivers something unusable ends the attempt with its own error.
 */
#include "loaders/spi_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/gif_loader.h"
#include "loaders/loader_fallback.h"
#include "loaders/loader_selection.h"
#include "loaders/spi_loader_set.h"
#include "loaders/decode_switches.h"
#include "support/error_assert.h"
#include "support/lazy_module_set.h"
#include "support/loader_harness.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/path.h"
#include "vrel/stream.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using vrel::Image;
using vrel::ImageError;
using vrel::ImageInfo;
using vrel::ImageLoaderSPI;
using vrel::ImageLoaderSPIAll;
using vrel::MemoryReadStream;

// The set's answer when its modules have declined the file, for whatever reason, and also when it
// has no module at all.
const char* const noPluginMessage = "展開可能なプラグインがありません。";

std::string modulePath(const std::string& name) { return std::string(VELLOQUIN_TEST_MODULES) + "/" + name + ".spi"; }

// Each module gets a folder of its own, so the set meets them in the order
// given (the order of entries within one folder is the file system's).
std::vector<std::string> moduleFolders(const TempDir& dir, std::initializer_list<const char*> names) {
    std::vector<std::string> folders;
    for (const char* name : names) {
        // The number of folders made so far gives the name: m0, m1 and so on. A module listed
        // twice thus becomes two separate files, and a test can ask the second copy what it was
        // handed apart from the first.
        const std::string folder = dir.makeDir("m" + std::to_string(folders.size()));
        fs::copy_file(modulePath(name), folder + "/" + name + ".spi");
        folders.push_back(folder);
    }
    return folders;
}

// The picture that the scripted test module delivers (see its source).
struct Script {
    // The defaults describe a picture that decodes: result 0, one pixel, and a negative height,
    // which marks a bitmap stored from the top down.
    int32_t result = 0;
    int32_t width = 1;
    int32_t height = -1;
    // The depth in the module's picture info, kept apart from `bitCount`, the depth in the header
    // of the delivered bitmap. A test can let the two disagree.
    int16_t infoDepth = 24;
    uint16_t bitCount = 24;
    std::vector<vrel::RgbQuad> palette;
    // One pixel of three bytes and one byte of padding, since bitmap rows are filled up to a
    // multiple of four.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4, 0x11);
};

// Writes the lowest `bytes` bytes of the value, least significant first: 0x00332201 in 4 bytes
// becomes 01 22 33 00. Higher bytes are dropped, so a depth of -1 in 2 bytes is FF FF.
void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

std::vector<uint8_t> scriptBytes(const Script& script) {
    // The tag and the fields up to the palette count take 24 bytes (4 + 3 x 4 + 2 x 2 + 4), and
    // palette and pixels follow. blockScript() cuts at this 24, so a new field here means a change
    // there too.
    std::vector<uint8_t> bytes{'V', 'T', 'S', 'T'};
    putLittleEndian(bytes, static_cast<uint32_t>(script.result), 4);
    putLittleEndian(bytes, static_cast<uint32_t>(script.width), 4);
    putLittleEndian(bytes, static_cast<uint32_t>(script.height), 4);
    putLittleEndian(bytes, static_cast<uint16_t>(script.infoDepth), 2);
    putLittleEndian(bytes, script.bitCount, 2);
    putLittleEndian(bytes, static_cast<uint32_t>(script.palette.size()), 4);
    for (const vrel::RgbQuad& entry : script.palette) {
        // Blue, green, red, reserved: the order of a bitmap's palette entry.
        bytes.insert(bytes.end(), {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved});
    }
    bytes.insert(bytes.end(), script.pixels.begin(), script.pixels.end());
    return bytes;
}

// The last block that a test module was handed.
std::vector<uint8_t> lastBlock(const ImageLoaderSPI& plugin) {
    using Recorder = void (*)(const unsigned char**, intptr_t*);
    const auto recorder = reinterpret_cast<Recorder>(dlsym(plugin.module, "TestLastBlock"));
    const unsigned char* data = nullptr;
    // Stays below zero if the module writes no length. A module that was handed nothing then
    // yields an empty vector, which tests use as proof that it was not asked. Otherwise the bytes
    // are copied out of the module's own memory.
    intptr_t length = -1;
    recorder(&data, &length);
    return length < 0 || !data ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + length);
}

using testsupport::decodeInto;
using testsupport::readInfoWith;

// A path that cannot be loaded as a shared object is PluginNotFound, whether the file is missing
// or holds plain text. A module that loads but reports the wrong version or lacks a needed
// function is PluginInvalid.
TEST(ImageLoaderSPI, RefusesFilesThatAreNotUsableModules) {
    TempDir dir;
    const std::string garbage = dir.write("garbage.spi", "this is not a shared object");
    struct Case {
        const char* name;
        std::string path;
        ImageError::Code code;
        const char* message;
    } cases[] = {
        {"missing file", dir.file("none.spi"), ImageError::PluginNotFound, "プラグインが見つかりません。\n\n"},
        {"not a shared object", garbage, ImageError::PluginNotFound, "プラグインが見つかりません。\n\n"},
        {"version text other than 00IN", modulePath("wrong_version"), ImageError::PluginInvalid,
         "プラグインが正しくありません。\n\n"},
        {"no GetPicture", modulePath("no_get_picture"), ImageError::PluginInvalid,
         "プラグインが正しくありません。\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor itself has to throw, so the declaration is the statement under test. The
        // message ends with the path of the module at fault.
        EXPECT_VREL_ERROR(ImageLoaderSPI loader(c.path), ImageError, c.code, c.message + c.path);
    }
}

// A single plugin object throws for such files; the set has to skip them silently, or one bad file
// in the folder would take away the good modules as well.
TEST(ImageLoaderSPIAll, LeavesOutUnusableModulesAndLooksIntoNoSubfolder) {
    TempDir dir;
    dir.write("modules/garbage.spi", "not a module");
    dir.makeDir("modules/folder.spi");
    for (const char* name : {"wrong_version", "no_get_picture", "scripted"}) {
        fs::copy_file(modulePath(name), dir.file("modules/") + name + ".spi");
    }
    // A sound module under another extension, and below it one in a subfolder. Both would load, so
    // the count of one plugin shows that the extension and the folder level decide.
    fs::copy_file(modulePath("scripted"), dir.file("modules/scripted.so"));
    dir.makeDir("modules/sub");
    fs::copy_file(modulePath("scripted"), dir.file("modules/sub/scripted.spi"));

    // The second folder does not exist, which must be as harmless as an empty one.
    ImageLoaderSPIAll set({dir.file("modules"), dir.file("missing")});
    ASSERT_EQ(set.plugins.size(), 1u);
    Image image;
    // Shows that the one plugin left is the working module and not one of the unusable files.
    decodeInto(set, scriptBytes(Script{}), image);
    EXPECT_EQ(image.bitCount(), 24);
}

// The cases decline at different steps: while asked about the file's start, while asked for info
// and picture, or by reporting broken data. The caller sees one and the same error for all of
// them.
TEST(ImageLoaderSPIAll, FailsWhenNoModuleAcceptsTheFile) {
    Script broken;
    broken.result = SPI_BROKEN_DATA;
    struct Case {
        const char* name;
        std::initializer_list<const char*> modules;
        Script script;
    } cases[] = {
        {"no module at all", {}, Script{}},
        {"IsSupported says no", {"refuse_data"}, Script{}},
        {"GetPictureInfo and GetPicture fail", {"refuse_picture"}, Script{}},
        {"every module finds the data broken", {"scripted", "scripted"}, broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ImageLoaderSPIAll set(moduleFolders(dir, c.modules));
        const std::vector<uint8_t> bytes = scriptBytes(c.script);
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, bytes, image), ImageError, ImageError::NoPluginCanDecode, noPluginMessage);
        EXPECT_VREL_ERROR(readInfoWith(set, bytes), ImageError, ImageError::NoPluginCanDecode, noPluginMessage);
    }
}

TEST(ImageLoaderSPIAll, APictureTooLargeForItsModuleFailsWithoutAskingTheNext) {
    Script tooLarge;
    // Unlike broken data, lack of memory is not a refusal of the format: the module knows the
    // file, so its answer is final and becomes TooLarge.
    tooLarge.result = SPI_NO_MEMORY;
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted", "scripted"}));
    const std::vector<uint8_t> bytes = scriptBytes(tooLarge);
    const char* message = "イメージが大きすぎるため展開できません。";
    Image image;
    EXPECT_VREL_ERROR(decodeInto(set, bytes, image), ImageError, ImageError::TooLarge, message);
    EXPECT_VREL_ERROR(readInfoWith(set, bytes), ImageError, ImageError::TooLarge, message);
    // The second module could have been asked as well. Its empty record shows that the set stopped
    // at the first, for decode() and for readInfo() alike.
    EXPECT_TRUE(lastBlock(*set.plugins[1]).empty());
}

TEST(ImageLoaderSPIAll, WithoutAStreamFailsBeforeAnyModule) {
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
    Image image;
    const char* message = "無効なストリームを使用しました。。";
    EXPECT_VREL_ERROR(set.decode(image), vrel::StreamError, vrel::StreamError::InvalidStream, message);
    EXPECT_VREL_ERROR(set.readInfo(), vrel::StreamError, vrel::StreamError::InvalidStream, message);
    // A plugin used on its own makes the same check and does not rely on the set for it.
    EXPECT_VREL_ERROR(set.plugins[0]->readInfo(), vrel::StreamError, vrel::StreamError::InvalidStream, message);
}

TEST(ImageLoaderSPIAll, NextModuleGetsTheSameMemoryImageFromWhereTheCallBegan) {
    const std::vector<uint8_t> script = scriptBytes(Script{});
    // Four bytes in front of the picture, over which the stream is moved before the call. A set
    // that started from offset 0 would hand them over, and one that did not go back between
    // modules would hand over too little.
    std::vector<uint8_t> file{'J', 'U', 'N', 'K'};
    file.insert(file.end(), script.begin(), script.end());
    const std::vector<uint8_t>& expected = script;

    for (const bool decoding : {true, false}) {
        SCOPED_TRACE(decoding ? "decode" : "readInfo");
        TempDir dir;
        // A new set for each round, so a block recorded while decoding cannot pass for one
        // recorded by readInfo().
        ImageLoaderSPIAll set(moduleFolders(dir, {"refuse_data", "refuse_picture", "scripted"}));
        ASSERT_EQ(set.plugins.size(), 3u);
        MemoryReadStream stream(file.data(), static_cast<uint32_t>(file.size()));
        stream.seek(4, vrel::SeekOrigin::Begin);
        set.stream = &stream;
        if (decoding) {
            Image image;
            set.decode(image);
        } else {
            EXPECT_EQ(set.readInfo().width, 1);
        }
        // Module 1 takes the file and then fails on the picture, and module 2 delivers it. Both
        // have to have received the bytes from position 4 to the end.
        EXPECT_EQ(lastBlock(*set.plugins[1]), expected);
        EXPECT_EQ(lastBlock(*set.plugins[2]), expected);
    }
}

// Declining leads to the next module, but a picture that was delivered and cannot be used ends the
// search. The expected codes are those of the first module's fault; NoPluginCanDecode would mean
// that the set had gone on.
TEST(ImageLoaderSPIAll, ABitmapThatCannotBecomeAnImageStopsTheSet) {
    Script twoColours;
    twoColours.bitCount = 8;
    // One more than the 256 entries that an 8-bit index can reach.
    twoColours.palette.resize(257);
    Script oneBit;
    oneBit.bitCount = 1;
    Script zeroWidth;
    // The height is set too, so that the message has two known numbers to show: 0x2.
    zeroWidth.width = 0;
    zeroWidth.height = 2;
    // clang-format off
    struct Case {
        const char* name;
        std::initializer_list<const char*> modules;
        Script script;
        ImageError::Code code;
        const char* message;
    } cases[] = {
        {"16 bits before a module that would decode", {"depth16", "scripted"}, Script{}, ImageError::Unsupported,
         "非対応のイメージデータです。"},
        {"1 bit", {"scripted", "scripted"}, oneBit, ImageError::Unsupported, "非対応のイメージデータです。"},
        {"257 palette entries", {"scripted", "scripted"}, twoColours, ImageError::InvalidColorCount,
         "イメージの色数が正しくありません(257色)"},
        {"zero width", {"scripted", "scripted"}, zeroWidth, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(0x2)"},
        {"success without a picture", {"no_picture", "scripted"}, Script{}, ImageError::InvalidData,
         "イメージデータが正しくありません。"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ImageLoaderSPIAll set(moduleFolders(dir, c.modules));
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, scriptBytes(c.script), image), ImageError, c.code, c.message);
    }
}

TEST(ImageLoaderSPIAll, CopiesRowsInTheOrderTheModuleStoredThem) {
    // Three rows of one pixel each; row r holds bytes r*16+1 .. r*16+bytesPerPixel.
    auto rows = [](int bytesPerPixel) {
        // Three rows of four bytes, the padded length of one pixel at 8, 24 or 32 bits. Padding
        // stays zero and is left out of the comparison.
        std::vector<uint8_t> pixels(12, 0);
        for (int r = 0; r < 3; ++r) {
            for (int b = 0; b < bytesPerPixel; ++b) {
                // The rows differ in each byte: at 24 bits they are 1, 2, 3, then 17, 18, 19, then
                // 33, 34, 35. A row in the wrong place or a shift within a row cannot go unseen.
                pixels[r * 4 + b] = static_cast<uint8_t>(r * 16 + 1 + b);
            }
        }
        return pixels;
    };
    struct Case {
        const char* name;
        int32_t height;
        uint16_t bitCount;
        int firstStoredRowAt;  // image row that receives the first stored row
    } cases[] = {
        {"bottom-up 24-bit", 3, 24, 2},
        {"top-down 24-bit", -3, 24, 0},
        {"bottom-up 8-bit", 3, 8, 2},
        {"top-down 32-bit", -3, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.height = c.height;
        // `infoDepth` keeps its 24 here, so the 8-bit and 32-bit cases also show that the image
        // takes its depth from the bitmap header and not from the picture info.
        script.bitCount = c.bitCount;
        script.pixels = rows(c.bitCount / 8);
        if (c.bitCount == 8) {
            // The largest index that rows() makes for 8 bits is 33, so 50 entries cover the
            // pixels, and entry 33 is told apart from the rest. Its 9, 8, 7 are blue, green, red,
            // hence a red of 7 below.
            script.palette.assign(50, vrel::RgbQuad{1, 2, 3, 0});
            script.palette[33] = vrel::RgbQuad{9, 8, 7, 0};
        }
        TempDir dir;
        ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
        Image image;
        decodeInto(set, scriptBytes(script), image);
        ASSERT_EQ(image.bitCount(), c.bitCount);
        // The image is held from the top down whichever way the module stored it; a bottom-up
        // source has its rows turned round on copying.
        EXPECT_EQ(image.header->biHeight, -3);
        for (int stored = 0; stored < 3; ++stored) {
            // Bottom-up means that the first stored row is the lowest, so stored row 0 belongs in
            // image row 2 and stored row 2 in image row 0.
            const int y = c.firstStoredRowAt == 0 ? stored : 2 - stored;
            EXPECT_EQ(0, std::memcmp(image.row(y), script.pixels.data() + stored * 4, c.bitCount / 8)) << "row " << y;
        }
        if (c.bitCount == 8) {
            EXPECT_EQ(image.header->biClrUsed, 50u);
            EXPECT_EQ(image.palette[33].rgbRed, 7);
        }
    }
}

// The sizes lie below, at and above 2048 bytes. In the last case the file is longer than that, but
// what is left from the start position is not. The module has to receive the exact remainder each
// time, with no padding counted in.
TEST(ImageLoaderSPI, HandsTheRestOfTheStreamOverWithItsLength) {
    struct Case {
        const char* name;
        uint32_t fileSize;
        uint32_t start;
    } cases[] = {
        {"100-byte file", 100, 0},
        {"exactly 2048 bytes", 2048, 0},
        {"3000-byte file", 3000, 0},
        {"last 2000 of 3000 bytes", 3000, 1000},
    };
    ImageLoaderSPI loader(modulePath("refuse_picture"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file(c.fileSize);
        for (size_t i = 0; i < file.size(); ++i) {
            // Values run from 1 to 251 and repeat. No byte is zero, so zero fill cannot pass for
            // file content, and the period does not divide 2048, so a block repeated or skipped at
            // that size would show.
            file[i] = static_cast<uint8_t>(i % 251 + 1);
        }
        // The tag goes where the call begins, not to the start of the file, because the module is
        // to see that position as its first byte.
        std::memcpy(file.data() + c.start, "VTST", 4);
        MemoryReadStream stream(file.data(), c.fileSize);
        stream.seek(static_cast<int32_t>(c.start), vrel::SeekOrigin::Begin);
        loader.stream = &stream;
        // A plugin used alone reports PluginMismatch when its module declines. With the same
        // module in a set the caller gets NoPluginCanDecode instead.
        EXPECT_VREL_ERROR(loader.readInfo(), ImageError, ImageError::PluginMismatch, "プラグインが一致しません。");
        EXPECT_EQ(lastBlock(loader), std::vector<uint8_t>(file.begin() + c.start, file.end()));
    }
}

TEST(ImageLoaderSPIAll, ReportsTheModulesDepthUnchanged) {
    struct Case {
        const char* name;
        int16_t depth;
    } cases[] = {{"1 bit", 1}, {"4 bits", 4}, {"24 bits", 24}, {"48 bits", 48}};
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.width = 5;
        // A negative height only tells the order of the rows, so readInfo() gives it back as 7.
        // The depth is passed on even where decode() would refuse the bitmap, as it does at 1 bit.
        script.height = -7;
        script.infoDepth = c.depth;
        const ImageInfo info = readInfoWith(set, scriptBytes(script));
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 7);
        EXPECT_EQ(info.bitCount, c.depth);
    }
}

// Negative or oversized sides and impossible depths are errors for readInfo() and decode() alike.
// A sound size that merely exceeds the memory budget is listed by readInfo() and refused only by
// decode().
TEST(ImageLoaderSPIAll, AbsurdPictureInfoFailsTheEntryBeforeThePictureIsAskedFor) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        int16_t depth;
        ImageError::Code code;
        const char* message;
    } cases[] = {
        {"negative width", -5, 2147483647, 24, ImageError::InvalidSize,
         "イメージの大きさが正しくありません(-5x2147483647)"},
        {"side beyond 65535", 65536, 1, 24, ImageError::InvalidSize, "イメージの大きさが正しくありません(65536x1)"},
        {"depth -1", 5, 7, -1, ImageError::UnsupportedDepth, nullptr},
        {"depth 7", 5, 7, 7, ImageError::UnsupportedDepth, nullptr},
        {"30000 x 30000 beyond the memory budget", 30000, 30000, 24, ImageError::TooLarge,
         "イメージが大きすぎるため展開できません。"},
    };
    TempDir dir;
    // The first module delivers less than its header promises, which by itself ends in
    // InvalidData. The expected codes therefore show that the numbers were judged before the
    // picture was fetched.
    ImageLoaderSPIAll set(moduleFolders(dir, {"short_blocks", "scripted"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.width = c.width;
        script.height = c.height;
        script.infoDepth = c.depth;
        const std::vector<uint8_t> bytes = scriptBytes(script);
        // Either branch may be right, depending on the case: a returned info is accepted only
        // where TooLarge is expected from decoding, and an exception has to carry the code of the
        // case.
        try {
            const vrel::ImageInfo info = readInfoWith(set, bytes);
            // Beyond the budget is no reason not to show the declared size.
            EXPECT_EQ(c.code, ImageError::TooLarge) << "listed";
            EXPECT_EQ(info.width, c.width);
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code, c.code);
            // Cases with a null message are checked by code alone.
            if (c.message) {
                EXPECT_EQ(error.message, c.message);
            }
        }
        Image image;
        try {
            decodeInto(set, bytes, image);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code, c.code);
            if (c.message) {
                EXPECT_EQ(error.message, c.message);
            }
        }
    }
}

// The sizes in the header are the module's claim, and the length of the block is what may be read.
// Believing the header would mean reading past the end of the module's memory.
TEST(ImageLoaderSPIAll, BlocksShorterThanTheirHeaderSaysFailTheEntry) {
    Script paletted;
    paletted.bitCount = 8;
    paletted.palette.assign(16, vrel::RgbQuad{1, 2, 3, 0});
    Script large;
    large.width = 1000;
    large.height = 1000;
    // A row of 1000 pixels takes 3000 bytes, already a multiple of four, so the pixels need no
    // padding.
    large.pixels.assign(3000 * 1000, 0x22);
    struct Case {
        const char* name;
        Script script;
    } cases[] = {
        {"8-bit header without its palette", paletted},
        {"1000 x 1000 24-bit from 16 bytes", large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The scripted module comes second. InvalidData shows that it does not get its turn once
        // the first has accepted the file.
        ImageLoaderSPIAll set(moduleFolders(dir, {"short_blocks", "scripted"}));
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, scriptBytes(c.script), image), ImageError, ImageError::InvalidData,
                          "イメージデータが正しくありません。");
    }
}

// A header block as a module hands it out: a V5 header (or, with another
// `headerSize`, the 40-byte one), the palette after it, and
// `profile` after that, where the header's profile fields point unless told.
struct HeaderBlock {
    uint32_t headerSize = sizeof(SpiBitmapV5Header);
    int32_t width = 1;
    int32_t height = -1;
    uint32_t csType = SPI_LCS_SRGB;
    uint16_t bitCount = 24;
    std::vector<vrel::RgbQuad> palette;
    std::vector<uint8_t> profile;
    // An empty optional means the consistent value that blockBytes() works out. Tests set these
    // two to make the header lie about where the profile is or how long it is.
    std::optional<uint32_t> profileData;  // default: right after the palette
    std::optional<uint32_t> profileSize;  // default: profile.size()
    SpiCieXyz endpoints[3] = {};
    uint32_t gammas[3] = {};
};

// Fills a whole V5 header and copies only as much of it as the block is to have. That works for
// the 40-byte header too, because a V5 header begins with the same fields.
std::vector<uint8_t> blockBytes(const HeaderBlock& b) {
    SpiBitmapV5Header header{};
    header.bV5Size = b.headerSize;
    header.bV5Width = b.width;
    header.bV5Height = b.height;
    header.bV5Planes = 1;
    header.bV5BitCount = b.bitCount;
    header.bV5ClrUsed = static_cast<uint32_t>(b.palette.size());
    header.bV5CSType = b.csType;
    std::copy(std::begin(b.endpoints), std::end(b.endpoints), header.bV5Endpoints);
    header.bV5GammaRed = b.gammas[0];
    header.bV5GammaGreen = b.gammas[1];
    header.bV5GammaBlue = b.gammas[2];
    // Any size other than that of V5 leads to 40 header bytes, even if bV5Size says 108. The
    // colour fields are then not in the block at all.
    const size_t headerBytes = b.headerSize == sizeof(SpiBitmapV5Header) ? sizeof header : sizeof(SpiBitmapInfoHeader);
    const auto paletteEnd = static_cast<uint32_t>(headerBytes + b.palette.size() * sizeof(vrel::RgbQuad));
    // The offset counts from the start of the header. With two palette entries the profile starts
    // 8 bytes after the header's end.
    header.bV5ProfileData = b.profileData.value_or(paletteEnd);
    header.bV5ProfileSize = b.profileSize.value_or(static_cast<uint32_t>(b.profile.size()));
    std::vector<uint8_t> bytes(paletteEnd);
    std::memcpy(bytes.data(), &header, headerBytes);
    const auto* paletteBytes = reinterpret_cast<const uint8_t*>(b.palette.data());
    std::copy(paletteBytes, paletteBytes + b.palette.size() * sizeof(vrel::RgbQuad), bytes.begin() + headerBytes);
    bytes.insert(bytes.end(), b.profile.begin(), b.profile.end());
    return bytes;
}

// Data for the scripted module that hands out `block` as it is.
std::vector<uint8_t> blockScript(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> bytes = scriptBytes(Script{});
    // Keeps the 24 bytes in front and drops the pixels. The info fields remain those of the
    // default Script, 1 x 1 at 24 bits, whatever the block's own header says.
    bytes.resize(24);
    std::memcpy(bytes.data(), "VTSB", 4);
    putLittleEndian(bytes, static_cast<uint32_t>(block.size()), 4);
    bytes.insert(bytes.end(), block.begin(), block.end());
    putLittleEndian(bytes, 0x00332201, 4);  // one pixel, padded: index 1 at 8 bits
    return bytes;
}

// How often the module was asked for info, for the whole picture and for a reduced one, and the
// size named in the request for a reduced one.
struct ModuleCalls {
    int32_t info = 0, picture = 0, sized = 0, width = 0, height = 0;
};

ModuleCalls callsOf(const ImageLoaderSPI& plugin) {
    using Counter = void (*)(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*);
    const auto counter = reinterpret_cast<Counter>(dlsym(plugin.module, "TestCalls"));
    ModuleCalls calls;
    // A module that does not export the counter leaves all the numbers at zero.
    if (counter) counter(&calls.info, &calls.picture, &calls.sized, &calls.width, &calls.height);
    return calls;
}

// A module that can deliver a picture reduced is asked for the size the sheet
// needs, is not asked again for a header the caller has just read, and what
// it delivers is checked as a whole picture is.
TEST(ImageLoaderSPI, ASizedCallGetsTheSizeTheSheetNeedsAndItsBlocksAreChecked) {
    Script script;
    script.width = 2;
    script.height = -2;
    // Two rows of two pixels: six bytes each, padded to eight.
    script.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const std::vector<uint8_t> bytes = scriptBytes(script);
    struct Case {
        const char* name;
        // The expected calls are info, whole picture, reduced picture, width and height. Without a
        // size the module is asked for info and the whole picture; with one it is asked for the
        // reduced picture instead, and info is skipped if the request already holds it.
        vrel::DecodeRequest request;
        ModuleCalls expected;
    } cases[] = {
        {"the whole picture", {}, {1, 1, 0, 0, 0}},
        {"a size, the header read again", {{300, 200}, false, std::nullopt}, {1, 0, 1, 300, 200}},
        {"a size and the header read before", {{300, 200}, false, ImageInfo{2, 2, 24}}, {0, 0, 1, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLoaderSPI plugin(modulePath("sized"));
        plugin.request = c.request;
        Image image;
        decodeInto(plugin, bytes, image);
        // The picture delivered is 2 wide although 300 x 200 was requested. The size is a wish,
        // and the image follows the header that comes back.
        EXPECT_EQ(image.width(), 2);
        const ModuleCalls calls = callsOf(plugin);
        EXPECT_EQ(calls.info, c.expected.info);
        EXPECT_EQ(calls.picture, c.expected.picture);
        EXPECT_EQ(calls.sized, c.expected.sized);
        EXPECT_EQ(calls.width, c.expected.width);
        EXPECT_EQ(calls.height, c.expected.height);
    }
    ImageLoaderSPI lying(modulePath("sized_short_blocks"));
    lying.request.sufficientSize = {300, 200};
    script.width = 1000;
    script.height = 1000;
    script.pixels.assign(3000 * 1000, 0x22);
    Image image;
    EXPECT_VREL_ERROR(decodeInto(lying, scriptBytes(script), image), ImageError, ImageError::InvalidData,
                      "イメージデータが正しくありません。");
    // Shows that the short block came from the sized call, so that path has the same length check
    // as the whole picture.
    EXPECT_EQ(callsOf(lying).sized, 1);
}

TEST(ImageLoaderSPIAll, AV5HeaderTellsWhatThePicturesColoursMean) {
    std::vector<uint8_t> profile(300);
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<vrel::RgbQuad> palette{{10, 20, 30, 0}, {40, 50, 60, 0}};
    // Primaries in 2.30 fixed point: red XYZ (0.5, 0.25, 0.25) and so on.
    const int32_t half = 1 << 29;
    // 1.0 is 1 << 30 in this format, so this is 0.25. Each primary's X, Y and Z add up to 1, which
    // makes x and y equal to X and Y. The three primaries add up to (1, 1, 1), hence the white
    // point of 1/3, 1/3 in the expected space.
    const int32_t quarter = 1 << 28;
    HeaderBlock calibrated;
    calibrated.csType = SPI_LCS_CALIBRATED_RGB;
    calibrated.endpoints[0] = {half, quarter, quarter};
    calibrated.endpoints[1] = {quarter, half, quarter};
    calibrated.endpoints[2] = {quarter, quarter, half};
    // 16.16 fixed point: 0x24000 is 147456, and divided by 65536 that gives 2.25.
    calibrated.gammas[0] = calibrated.gammas[1] = calibrated.gammas[2] = 0x24000;  // 2.25
    const vrel::ColourSpace calibratedSpace =
        vrel::ColourSpace::calibrated({0.5, 0.25}, {0.25, 0.5}, {0.25, 0.25}, {1.0 / 3, 1.0 / 3}, {2.25, 2.25, 2.25});

    HeaderBlock classic;
    classic.headerSize = sizeof(SpiBitmapInfoHeader);
    HeaderBlock v4Sized;
    // Neither the classic size nor that of V5. The header has to be taken as the 40-byte one, so
    // the palette or pixels follow there and no colour space is read.
    v4Sized.headerSize = 108;
    HeaderBlock windows;
    windows.csType = SPI_LCS_WINDOWS_COLOR_SPACE;
    HeaderBlock embedded;
    embedded.csType = SPI_PROFILE_EMBEDDED;
    embedded.profile = profile;
    HeaderBlock embeddedAfterPalette = embedded;
    embeddedAfterPalette.bitCount = 8;
    embeddedAfterPalette.palette = palette;
    HeaderBlock classicPalette = classic;
    classicPalette.bitCount = 8;
    classicPalette.palette = palette;
    HeaderBlock linked;
    linked.csType = SPI_PROFILE_LINKED;
    linked.profile = {'C', ':', '\\', 'a', '.', 'i', 'c', 'c', 0};
    HeaderBlock pastTheBlock = embedded;
    // The block holds 300 profile bytes, so this claim runs 64 bytes past its end.
    pastTheBlock.profileSize = 300 + 64;
    HeaderBlock wrapsAround = embedded;
    // Added in 32 bits, offset and size would wrap round to 0x100, which lies inside the block.
    // The sum has to be taken in a wider type for the check to notice.
    wrapsAround.profileData = 0xFFFFFF00u;
    wrapsAround.profileSize = 0x200;
    HeaderBlock inTheHeader = embedded;
    // The end, 16 + 300, still lies within the block, so only a check of the lower bound catches
    // this one.
    inTheHeader.profileData = 16;
    HeaderBlock tooLarge = embedded;
    tooLarge.profile.assign(vrel::maxProfileBytes + 1, 5);

    struct Case {
        const char* name;
        HeaderBlock block;
        vrel::ColourSpace expected;
    } cases[] = {
        {"classic header", classic, {}},
        {"header of V4 size, read as the classic one", v4Sized, {}},
        {"sRGB", HeaderBlock{}, vrel::ColourSpace::srgb()},
        {"the system's colour space", windows, vrel::ColourSpace::srgb()},
        {"calibrated", calibrated, calibratedSpace},
        {"embedded profile", embedded, vrel::ColourSpace::iccProfile(profile)},
        {"8-bit, profile after the palette", embeddedAfterPalette, vrel::ColourSpace::iccProfile(profile)},
        {"8-bit classic header", classicPalette, {}},
        {"linked profile", linked, vrel::ColourSpace::ignored()},
        {"profile past the block's end", pastTheBlock, vrel::ColourSpace::ignored()},
        {"profile offset and size past 32 bits", wrapsAround, vrel::ColourSpace::ignored()},
        {"profile within the header", inTheHeader, vrel::ColourSpace::ignored()},
        {"profile larger than any that is read", tooLarge, vrel::ColourSpace::ignored()},
    };
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        decodeInto(set, blockScript(blockBytes(c.block)), image);
        // A profile that cannot be used costs the picture its colour description and nothing more:
        // the entry still decodes and is marked as ignored.
        EXPECT_EQ(image.colourSpace, c.expected);
        ASSERT_EQ(image.bitCount(), c.block.bitCount);
        if (c.block.bitCount == 8) {
            ASSERT_EQ(image.header->biClrUsed, 2u);
            // Shows that palette and pixels were found at the right place behind the header,
            // whatever its size and whether or not a profile follows. The red of the second entry
            // is 60, and the third byte of the 24-bit pixel is 0x33.
            EXPECT_EQ(image.palette[1].rgbRed, 60);
        } else {
            EXPECT_EQ(image.row(0)[2], 0x33);
        }
    }
}

TEST(ImageLoaderSPIAll, AV5HeaderInABlockTooShortForItFailsTheEntry) {
    std::vector<uint8_t> headerCutShort = blockBytes(HeaderBlock{});
    // The size field still says V5 while only 40 bytes are there. Unlike a bad profile, this fails
    // the entry, because reading the rest of the header would leave the block.
    headerCutShort.resize(sizeof(SpiBitmapInfoHeader));
    HeaderBlock paletted;
    paletted.bitCount = 8;
    paletted.palette.resize(16);
    std::vector<uint8_t> paletteCutShort = blockBytes(paletted);
    // Header and 8 of the 16 palette entries that the header announces.
    paletteCutShort.resize(sizeof(SpiBitmapV5Header) + 8 * sizeof(vrel::RgbQuad));
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"V5 size in a 40-byte block", headerCutShort},
        {"half the palette after a V5 header", paletteCutShort},
    };
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_VREL_ERROR(decodeInto(set, blockScript(c.block), image), ImageError, ImageError::InvalidData,
                          "イメージデータが正しくありません。");
    }
}

TEST(ImageLoaderSPIAll, AnEmbeddedProfileCountsInTheMemoryBudget) {
    // 65535 x 2720 at 24 bits: held twice, 2 MiB short of the budget. The
    // pixel block is a few bytes, which fails the entry once the budget is met.
    HeaderBlock large;
    large.width = 65535;
    large.height = -2720;
    HeaderBlock withProfile = large;
    withProfile.csType = SPI_PROFILE_EMBEDDED;
    // Exactly the largest profile that is read. One byte more would be dropped as ignored, as in
    // the test of V5 headers, and would not count here.
    withProfile.profile.assign(vrel::maxProfileBytes, 5);
    struct Case {
        const char* name;
        HeaderBlock block;
        ImageError::Code code;
    } cases[] = {
        {"without a profile", large, ImageError::InvalidData},
        {"with a profile of 4 MiB", withProfile, ImageError::TooLarge},
    };
    TempDir dir;
    ImageLoaderSPIAll set(moduleFolders(dir, {"scripted"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        try {
            decodeInto(set, blockScript(blockBytes(c.block)), image);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& error) {
            // Both cases fail, so only the code tells them apart: InvalidData means that the entry
            // passed the budget and then lacked its pixels, TooLarge that the profile tipped the
            // same picture over.
            EXPECT_EQ(error.code, c.code);
        }
    }
}

// A file of `length` bytes that holds `start` and zeros after it, counting
// what is read of it.
class CountingStream : public vrel::DataReadStream {
public:
    CountingStream(std::vector<uint8_t> start, uint32_t length) : start_(std::move(start)), length_(length) {}
    uint32_t read(void* buffer, uint32_t count) override {
        // Shortens a read at the declared end, as a real file does. The subtraction relies on the
        // position not being past the length.
        const uint32_t n = std::min(count, length_ - position_);
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t at = uint64_t{position_} + i;
            // Bytes behind the given start are made up as zeros, so a file of gigabytes takes no
            // memory beyond its first few bytes.
            out[i] = at < start_.size() ? start_[at] : 0;
        }
        position_ += n;
        bytesRead += n;
        return n;
    }
    uint32_t size() override { return length_; }
    // The offset is taken as absolute, whatever origin is passed.
    uint32_t seek(int32_t offset, vrel::SeekOrigin) override { return position_ = static_cast<uint32_t>(offset); }
    uint32_t tell() override { return position_; }
    bool isOpen() const override { return true; }

    uint64_t bytesRead = 0;

private:
    std::vector<uint8_t> start_;
    uint32_t length_;
    uint32_t position_ = 0;
};

TEST(ImageLoaderSPIAll, ModulesSeeTheFirst2KiBAndAFileBeyondTheBudgetIsNeverReadWhole) {
    // Too large for a signed 32-bit number, and far more than a test could afford to hold.
    const uint32_t huge = 3'500'000'000u;
    struct Case {
        const char* name;
        std::initializer_list<const char*> modules;
        // Both modules declining gives the usual refusal. If one accepts the start of the file,
        // reading the rest is the next step, and the file's size has to stop it with TooLarge.
        // That holds for readInfo() too, which would have to load the file.
        ImageError::Code code;
    } cases[] = {
        {"no module takes it", {"refuse_data", "refuse_data"}, ImageError::NoPluginCanDecode},
        {"a module takes it", {"refuse_data", "scripted"}, ImageError::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ImageLoaderSPIAll set(moduleFolders(dir, c.modules));
        CountingStream stream(scriptBytes(Script{}), huge);
        set.stream = &stream;
        try {
            set.readInfo();
            ADD_FAILURE() << "listed";
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code, c.code);
        }
        // Leaves room for the first 2048 bytes to be read twice, and for nothing beyond that.
        EXPECT_LE(stream.bytesRead, 2u * 2048u);
    }
}

TEST(ImageLoaderSPIAll, ModulesLoadedOnFirstUseOnly) {
    TempDir dir;
    auto set = std::make_unique<testsupport::LazyModuleSet>(moduleFolders(dir, {"scripted"}));
    // Setting up the set must not load its modules; the first decode does, and after it the one
    // module is present.
    EXPECT_TRUE(set->plugins().empty());
    Image image;
    decodeInto(*set, scriptBytes(Script{}), image);
    EXPECT_EQ(set->plugins().size(), 1u);
}

// Loading a plugin runs foreign code within this process, and a crash there could not be caught as
// an exception. The built-in decoder therefore goes first, and the modules are loaded only if it
// fails.
TEST(ImageLoaderSPIAll, AModuleThatCrashesWhenLoadedNeverMeetsAFileABuiltInDecoderReads) {
    TempDir dir;
    auto set = std::make_unique<testsupport::LazyModuleSet>(moduleFolders(dir, {"crash_on_info"}));
    // A 1x1 GIF: its own decoder reads it, and no module is ever loaded.
    // clang-format off
    const std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    // clang-format on
    vrel::ImageLoaderGIF builtIn;
    MemoryReadStream stream(gif.data(), static_cast<uint32_t>(gif.size()));
    Image image;
    // Succeeds with the GIF decoder, so the fallback set is passed along but stays unloaded, as
    // the empty plugin list shows afterwards.
    vrel::decodeWithFallback(builtIn, *set, stream, image);
    EXPECT_EQ(image.width(), 1);
    EXPECT_TRUE(set->plugins().empty());
}

TEST(PluginFolders, BesideTheExecutableThenTheInstalledFolder) {
    const std::vector<std::string> folders = vrel::pluginFolders();
    ASSERT_EQ(folders.size(), 2u);
    // The order matters as well: the folder beside the executable is searched first. The second
    // path is compared as plain text, so its "/../" has to stay unresolved.
    EXPECT_EQ(folders[0], vrel::fullPathName(VELLOQUIN_BIN_DIR));
    // Relative to the executable, so a moved install still finds its modules.
    EXPECT_EQ(folders[1], vrel::fullPathName(VELLOQUIN_BIN_DIR) + "/../lib/velloquin/plugins");
}

TEST(SelectLoader, APngWithItsDecoderOffFailsUnlessAModuleAcceptsIt) {
    vrel::DecodeSwitches settings;
    settings.png = false;
    // With the switch off, the kind PNG no longer leads to the built-in decoder but to the plug-in
    // set, whose own error is expected below. The loader comes back as a reference, so the test
    // does not own it.
    vrel::ImageLoader& loader = vrel::selectLoader(settings, vrel::KindPng);
    // Signature, length and type of IHDR, then nothing more. That is enough to be known as a PNG,
    // and no decoder has to get any further here.
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    Image image;
    EXPECT_VREL_ERROR(decodeInto(loader, png, image), ImageError, ImageError::NoPluginCanDecode, noPluginMessage);
    EXPECT_VREL_ERROR(readInfoWith(loader, png), ImageError, ImageError::NoPluginCanDecode, noPluginMessage);
}

}  // namespace
