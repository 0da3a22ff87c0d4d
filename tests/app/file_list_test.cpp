/*
 * Checks how files get into the print list, what its rows show, how they are ordered and what the
 * host and the observers are told. Tests write real files into a temporary folder, hand them over
 * by AddPath or AddFile, then read the rows back and look at what the fake host recorded. The list
 * works on the same settings object as the test, so a setting changed after the list was built
 * counts from the next call on. Folder walks announce files to the host and ask it about
 * cancelling, so the host's counters decide where a walk stops.
 */
#include "app/file_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "app/file_list_observer.h"
#include "fake_host.h"
#include "recording_observer.h"
#include "settings/print_settings.h"
#include "support/exif_bytes.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

// Members are built in the order they stand here and destroyed in reverse: settings and host come
// before the list that is constructed from them and uses them until its end. Moving the list above
// them would hand it objects not yet built.
class FileListTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    app::FileList list{settings, host};
    TempDir dir;

    // Names come in row order and without their folders. A test whose files come from a folder
    // walk sorts them first unless the order itself is being checked.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (size_t i = 0; i < list.count(); ++i) result.push_back(list.at(i).name);
        return result;
    }
};

// The name becomes the end of the test's name, so it may hold only letters, digits and underscores
// and must differ from case to case.
struct SizeCase {
    const char* name;
    size_t bytes;
    const char* text;
};

class FileListSizes : public FileListTest, public testing::WithParamInterface<SizeCase> {};

// A started kilobyte counts as a whole one: 1025 bytes give 2k and a single byte 1k, while an
// empty file stays at 0k. The extension is of no known kind, yet the file is listed because it is
// named directly.
TEST_P(FileListSizes, KilobytesRoundedUp) {
    list.AddPath(dir.write("a.bin", std::vector<unsigned char>(GetParam().bytes, 'x')));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0).sizeText, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileListSizes,
                         testing::Values(SizeCase{"empty", 0, "0k"}, SizeCase{"one_byte", 1, "1k"},
                                         SizeCase{"one_kilobyte", 1024, "1k"},
                                         SizeCase{"one_kilobyte_and_a_byte", 1025, "2k"}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// 2^42 bytes are 2^32 kilobytes, one more than 32 bits can hold. The largest 64-bit size rounds up
// to 2^54 kilobytes; adding 1023 before dividing would wrap round to 1022 and come out as 0k.
TEST(SizeText, LargeFilesAreNotCutTo32Bits) {
    EXPECT_EQ(app::sizeText(uint64_t{1} << 42), "4294967296k");
    EXPECT_EQ(app::sizeText(UINT64_MAX), "18014398509481984k");
}

struct KindCase {
    const char* file;
    int32_t kind;
    const char* text;
};

// The contents are a single letter, so the kind can come only from the extension, whatever its
// case. Unknown extensions get kind 0 but are still listed, since the patterns apply to folders
// only.
TEST_F(FileListTest, KindFromTheExtensionAnyFileNamedDirectly) {
    const KindCase cases[] = {{"a.bmp", 1, "BMP"},   {"b.PNG", 2, "PNG"},       {"c.jpg", 3, "JPEG"},
                              {"d.JPEG", 3, "JPEG"}, {"e.gif", 4, "GIF"},       {"f.tif", 0, "不明"},
                              {"g.txt", 0, "不明"},  {"noextension", 0, "不明"}};
    for (const KindCase& row : cases) list.AddPath(dir.write(row.file, "x"));
    ASSERT_EQ(list.count(), std::size(cases));
    for (size_t i = 0; i < list.count(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(list.at(i).name, cases[i].file);
        EXPECT_EQ(list.at(i).kind, cases[i].kind);
        EXPECT_EQ(list.at(i).kindText, cases[i].text);
        EXPECT_EQ(list.at(i).path, dir.file(cases[i].file));
        EXPECT_EQ(list.at(i).imageSize, "");
        EXPECT_EQ(list.at(i).result, "");
    }
    // All eight rows count, the three of unknown kind among them.
    EXPECT_EQ(host.statusText, "8 個のファイルを登録");
    EXPECT_TRUE(host.warnings.empty());
}

// AddPath joins a relative path to the working folder and drops "." steps, but keeps "..": where a
// folder is a symbolic link, "sub/.." need not lead back to where it started.
TEST_F(FileListTest, RelativePathsAreMadeFull) {
    dir.write("sub/a.bmp", "x");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    list.AddPath("sub/../sub/./a.bmp");
    // The working folder belongs to the whole process, so it is put back before the rows are
    // checked; otherwise a failing check would leave the tests that follow in the temporary
    // folder.
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(list.count(), 1u);
    // ".." is left for the kernel, which alone knows where it leads.
    EXPECT_EQ(list.at(0).path, dir.file("sub/../sub/a.bmp"));
}

// Only the last extension counts, so "h.bmp.bak" is left out, and a leading dot does not hide a
// picture. The names are sorted by byte value before comparing: "." comes before capitals, and
// capitals before small letters.
TEST_F(FileListTest, FolderRecursionWithTheDefaultPatternsInAnyCase) {
    for (const char* file : {"a.bmp", "B.PNG", "sub/c.Jpg", "sub/deeper/d.jpeg", "e.GiF", "f.tif", "g.txt",
                             "sub/h.bmp.bak", ".hidden.png"}) {
        dir.write(file, "x");
    }
    dir.makeDir("empty");
    list.AddPath(dir.path());
    std::vector<std::string> found = names();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{".hidden.png", "B.PNG", "a.bmp", "c.Jpg", "d.jpeg", "e.GiF"}));
    EXPECT_EQ(host.statusText, "6 個のファイルを登録");
}

