/*
 * Exercises paths, files, folders and folder walks against a real file system, with a fresh
 * TempDir in most tests. Some tests change state that belongs to the whole process, namely the
 * current folder and the descriptor limit, and must put it right before they end, because later
 * tests run in the same process. Walks mostly go through walk(), which also checks how an
 * enumerator behaves once it is used up.
 */
#include "vrel/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/file_enumerator.h"
#include "vrel/path.h"

namespace vrel {
namespace {

using testsupport::TempDir;

// Collects a whole walk in the order it is produced. After hasNext() turns false, next() must give
// an empty optional rather than fail.
std::vector<std::string> walk(const std::string& folder, const std::string& patterns, bool recursive) {
    std::vector<std::string> found;
    FileEnumerator enumerator(folder, patterns, recursive);
    while (enumerator.hasNext()) found.push_back(*enumerator.next());
    EXPECT_FALSE(enumerator.next().has_value());
    return found;
}

TEST(FileTest, ExistingAndMissingFiles) {
    TempDir dir;
    std::string path = dir.write("a.bmp", "12345");
    File file(path);
    EXPECT_EQ(file.fullPath(), path);
    EXPECT_EQ(file.size, 5u);
    EXPECT_GE(file.lastWriteTime.year, 2020);

    // A path that does not exist is still a valid File, with size 0 and a zero time; only an
    // existing folder is refused.
    File missing(dir.file("missing.bmp"));
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.lastWriteTime, SystemTime{});

