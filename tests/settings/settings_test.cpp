/*
 * Checks how the print settings record is judged valid, written to its binary file and read back.
 * Most file tests build a byte image with settingsBytes or write one with saveSettings, read it
 * through loaded and compare fields, while isDefault tells whether a load gave up the whole
 * record. Two outcomes are kept apart: a cut file, an unsupported version or a layoutIndex out of
 * range gives every default, whereas a window too large for the screen or a text that cannot be
 * decoded costs only itself. The last test sets XDG_CONFIG_HOME, which is shared by the whole
 * process, and unsets it when done.
 */
#include "settings/print_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstring>

#include "settings/code_page.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

using testsupport::readFile;
using testsupport::TempDir;
using Bytes = std::vector<unsigned char>;

// Larger than the 800 by 600 window that settingsBytes writes, so a load checked against it keeps
// the stored size.
const ScreenSize largeScreen{1920, 1080};

// Appends the value as four bytes, lowest first, whatever the byte order of the machine: 800 is
// 0x320 and becomes 20 03 00 00. The cast to unsigned comes before the shift, so a negative value
// gives its two's complement bytes, and -1 becomes FF four times.
void putInt(Bytes& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i)));
}

// A settings file as the program writes it, with the given version and text.
Bytes settingsBytes(int32_t version, const std::string& text, int32_t layoutIndex = 3, int32_t flags = 0x12F) {
    // Eleven four-byte integers come before the text: the version, two window sizes, six column
    // widths, layoutIndex and flags. The text therefore starts at byte 44, an offset the tests
    // below use to cut, erase and inspect it.
    Bytes bytes;
    putInt(bytes, version);
    putInt(bytes, 800);
    putInt(bytes, 600);
    for (int32_t width : {10, 20, 30, 40, 50, 60}) putInt(bytes, width);
    putInt(bytes, layoutIndex);
    putInt(bytes, flags);
    // The characters go in unconverted, so a test can also store bytes that do not decode. Every
    // field after the zero byte moves with the length of the text.
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    putInt(bytes, 12);  // font size
    for (int32_t margin : {1, 2, 3, 4}) putInt(bytes, margin);
    // Only version 1 ends with an alpha mode. The 2 differs from the default of 1, so a stored
    // mode can be told from one filled in for a version 0 record.
    if (version == 1) putInt(bytes, 2);
    return bytes;
}

// Reads into a record that is already changed, so a load that returns early without resetting it
// would leave the 5 to be noticed; settingsBytes stores 3 unless told otherwise. The screen bounds
// the window size, and a test passes a smaller one to make the stored window unusable.
PrintSettings loaded(const std::string& path, const ScreenSize* screen = &largeScreen) {
    PrintSettings settings;
    settings.layoutIndex = 5;  // proves the load replaced everything
    loadSettings(settings, path, screen);
    return settings;
}

// Samples fields from the start, middle and end of the record instead of comparing all of it. A
// file from settingsBytes differs in many of them, such as width 800, font size 12 and left margin
// 1, so a load that stopped halfway and kept what it had would answer false.
bool isDefault(const PrintSettings& s) {
    PrintSettings defaults;
    return s.windowWidth == defaults.windowWidth && s.columnWidths == defaults.columnWidths &&
           s.layoutIndex == defaults.layoutIndex && s.fontSize == defaults.fontSize &&
           s.acceptedFiles == defaults.acceptedFiles && s.alphaMode == defaults.alphaMode && s.marginLeftMm == 0 &&
           s.rotateImages == 1 && s.trimImages == 0;
}