// The second call walks a folder that holds one text file and the empty folder of the first call.
// Finding nothing is a normal outcome, not a warning.
TEST_F(FileListTest, FolderWithoutMatchesAddsNothingQuietly) {
    dir.write("only.txt", "x");
    list.AddPath(dir.makeDir("nothing"));
    list.AddPath(dir.path());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(host.warnings.empty());
}

// The setting replaces the default patterns for the walk, which therefore takes a.tif and passes
// over b.png. Naming b.png directly adds it all the same.
TEST_F(FileListTest, AcceptedFilesApplyOnlyToFolders) {
    settings.acceptedFiles = "*.tif";
    dir.write("a.tif", "x");
    dir.write("b.png", "x");
    list.AddPath(dir.path());
    list.AddPath(dir.file("b.png"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.tif", "b.png"}));
}

TEST_F(FileListTest, DuplicatesAreKept) {
    std::string path = dir.write("a.png", "x");
    list.AddPath(path);
    list.AddPath(path);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(0).path, list.at(1).path);
}

// A missing path and an empty one are not failures and cause no warning. A pipe met inside a
// folder is passed over, but the same pipe named directly is refused with a warning. Reading it is
// no option: opening a pipe ordinarily waits for a writer, and /dev/zero has no end.
TEST_F(FileListTest, ThingsThatAreNotFilesAreLeftOutAndReportedOnlyWhenNamed) {
    std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(list.AddPath(dir.file("missing.png")).failures(), 0u);
    list.AddPath("");
    EXPECT_EQ(list.AddPath(dir.path()).failures(), 0u);  // the folder's only match is the pipe
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(list.AddPath(fifo).refused, 1u);
    EXPECT_EQ(list.AddPath("/dev/zero").refused, 1u);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(host.warnings, (std::vector<std::string>(2, "通常のファイルではないため読み込めません。")));
}

// A bare name without a folder is refused with the name in the message; AddFile does not complete
// it as AddPath does. A full path to a file that does not exist gets the general message. Both
// leave the row already there and its count alone.
TEST_F(FileListTest, AddFileFailuresGoToTheHostAndLeaveTheListUnchanged) {
    list.AddPath(dir.write("good.png", "x"));
    list.AddFile("no-folder.png");
    list.AddFile(dir.file("vanished.png"));
    EXPECT_EQ(names(), std::vector<std::string>{"good.png"});
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"ファイル名が正しくありません。\n\nno-folder.png",
                                                       "リストの追加に失敗しました。"}));
    EXPECT_EQ(host.statusText, "1 個のファイルを登録");
}

// With the column shown, sizes are filled in while adding. A damaged header and an unknown kind
// both read as unknown, and neither keeps the file off the list nor raises a warning.
TEST_F(FileListTest, ImageSizeFromTheHeaderOrUnknown) {
    settings.showImageSize = 1;
    list.AddPath(dir.write("good.bmp", apptest::bmp(3, 2)));
    list.AddPath(dir.write("damaged.bmp", "BMnot really"));
    list.AddPath(dir.write("other.xyz", "x"));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.at(0).imageSize, "3x2 24bit");
    EXPECT_EQ(list.at(1).imageSize, "不明");
    EXPECT_EQ(list.at(2).imageSize, "不明");
    EXPECT_TRUE(host.warnings.empty());
}