    EXPECT_VREL_ERROR(File{dir.path()}, FileError, FileError::NotFile, "ファイルではありません。\n\n" + dir.path());
}

// A relative name is joined to the current folder, "." parts are dropped and repeated slashes
// become one. ".." stays as written: resolving it by text alone could name another place when the
// part before it is a link.
TEST(FileTest, PathsAreFullAndNormalised) {
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(File("x.png").fullPath(), dir.path() + "/x.png");
    EXPECT_EQ(File("./sub/../y.png").fullPath(), dir.path() + "/sub/../y.png");
    // Goes back before the last check, which uses an absolute path and does not depend on the
    // current folder.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(File("//tmp///z.png").fullPath(), "/tmp/z.png");
}

// The name is 4101 characters long with its slash, and the message must still carry all of it. An
// empty name is the same error, with nothing after the blank line.
TEST(FileTest, OverlongPathsAreInvalidNames) {
    std::string tooLong = "/" + std::string(4100, 'a');
    EXPECT_VREL_ERROR(File{tooLong}, FileError, FileError::InvalidFileName,
                      "ファイル名が正しくありません。\n\n" + tooLong);
    EXPECT_VREL_ERROR(File{""}, FileError, FileError::InvalidFileName, "ファイル名が正しくありません。\n\n");
}

TEST(FileTest, ParentOfAFileAndOfTheRoot) {
    EXPECT_EQ(File("/x.bmp").parent().fullPath(), "/");
    EXPECT_EQ(File("/tmp/x.bmp").parent().fullPath(), "/tmp");
    // The root is where climbing ends: it gives an error rather than itself, so a loop over
    // parents cannot run forever.
    EXPECT_VREL_ERROR(Dir("/").parent(), FileError, FileError::NoParentDirectory, "親ディレクトリは存在しません。");
}

TEST(DirTest, ConstructionChecksTheKind) {
    TempDir dir;
    std::string file = dir.write("f", "x");
    EXPECT_VREL_ERROR(Dir{file}, FileError, FileError::NotDirectory, "ディレクトリではありません。\n\n" + file);
    EXPECT_VREL_ERROR(Dir(Dir(dir.path()), "f"), FileError, FileError::NotDirectory,
                      "ディレクトリではありません。\n\n" + file);
    // A folder that does not exist yet is accepted, otherwise create() could never be called on
    // it.
    EXPECT_EQ(Dir(Dir(dir.path()), "new").fullPath(), dir.path() + "/new");
}

TEST(DirTest, CreateMakesEveryMissingLevel) {
    TempDir dir;
    // Creating a folder that is already there must not throw.
    Dir(dir.path()).create();
    Dir deep(dir.file("one/two"));
    deep.create();
    struct stat info;
    EXPECT_EQ(stat(dir.file("one/two").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // With true as the second argument, constructing the File makes the folders above it; only
    // those are checked here, not the file.
    File inside(dir.file("three/four/f.dat"), true);
    EXPECT_EQ(stat(dir.file("three/four").c_str(), &info), 0);

    // A plain file stands where a folder is needed, so the missing level cannot be made.
    std::string blocked = dir.write("plain", "x") + "/below";
    EXPECT_THROW(Dir(blocked).create(), FileError);
}

// The link inside the tree must go as a link. Following it would delete kept/c.bmp, which lies
// outside the tree.
TEST(DirTest, RemoveDeletesATreeButNotWhatALinkPointsTo) {
    TempDir dir;
    dir.write("tree/a.bmp", "x");
    dir.write("tree/sub/b.bmp", "y");
    dir.write("kept/c.bmp", "z");
    ASSERT_EQ(symlink(dir.file("kept").c_str(), dir.file("tree/link").c_str()), 0);
    Dir(dir.file("tree")).remove();
    struct stat info;
    EXPECT_NE(stat(dir.file("tree").c_str(), &info), 0);
    EXPECT_EQ(stat(dir.file("kept/c.bmp").c_str(), &info), 0);
    // Removing what is not there is no error, for folders and files alike.
    Dir(dir.file("missing")).remove();
    File(dir.file("missing.bmp")).remove();
}

TEST(FileTest, BesideTheExecutable) {
    File beside = fileBesideExecutable("velloquin.dat");
    char exe[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string exePath(exe, static_cast<size_t>(n));
    EXPECT_EQ(beside.fullPath(), exePath.substr(0, exePath.rfind('/')) + "/velloquin.dat");
}

// A missing folder and an empty one look the same to the caller: no files and no exception.
TEST(FileEnumeratorTest, MissingAndEmptyFoldersYieldNothing) {
    TempDir dir;
    EXPECT_FALSE(FileEnumerator(dir.file("missing"), "*.*", true).hasNext());
    EXPECT_FALSE(FileEnumerator(dir.path(), "*.*", true).hasNext());
}

// Whatever order the file system keeps, files come in name order and a
// subfolder's files where the subfolder's name comes.
TEST(FileEnumeratorTest, FilesComeInNameOrderSubfoldersWhereTheirNameComes) {
    TempDir dir;
    for (const char* name :
         {"IMG_10.jpg", "img_9.jpg", "s/y.jpg", "s/x.jpg", "IMG_100.jpg", "t.jpg", "empty/readme.txt", "a.jpg"})
        dir.write(name, "1");
    // Case is ignored and digits compare as numbers, so img_9 comes before IMG_10 and IMG_100. The
    // files of s come between IMG_100.jpg and t.jpg, and the folder without a matching file adds
    // nothing.
    EXPECT_EQ(walk(dir.path(), "*.jpg", true),
              (std::vector<std::string>{dir.file("a.jpg"), dir.file("img_9.jpg"), dir.file("IMG_10.jpg"),
                                        dir.file("IMG_100.jpg"), dir.file("s/x.jpg"), dir.file("s/y.jpg"),
                                        dir.file("t.jpg")}));
    EXPECT_EQ(walk(dir.path(), "*.jpg", false),
              (std::vector<std::string>{dir.file("a.jpg"), dir.file("img_9.jpg"), dir.file("IMG_10.jpg"),
                                        dir.file("IMG_100.jpg"), dir.file("t.jpg")}));
}

TEST(FileEnumeratorTest, PatternsAreCaseInsensitiveLists) {
    TempDir dir;
    dir.write("a.bmp", "1");
    dir.write("b.Png", "2");
    dir.write("c.jpg", "3");
    dir.write(".hidden.BMP", "4");
    dir.write("noext", "5");
    std::vector<std::string> found = walk(dir.path(), "*.BMP;*.PNG", false);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{dir.file("a.bmp"), dir.file("b.Png"), dir.file(".hidden.BMP")}));
    // "*.*" takes all five files, including "noext", which has no dot, and the hidden one.
    EXPECT_EQ(walk(dir.path(), "*.*", false).size(), 5u);
}

// A link to a folder is neither entered nor listed, while a link to a file counts as a file:
// real/b.bmp is found, and real/loop, which leads back to the top, is not.
TEST(FileEnumeratorTest, LinkedFoldersAreNotEnteredSoLoopsEnd) {
    TempDir dir;
    dir.write("real/a.bmp", "1");
    ASSERT_EQ(symlink(dir.path().c_str(), dir.file("real/loop").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("real/a.bmp").c_str(), dir.file("real/b.bmp").c_str()), 0);
    std::vector<std::string> found = walk(dir.path(), "*.*", true);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{dir.file("real/a.bmp"), dir.file("real/b.bmp")}));
}