TEST(PrintSettingsTest, Validity) {
    struct Case {
        const char* name;
        // A plain function pointer will do, since the lambdas capture nothing. Each one changes a
        // single field of a fresh default record, so the verdict can be put down to that field.
        void (*change)(PrintSettings&);
        bool valid;
    };
    // Where a range has an upper end, the rows stand on both sides of it: width 1920 and 1921,
    // margin 30 and 31, font size 16 and 17. Zero is fine for a column but not for the window
    // height, and a flag byte of 2 passes.
    const Case cases[] = {
        {"defaults", [](PrintSettings&) {}, true},
        {"width equal to the screen", [](PrintSettings& s) { s.windowWidth = 1920; }, true},
        {"width one above the screen", [](PrintSettings& s) { s.windowWidth = 1921; }, false},
        {"height zero", [](PrintSettings& s) { s.windowHeight = 0; }, false},
        {"column width 0", [](PrintSettings& s) { s.columnWidths[2] = 0; }, true},
        {"column width -1", [](PrintSettings& s) { s.columnWidths[5] = -1; }, false},
        {"margin 30", [](PrintSettings& s) { s.marginBottomMm = 30; }, true},
        {"margin 31", [](PrintSettings& s) { s.marginTopMm = 31; }, false},
        {"font 16", [](PrintSettings& s) { s.fontSize = 16; }, true},
        {"font 0", [](PrintSettings& s) { s.fontSize = 0; }, false},
        {"font 17", [](PrintSettings& s) { s.fontSize = 17; }, false},
        {"layout 7", [](PrintSettings& s) { s.layoutIndex = 7; }, false},
        {"alpha 3", [](PrintSettings& s) { s.alphaMode = 3; }, false},
        {"empty patterns", [](PrintSettings& s) { s.acceptedFiles.clear(); }, false},
        {"flag byte 2", [](PrintSettings& s) { s.trimImages = 2; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintSettings settings;
        c.change(settings);
        EXPECT_EQ(settings.isValid(&largeScreen), c.valid);
    }
    PrintSettings defaults;
    const ScreenSize tiny{300, 100};
    // The default window of 320 by 195 is larger than this screen in both directions, so even
    // untouched defaults can be invalid.
    EXPECT_FALSE(defaults.isValid(&tiny));
    // Headless there is no screen to bound the window by.
    defaults.windowWidth = 10000;
    EXPECT_TRUE(defaults.isValid(nullptr));
}

// Pins the file format byte for byte. A change in field order, integer width or a default value
// fails here, even if saving and loading still agree with each other.
TEST(SettingsFileTest, SavingTheDefaultsWritesTheKnownBytes) {
    TempDir dir;
    std::string path = dir.file("velloquin.dat");
    PrintSettings defaults;
    saveSettings(defaults, path);
    // clang-format off
    Bytes expected = {0x01, 0, 0, 0, 0x40, 0x01, 0, 0, 0xC3, 0, 0, 0, 0x82, 0, 0, 0, 0x2A, 0, 0, 0,
                      0xC8, 0, 0, 0, 0xC8, 0, 0, 0, 0x32, 0, 0, 0, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0x01, 0, 0};
    // clang-format on
    std::string text = "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF";
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    // After the text come the font size 8, four margins of 0 and the alpha mode 1, in the order
    // settingsBytes uses.
    for (int32_t value : {8, 0, 0, 0, 0, 1}) putInt(expected, value);
    Bytes written = readFile(path);
    // 44 bytes before the text, 30 characters with their zero byte, and six integers: 44 + 31 + 24
    // = 99.
    EXPECT_EQ(written.size(), 99u);
    EXPECT_EQ(written, expected);
}

TEST(SettingsFileTest, ValidFilesLoad) {
    TempDir dir;
    PrintSettings version1 = loaded(dir.write("v1.dat", settingsBytes(1, "*.png")));
    EXPECT_EQ(version1.windowWidth, 800);
    EXPECT_EQ(version1.columnWidths, (std::array<int32_t, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(version1.layoutIndex, 3);
    EXPECT_EQ(version1.acceptedFiles, "*.png");
    EXPECT_EQ(version1.fontSize, 12);
    EXPECT_EQ(version1.marginLeftMm, 1);
    EXPECT_EQ(version1.marginBottomMm, 4);
    EXPECT_EQ(version1.alphaMode, 2);

    // The version 0 record stops after the margins, so its alpha mode has to come from the
    // default.
    PrintSettings version0 = loaded(dir.write("v0.dat", settingsBytes(0, "*.png")));
    EXPECT_EQ(version0.layoutIndex, 3);
    EXPECT_EQ(version0.alphaMode, 1);

    // A flags value of -1 sets all 32 bits. Each flag must still come out as exactly 1, not as the
    // value of its bit, and the bits without a field must not make the record invalid.
    PrintSettings allFlags = loaded(dir.write("flags.dat", settingsBytes(1, "*.png", 0, -1)));
    for (uint8_t flag : {allFlags.decodeBmp, allFlags.decodeGif, allFlags.trimImages, allFlags.printFileNames,
                         allFlags.textOverImage, allFlags.keepAfterPrint, allFlags.showImageSize}) {
        EXPECT_EQ(flag, 1);
    }

    // A full-length text without its zero byte: the next field follows at once.
    Bytes unterminated = settingsBytes(1, std::string(260, 'c'));
    // Removes the zero byte, which stands right after 44 leading bytes and 260 characters. The
    // reader has to stop at 260 by count; if it looked for a zero any further, it would eat into
    // the font size and the checks for 12 and 2 below would fail.
    unterminated.erase(unterminated.begin() + 44 + 260);
    PrintSettings fullText = loaded(dir.write("full.dat", unterminated));
    EXPECT_EQ(fullText.acceptedFiles, std::string(260, 'c'));
    EXPECT_EQ(fullText.fontSize, 12);
    EXPECT_EQ(fullText.alphaMode, 2);

    // Bytes after a complete record are ignored and do not count as damage.
    Bytes extra = settingsBytes(1, "*.png");
    extra.insert(extra.end(), {1, 2, 3});
    EXPECT_EQ(loaded(dir.write("extra.dat", extra)).layoutIndex, 3);
}

TEST(SettingsFileTest, DamagedFilesGiveEveryDefault) {
    TempDir dir;
    Bytes cutInFontSize = settingsBytes(1, "*.png");
    // 44 leading bytes, the 6 bytes of the text with its zero, and half of the four-byte font
    // size.
    cutInFontSize.resize(44 + 6 + 2);
    Bytes shortFile = {1, 0, 0};
    Bytes laterVersion = settingsBytes(2, "*.png");
    Bytes badLayout = settingsBytes(1, "*.png", 7);
    Bytes emptyText = settingsBytes(1, "");
    // One mebibyte of FF bytes, whose first four read as version -1.
    Bytes huge(1 << 20, 0xFF);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // clang-format off
    const Case cases[] = {{"cut inside fontSize", cutInFontSize}, {"shorter than a version", shortFile},
                          {"version 2", laterVersion},           {"layoutIndex 7", badLayout},
                          {"empty pattern text", emptyText},     {"large garbage", huge}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isDefault(loaded(dir.write("damaged.dat", c.bytes))));
    }
    EXPECT_TRUE(isDefault(loaded(dir.file("missing.dat"))));
    // A path that exists but is a folder must end in the defaults, not in an exception.
    EXPECT_TRUE(isDefault(loaded(dir.makeDir("folder.dat"))));
    // Every length of a valid file short of complete.
    Bytes full = settingsBytes(1, "*.png");
    // The complete file has 74 bytes, so the cuts run from 0 to 73. A cut at 70 leaves exactly
    // what a version 0 record would hold, yet the version field says 1, so the missing alpha mode
    // still makes it damaged.
    for (size_t length = 0; length < full.size(); ++length) {
        EXPECT_TRUE(isDefault(loaded(dir.write("cut.dat", Bytes(full.begin(), full.begin() + length)))))
            << "cut at " << length;
    }
}

// What one field or the screen cannot take costs that field alone: the
// rest of the record is the user's and loads as stored.
TEST(SettingsFileTest, AFieldThatCannotBeUsedFallsBackAlone) {
    TempDir dir;
    const std::string path = dir.write("velloquin.dat", settingsBytes(1, "*.png"));
    const ScreenSize smaller{640, 480};
    // The stored 800 by 600 does not fit 640 by 480. Both sizes go back to the default 320 by 195
    // and are not trimmed to the screen.
    PrintSettings onSmallerScreen = loaded(path, &smaller);
    EXPECT_EQ(onSmallerScreen.windowWidth, 320);
    EXPECT_EQ(onSmallerScreen.windowHeight, 195);
    EXPECT_EQ(onSmallerScreen.columnWidths, (std::array<int32_t, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(onSmallerScreen.layoutIndex, 3);
    EXPECT_EQ(onSmallerScreen.acceptedFiles, "*.png");
    EXPECT_EQ(onSmallerScreen.marginBottomMm, 4);
    EXPECT_EQ(onSmallerScreen.alphaMode, 2);
    // Smaller than the default window too: still only the size is touched.
    const ScreenSize tiny{300, 100};
    EXPECT_EQ(loaded(path, &tiny).layoutIndex, 3);

    // 0x81 opens a two-byte character in code page 932, and the zero byte that follows cannot
    // complete it. The text as a whole falls back, including the part before the bad byte.
    PrintSettings badCodePage = loaded(dir.write("bad.dat", settingsBytes(1, "*.png;\x81")));
    EXPECT_EQ(badCodePage.acceptedFiles, PrintSettings().acceptedFiles);
    EXPECT_EQ(badCodePage.layoutIndex, 3);
    EXPECT_EQ(badCodePage.fontSize, 12);
    EXPECT_EQ(badCodePage.windowWidth, 800);
}

TEST(SettingsFileTest, TextsRoundTripInTheirCodePage) {
    TempDir dir;
    std::string path = dir.file("velloquin.dat");
    PrintSettings settings;
    // 259 bytes is the longest text that still leaves room for the zero byte in a field of 260.
    settings.acceptedFiles = std::string(253, 'a') + "*.JPG";  // 258 bytes
    settings.acceptedFiles += "9";                             // 259 bytes
    settings.fontSize = 11;
    settings.marginRightMm = 7;
    saveSettings(settings, path);
    PrintSettings back = loaded(path);
    EXPECT_EQ(back.acceptedFiles, settings.acceptedFiles);
    EXPECT_EQ(back.fontSize, 11);
    EXPECT_EQ(back.marginRightMm, 7);

    settings.acceptedFiles = "写真*.JPG;*.png";
    saveSettings(settings, path);
    EXPECT_EQ(loaded(path).acceptedFiles, "写真*.JPG;*.png");
    Bytes stored = readFile(path);
    std::string cp932 = *utf8ToCp932("写真");
    // Each of the two characters takes two bytes in code page 932, hence four bytes from offset
    // 44. This shows that the file holds the code page and not UTF-8, which a round trip alone
    // would not reveal.
    EXPECT_EQ(std::string(stored.begin() + 44, stored.begin() + 44 + 4), cp932);
}

std::string repeated(const std::string& text, size_t count) {
    std::string result;
    for (size_t i = 0; i < count; ++i) result += text;
    return result;
}

TEST(SettingsFileTest, TextsThatDoNotFitTheFieldOrTheCodePageAreStoredNotLost) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;  // as read back
    };
    // The limit is 259 bytes of code page 932, not characters. 130 two-byte characters need 260,
    // so 129 of them, 258 bytes, are kept and no half character is written; with one single-byte
    // character in front, 1 + 258 fills the field exactly and the final y is dropped. A character
    // without a counterpart becomes one question mark, however many UTF-8 bytes it had.
    const Case cases[] = {
        {"longer than the field", std::string(300, 'b'), std::string(259, 'b')},
        {"two-byte characters cut whole", repeated("あ", 130), repeated("あ", 129)},
        {"cut after a single-byte character", "x" + repeated("あ", 129) + "y", "x" + repeated("あ", 129)},
        {"characters the code page lacks", "写真📷*.jpg;ü*.png", "写真?*.jpg;?*.png"},
        {"broken UTF-8", "a\xC3*.bmp", "a?*.bmp"},
        {"very long with a missing character", repeated("ü", 100000), std::string(259, '?')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("velloquin.dat");
        PrintSettings settings;
        settings.acceptedFiles = c.text;
        settings.layoutIndex = 4;
        saveSettings(settings, path);
        PrintSettings back = loaded(path);
        EXPECT_EQ(back.acceptedFiles, c.stored);
        // An overlong text must not spill into or shift the fields around it.
        EXPECT_EQ(back.layoutIndex, 4);
    }
}

TEST(SettingsFileTest, AFailedSaveLeavesTheOldFileReadable) {
    TempDir dir;
    std::string path = dir.file("velloquin.dat");
    PrintSettings settings;
    settings.layoutIndex = 2;
    saveSettings(settings, path);

    // Read-only: left unchanged, nothing reported.
    settings.layoutIndex = 6;
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The save returns without an exception here, unlike the one onto a folder below, so a caller
    // cannot tell from it that nothing was stored.
    saveSettings(settings, path);
    EXPECT_EQ(loaded(path).layoutIndex, 2);

    // The folder cannot take the new file: nothing half-written replaces the old one.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string folderPath = dir.makeDir("as-folder.dat");
    EXPECT_THROW(saveSettings(settings, folderPath), Error);
}

// A disk that fills while saving: the old settings stay, and nothing is
// left beside them; a save that works leaves only the file itself.
TEST(SettingsFileTest, AFullDiskKeepsTheOldFileAndLeavesNothingBeside) {
    TempDir dir;
    std::string path = dir.file("velloquin.dat");
    PrintSettings settings;
    settings.layoutIndex = 2;
    saveSettings(settings, path);
    settings.layoutIndex = 6;
    {
        SystemCalls full = realSystemCalls();
        // Every write fails as on a full disk, with errno set because that is where a failed
        // system call leaves its reason.
        full.write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        // The replacement lasts only as long as this block, so the save after it writes through
        // the real calls again.
        ScopedSystemCalls seam(full);
        EXPECT_THROW(saveSettings(settings, path), Error);
    }
    EXPECT_EQ(loaded(path).layoutIndex, 2);
    saveSettings(settings, path);
    EXPECT_EQ(loaded(path).layoutIndex, 6);
    // Listed after both the failed and the successful save; a temporary file still in the folder
    // would appear as a second name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"velloquin.dat"});
}

TEST(SettingsFileTest, AFifoIsNeverOpenedAndGivesTheDefaults) {
    TempDir dir;
    std::string path = dir.file("velloquin.dat");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A writer that never writes would hold a read forever.
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Opening a FIFO for both reading and writing does not wait for a peer on Linux, so the test
    // itself cannot block here.
    ASSERT_GE(writer, 0);
    EXPECT_EQ(loaded(path).layoutIndex, PrintSettings{}.layoutIndex);
    ::close(writer);
}

TEST(SettingsFileTest, ALinkedFileIsReplacedWhereItLivesKeepingItsPermissions) {
    TempDir dir;
    std::string stored = dir.write("dotfiles/velloquin.dat", settingsBytes(1, "*.png"));
    ASSERT_EQ(chmod(stored.c_str(), 0600), 0);
    std::string link = dir.file("config/velloquin.dat");
    dir.makeDir("config");
    // The link is made with an absolute target in another folder, so a save that wrote its new
    // file beside the link would not reach the stored one.
    ASSERT_EQ(symlink(stored.c_str(), link.c_str()), 0);
    PrintSettings settings;
    settings.layoutIndex = 6;
    saveSettings(settings, link);
    struct stat info;
    // lstat looks at the link itself, which must still be a link; the stat further down follows it
    // to the file, whose mode must still be 0600 after the replacement.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(stored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(loaded(stored).layoutIndex, 6);
}

TEST(SettingsFileTest, LoadAndSaveFindTheUserConfigurationFolder) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The program's own folder does not exist yet under the fresh TempDir, so the save below has
    // to create it.
    EXPECT_EQ(settingsFile().fullPath(), dir.path() + "/velloquin/velloquin.dat");
    PrintSettings settings;
    settings.layoutIndex = 1;
    settings.save();
    PrintSettings back;
    back.load(nullptr);
    EXPECT_EQ(back.layoutIndex, 1);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vrel