// A photo stored sideways shows the size it prints at, upright.
TEST_F(FileListTest, ImageSizeOfAPhotoIsItsUprightSize) {
    // Orientation 6 means a quarter turn, so width and height change places: 40x30 as stored is
    // shown as 30x40.
    settings.showImageSize = 1;
    const auto stored = testsupport::jpegBytes(40, 30, [](int, int) { return testsupport::Rgb{9, 9, 9}; });
    list.AddPath(dir.write("upright.jpg", stored));
    list.AddPath(dir.write("sideways.jpg", testsupport::withSegments(stored, {testsupport::exifSegment(6)})));
    EXPECT_EQ(list.at(0).imageSize, "40x30 24bit");
    EXPECT_EQ(list.at(1).imageSize, "30x40 24bit");
}

// An empty cell means not read yet, the unknown text means read without success. Filling the empty
// cells therefore skips this row even after the file has been mended; only FillImageSize, asked
// for the row itself, reads it again and finds 5x4.
TEST_F(FileListTest, ShownColumnFillsEmptyCellsButDoesNotRetryUnknown) {
    std::string path = dir.write("late.bmp", "broken");
    list.AddPath(path);
    EXPECT_EQ(list.at(0).imageSize, "");
    list.fillEmptyImageSizes();
    EXPECT_EQ(list.at(0).imageSize, "不明");
    dir.write("late.bmp", apptest::bmp(5, 4));
    list.fillEmptyImageSizes();
    EXPECT_EQ(list.at(0).imageSize, "不明");
    list.FillImageSize(0);
    EXPECT_EQ(list.at(0).imageSize, "5x4 24bit");
}

// The kind's text is stored in the row when the file is added, so switching off the decoder later
// does not alter rows that are already there.
TEST_F(FileListTest, KindIsFixedAtRegistration) {
    list.AddPath(dir.write("a.bmp", apptest::bmp(1, 1)));
    settings.decodeBmp = 0;
    EXPECT_EQ(list.at(0).kindText, "BMP");
}

// Removing row 0 moves the others up, and removing row 7, which does not exist, does nothing. The
// status text is asked for explicitly after clearing, before it is compared.
TEST_F(FileListTest, RemoveClearAndResults) {
    for (const char* file : {"a.png", "b.png", "c.png"}) list.AddPath(dir.write(file, "x"));
    list.setResult(1, app::Message(app::MessageId::Success));
    EXPECT_EQ(list.at(1).result, "成功");
    list.remove(0);
    list.remove(7);
    EXPECT_EQ(names(), (std::vector<std::string>{"b.png", "c.png"}));
    list.clear();
    list.UpdateStatusText();
    EXPECT_EQ(host.statusText, "0 個のファイルを登録");
}

// Two files are added one by one and by folder, three rows in all, each with its own pair of
// notifications. The sizes read while adding cause no "changed" event; the two that appear come
// from setResult on row 1 and FillImageSize on row 2. Clearing is told as one reset, not as single
// removals.
TEST_F(FileListTest, ObserversSeeEveryChangeOnceInOrder) {
    apptest::RecordingObserver observer;
    list.addObserver(&observer);
    settings.showImageSize = 1;
    list.AddFile(dir.write("a.bmp", apptest::bmp(2, 2)));
    list.AddFile(dir.file("missing.bmp"));  // refused: no row, no notification
    list.AddPath(dir.file("gone"));
    dir.write("f/b.bmp", apptest::bmp(2, 2));
    dir.write("f/c.bmp", apptest::bmp(2, 2));
    list.AddPath(dir.file("f"));
    list.setResult(1, app::Message(app::MessageId::Literal, {"x"}));
    list.FillImageSize(2);
    list.remove(0);
    list.remove(7);  // no such row: nothing to tell
    list.clear();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"insert 0-0", "inserted 0-0", "insert 1-1", "inserted 1-1",
                                                         "insert 2-2", "inserted 2-2", "changed 1", "changed 2",
                                                         "remove 0-0", "removed 0-0", "reset", "was reset"}));
    // After the observer has been taken off, another file is added: the count stays at the twelve
    // events listed above.
    list.removeObserver(&observer);
    list.AddFile(dir.file("f/b.bmp"));
    EXPECT_EQ(observer.events.size(), 12u);
}

