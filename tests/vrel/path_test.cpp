/*
 * Checks the path helpers, which work on the text of a path, and in one test opens a normalised
 * path to see that it still leads to the file the kernel would find.
 */
#include "vrel/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "vrel/file_stream.h"

namespace vrel {
namespace {

TEST(PathTest, FullPathNormalises) {
    // "." and surplus slashes go, but ".." after a name stays, because that name may be a link.
    // Directly below the root ".." can go, since the root is its own parent.
    EXPECT_EQ(fullPathName("/a/./b/../c//d/"), "/a/b/../c/d");
    EXPECT_EQ(fullPathName("/../.."), "/");
    EXPECT_EQ(fullPathName("/../a/.."), "/a/..");
    EXPECT_EQ(fullPathName(""), "");
    // The leading slash counts towards the limit: one character too many gives an empty result,
    // while exactly maxPathLength is accepted.
    EXPECT_EQ(fullPathName("/" + std::string(maxPathLength, 'x')), "");
    EXPECT_EQ(fullPathName("/" + std::string(maxPathLength - 1, 'x')).size(), maxPathLength);
}

TEST(PathTest, DotDotAfterASymlinkLeadsWhereTheKernelSays) {
    // lnk -> elsewhere/inner: "lnk/../photo.jpg" is elsewhere/photo.jpg, not ./photo.jpg.
    testsupport::TempDir dir;
    dir.makeDir("elsewhere/inner");
    dir.write("elsewhere/photo.jpg", "there");
    dir.write("photo.jpg", "here");
    ASSERT_EQ(::symlink(dir.file("elsewhere/inner").c_str(), dir.file("lnk").c_str()), 0);
    const std::string full = fullPathName(dir.file("lnk/../photo.jpg"));
    EXPECT_EQ(full, dir.file("lnk/../photo.jpg"));
    FileReadStream stream(full);
    char text[5] = {};
    stream.read(text, 5);
    EXPECT_EQ(std::string(text, 5), "there");
}

// Only a dot in the last component starts an extension, so "/old.pics/picture" has none, while
// ".hidden" is all extension. The folder keeps its slash only when it is the root.
TEST(PathTest, Pieces) {
    struct Case {
        const char* path;
        const char* extension;
        const char* fileName;
        const char* folder;
    };
    // clang-format off
    const Case cases[] = {
        {"/pics/Photo.JPG", ".JPG", "Photo.JPG", "/pics"},
        {"/a.b.Gif", ".Gif", "a.b.Gif", "/"},
        {"/old.pics/picture", "", "picture", "/old.pics"},
        {"/x/README", "", "README", "/x"},
        {"/x/.hidden", ".hidden", ".hidden", "/x"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(findExtension(c.path), c.extension);
        EXPECT_EQ(findFileName(c.path), c.fileName);
        EXPECT_EQ(removeFileSpec(c.path), c.folder);
    }
    EXPECT_EQ(combinePath("/a", "b"), "/a/b");
    EXPECT_EQ(combinePath("/", "b"), "/b");
    EXPECT_EQ(combinePath("rel", "b"), "rel/b");
    EXPECT_TRUE(isRootPath("/"));
    EXPECT_FALSE(isRootPath("/a"));
}

}  // namespace
}  // namespace vrel