TEST(FileEnumeratorTest, UnreadableFolderYieldsNothing) {
    // Root can read a folder whatever its mode, so the case cannot be set up there.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    dir.write("locked/a.bmp", "1");
    // The folder may stay locked at the end, since TempDir adds the owner's permissions again
    // before it deletes.
    chmod(dir.file("locked").c_str(), 0);
    EXPECT_TRUE(walk(dir.path(), "*.*", true).empty());
}

TEST(FileEnumeratorTest, ADeepTreeIsWalkedWholeWithFewFileDescriptors) {
    TempDir dir;
    std::string folder = dir.path();
    std::set<std::string> expected;
    for (int level = 0; level < 100; ++level) {
        folder += "/d";
        // write() puts the TempDir path in front itself, so that path and its slash are cut off
        // first: the first level is written as "d/f.bmp".
        expected.insert(dir.write(folder.substr(dir.path().size() + 1) + "/f.bmp", "x"));
    }
    // Far fewer descriptors than levels: one open folder per level would run out.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    struct rlimit low = previous;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without privileges.
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    FileEnumerator walker(dir.path(), "*.bmp", true);
    std::set<std::string> found;
    while (std::optional<std::string> path = walker.next()) found.insert(*path);
    // The limit holds for the whole process, so it is restored before the results are compared.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &previous), 0);
    EXPECT_EQ(found, expected);
    // Shows that no folder was dropped for want of a descriptor.
    EXPECT_TRUE(walker.unreadableFolders().empty());
}

TEST(FileEnumeratorTest, DeepTreesStopAtThePathLimitWithoutOverrun) {
    TempDir dir;
    std::string path = dir.path();
    std::string relative;
    // Build a chain deeper than the path limit, one level at a time.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Forty levels of 200 letters and a slash add 8040 characters, more than a single path
    // argument may hold on Linux. Stepping into each level keeps every name passed to mkdir and
    // chdir short.
    for (int i = 0; i < 40; ++i) {
        std::string name(200, static_cast<char>('a' + i % 26));
        ASSERT_EQ(mkdir(name.c_str(), 0777), 0);
        ASSERT_EQ(chdir(name.c_str()), 0);
    }
    FILE* leaf = fopen("deep.bmp", "w");
    ASSERT_NE(leaf, nullptr);
    fclose(leaf);
    // Leaves the deep chain, so that the process does not stand in a folder that is about to be
    // deleted.
    ASSERT_EQ(chdir("/"), 0);
    // The only file lies at the very bottom, beyond the limit, so nothing can be returned.
    EXPECT_TRUE(walk(dir.path(), "*.*", true).empty());
    // The folder past the limit is named, not skipped in silence.
    FileEnumerator enumerator(dir.path(), "*.*", true);
    // The walk has to run to its end before the list of overlong paths is read.
    while (enumerator.next()) {
    }
    // Each level has a single subfolder and the walk stops at the first one past the limit, so
    // exactly one path is reported. It starts with the letters of level 0, which shows that the
    // real path is kept.
    ASSERT_EQ(enumerator.overlongPaths().size(), 1u);
    EXPECT_GE(enumerator.overlongPaths()[0].size(), maxPathLength);
    EXPECT_TRUE(enumerator.overlongPaths()[0].starts_with(dir.path() + "/aaaa"));
}

}  // namespace
}  // namespace vrel