// A view that reads the row it is told about: the row must exist, complete.
class ReadingObserver : public apptest::RecordingObserver {
public:
    // Keeps a reference, so the list must outlive the observer.
    explicit ReadingObserver(const app::FileList& list) : list(list) {}
    // Reads the rows inside the notification itself. A row announced before it was stored, or
    // before its size was read, would show up here as a wrong text.
    void rowsInserted(size_t first, size_t last) override {
        for (size_t row = first; row <= last; ++row) seen.push_back(list.at(row).name + " " + list.at(row).imageSize);
    }
    // The row is still in the list at this moment and can be read; once the removal is done its
    // index belongs to the next row.
    void rowsAboutToBeRemoved(size_t first, size_t) override { seen.push_back("-" + list.at(first).name); }
    const app::FileList& list;
    std::vector<std::string> seen;
};

TEST_F(FileListTest, ANewRowIsCompleteWhenItIsAnnounced) {
    ReadingObserver observer(list);
    list.addObserver(&observer);
    settings.showImageSize = 1;
    list.AddFile(dir.write("a.bmp", apptest::bmp(3, 2)));
    list.remove(0);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"a.bmp 3x2 24bit", "-a.bmp"}));
}

// A path that does not exist is counted under "missing" and not among the failures, so a caller
// who wants to report it has to look at that count as well.
TEST_F(FileListTest, RegistrationCountsWhatItDid) {
    dir.write("f/a.bmp", apptest::bmp(2, 2));
    dir.write("f/b.bmp", apptest::bmp(2, 2));
    app::RegistrationCounts folder = list.AddPath(dir.file("f"));
    EXPECT_EQ(folder.added, 2u);
    EXPECT_EQ(folder.failures(), 0u);
    app::RegistrationCounts missing = list.AddPath(dir.file("nothing.bmp"));
    EXPECT_EQ(missing.missing, 1u);
    EXPECT_EQ(missing.added, 0u);
    EXPECT_TRUE(host.warnings.empty()) << "a missing path is the caller's to report";
}

// The link's name matches the patterns but leads nowhere. Found in a walk, it adds no row, no
// failure and no warning.
TEST_F(FileListTest, ADanglingLinkInAFolderIsSkippedSilently) {
    dir.write("f/a.bmp", apptest::bmp(2, 2));
    ASSERT_EQ(::symlink(dir.file("nowhere.bmp").c_str(), dir.file("f/link.bmp").c_str()), 0);
    app::RegistrationCounts counts = list.AddPath(dir.file("f"));
    EXPECT_EQ(names(), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(counts.failures(), 0u);
    EXPECT_TRUE(host.warnings.empty());
}

// The rest of the folder is still registered when one subfolder cannot be opened. Root is not held
// back by the mode bits, so the test would prove nothing there.
TEST_F(FileListTest, AnUnreadableFolderIsReportedOnceByName) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    dir.write("f/a.bmp", apptest::bmp(2, 2));
    dir.write("f/locked/b.bmp", apptest::bmp(2, 2));
    ASSERT_EQ(::chmod(dir.file("f/locked").c_str(), 0), 0);
    // The mode is put back straight after the walk, before the checks, so that the folder can be
    // opened again whatever they find.
    app::RegistrationCounts counts = list.AddPath(dir.file("f"));
    ::chmod(dir.file("f/locked").c_str(), 0755);
    EXPECT_EQ(names(), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(counts.unreadableFolders, 1u);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"ディレクトリの読み込みに失敗しました。"});
}

// The host cancels once more than cancelAfter announcements were made. The entry put in by hand
// makes that 1 > 0 before the walk announces anything, so not even the first file is added.
TEST_F(FileListTest, AFolderWalkStopsWhenTheHostCancels) {
    dir.write("f/a.bmp", apptest::bmp(2, 2));
    dir.write("f/b.bmp", apptest::bmp(2, 2));
    host.cancelAfter = 0;
    host.printed.push_back("anything");  // cancel is asked for at once
    app::RegistrationCounts counts = list.AddPath(dir.file("f"));
    EXPECT_TRUE(counts.cancelled);
    EXPECT_EQ(list.count(), 0u);
}

// A folder larger than a batch, with pictures of every size, damaged ones
// and other files: its headers are read on every core, yet the rows, their
// order, their texts and the notifications are what reading them one by
// one in the walk's order gives.
TEST_F(FileListTest, SizesReadOnEveryCoreLeaveTheListAsReadingOneByOne) {
    std::vector<std::string> expectedSizes;
    // Numbers from 1000 to 1149 give names of equal length. Remainders spread the kinds: i = 3 is
    // damaged, i = 5 is a .tif, and i = 14 is a sound picture of 15x2.
    for (int i = 0; i < 150; ++i) {
        const std::string stem = "f/" + std::to_string(1000 + i);
        if (i % 7 == 3) {
            dir.write(stem + ".bmp", "BMdamaged");
        } else if (i % 11 == 5) {
            dir.write(stem + ".tif", "II*");
        } else {
            dir.write(stem + ".bmp", apptest::bmp(1 + i, 1 + i % 13));
        }
    }
    // The default patterns would pass over the .tif files, and the walk would then add fewer than
    // 150 rows.
    settings.acceptedFiles = "*.*";
    app::FileList oneByOne(settings, host);
    // The first pass reads the sizes while adding, so the later fill finds no empty cell. The
    // second adds rows with blank cells and fills them afterwards.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "column shown while adding" : "column shown afterwards");
        settings.showImageSize = shown;
        app::FileList parallel(settings, host);
        apptest::RecordingObserver observer;
        parallel.addObserver(&observer);
        // The host serves both passes, and its records are compared by row number below, so those
        // of the first pass must go.
        host.registered.clear();
        app::RegistrationCounts counts = parallel.AddPath(dir.file("f"));
        EXPECT_EQ(counts.added, 150u);
        EXPECT_EQ(host.registered.size(), 150u);
        settings.showImageSize = 1;
        parallel.fillEmptyImageSizes();
        ASSERT_EQ(parallel.count(), 150u);
        std::vector<std::string> expectedEvents;
        for (size_t row = 0; row < 150; ++row) {
            expectedEvents.push_back("insert " + std::to_string(row) + "-" + std::to_string(row));
            expectedEvents.push_back("inserted " + std::to_string(row) + "-" + std::to_string(row));
        }
        // Only the pass that added blank cells expects a change for each row, in row order and
        // after all insertions.
        for (size_t row = 0; !shown && row < 150; ++row) expectedEvents.push_back("changed " + std::to_string(row));
        EXPECT_EQ(observer.events, expectedEvents);
        for (size_t row = 0; row < parallel.count(); ++row) {
            const app::FileEntry& entry = parallel.at(row);
            EXPECT_EQ(entry.path, host.registered[row]) << "in the walk's order";
            oneByOne.AddFile(entry.path);
            oneByOne.FillImageSize(oneByOne.count() - 1);
            EXPECT_EQ(entry.imageSize, oneByOne.at(oneByOne.count() - 1).imageSize) << entry.path;
        }
        parallel.removeObserver(&observer);
    }
}

// Cancelling needs more than 70 announcements, so it takes effect after the 71st file, and that
// file is still added. The rows kept must all have their sizes, so work already begun is finished
// before the walk returns.
TEST_F(FileListTest, AFolderWalkCancelledMidwayKeepsWhatWasRegistered) {
    for (int i = 0; i < 100; ++i) dir.write("f/" + std::to_string(i) + ".bmp", apptest::bmp(2, 1 + i % 5));
    settings.showImageSize = 1;
    host.cancelAfter = 70;
    app::RegistrationCounts counts = list.AddPath(dir.file("f"));
    EXPECT_TRUE(counts.cancelled);
    EXPECT_EQ(counts.added, 71u);
    ASSERT_EQ(list.count(), 71u);
    for (size_t row = 0; row < list.count(); ++row) {
        EXPECT_EQ(list.at(row).path, host.registered[row]);
        EXPECT_NE(list.at(row).imageSize, "");
    }
}

}  // namespace

namespace {

// Names, dates taken and modification times that disagree: each order gives
// its own sequence.
class FileListSortOrders : public FileListTest {
protected:
    // Without a date taken the picture gets no EXIF at all. Both file times are set before
    // AddPath, because a sorted list uses them to place the row while adding it.
    void addPhoto(const std::string& name, const char* taken, time_t modified) {
        std::vector<unsigned char> jpeg = testsupport::jpegBytes(4, 4, [](int, int) {
            return testsupport::Rgb{1, 2, 3};
        });
        if (taken)
            jpeg =
                testsupport::withExifSegment(jpeg, testsupport::exifBlock({}, {testsupport::exifText(0x9003, taken)}));
        const std::string path = dir.write(name, jpeg);
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        list.AddPath(path);
    }
    void addAll() {
        addPhoto("IMG_10.jpg", "2024:03:01 12:00:00", 3000);
        addPhoto("img_9.jpg", "2024:06:01 12:00:00", 1000);
        addPhoto("IMG_2.jpg", "2024:01:01 12:00:00", 2000);
        // No EXIF: its modification time stands for the date taken (1970 here).
        addPhoto("z.jpg", nullptr, 500);
    }
};

// By name, digits compare as numbers and case is ignored, so 2 comes before 9 and 9 before 10. By
// modification time the order is 500, 1000, 2000, 3000. The last case returns to the given order
// after three other sortings, so the list must remember the order of adding. Each sorting is told
// as one reset.
TEST_F(FileListSortOrders, EachOrderAndBackToTheGivenOne) {
    addAll();
    const std::vector<std::string> given{"IMG_10.jpg", "img_9.jpg", "IMG_2.jpg", "z.jpg"};
    EXPECT_EQ(names(), given);
    struct Case {
        vrel::SortOrder order;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {vrel::SortOrder::Name, {"IMG_2.jpg", "img_9.jpg", "IMG_10.jpg", "z.jpg"}},
        {vrel::SortOrder::Date, {"z.jpg", "IMG_2.jpg", "IMG_10.jpg", "img_9.jpg"}},
        {vrel::SortOrder::Modified, {"z.jpg", "img_9.jpg", "IMG_2.jpg", "IMG_10.jpg"}},
        {vrel::SortOrder::Given, given},
    };
    apptest::RecordingObserver observer;
    list.addObserver(&observer);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vrel::sortOrderName(c.order)));
        observer.events.clear();
        settings.sheet.sortOrder = c.order;
        list.sortEntries();
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(observer.events, (std::vector<std::string>{"reset", "was reset"}));
    }
    list.removeObserver(&observer);
}

// Times beyond 2262 no longer fit in nanoseconds since 1970: they still sort last.
TEST_F(FileListSortOrders, FarFutureModificationTimesSortLast) {
    // The added time is 10413792000 seconds. In nanoseconds that is about 1.04e19, above the
    // signed 64-bit limit of about 9.22e18; wrapped round, it would be negative and sort first.
    addAll();
    addPhoto("2300.jpg", nullptr, time_t{10413792000});
    settings.sheet.sortOrder = vrel::SortOrder::Modified;
    list.sortEntries();
    EXPECT_EQ(names(), (std::vector<std::string>{"z.jpg", "img_9.jpg", "IMG_2.jpg", "IMG_10.jpg", "2300.jpg"}));
}

// A date in February falls between January and March, so the row goes in at index 2 with an
// ordinary insertion and no reset. The modification times given here, 9000 and 1, play no part
// while a date taken exists.
TEST_F(FileListSortOrders, FilesAddedLaterGoWhereTheOrderPutsThem) {
    settings.sheet.sortOrder = vrel::SortOrder::Date;
    addAll();
    EXPECT_EQ(names(), (std::vector<std::string>{"z.jpg", "IMG_2.jpg", "IMG_10.jpg", "img_9.jpg"}));
    apptest::RecordingObserver observer;
    list.addObserver(&observer);
    addPhoto("between.jpg", "2024:02:01 00:00:00", 9000);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"insert 2-2", "inserted 2-2"}));
    // The same date again goes after its equal by name.
    addPhoto("IMG_3.jpg", "2024:01:01 12:00:00", 1);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"z.jpg", "IMG_2.jpg", "IMG_3.jpg", "between.jpg", "IMG_10.jpg", "img_9.jpg"}));
    list.removeObserver(&observer);
}

// Equal names in different folders: by full path.
TEST_F(FileListSortOrders, NameTiesGoByTheFullPath) {
    // Numbers in folder names compare by value too: a2 comes before a10, which plain text order
    // would reverse. The files are added in a different order from the expected one.
    settings.sheet.sortOrder = vrel::SortOrder::Name;
    for (const char* path : {"b/same.jpg", "a2/same.jpg", "a10/same.jpg"})
        list.AddPath(dir.write(path, apptest::bmp(1, 1)));
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.count(); ++i) paths.push_back(list.at(i).path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{dir.file("a2/same.jpg"), dir.file("a10/same.jpg"), dir.file("b/same.jpg")}));
}

}  // namespace
