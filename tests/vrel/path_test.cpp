#include "vrel/path.h"

#include <gtest/gtest.h>

namespace vrel {
namespace {

TEST(PathTest, FullPathNormalises) {
    EXPECT_EQ(fullPathName("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(fullPathName("/../.."), "/");
    EXPECT_EQ(fullPathName(""), "");
    EXPECT_EQ(fullPathName("/" + std::string(maxPathLength, 'x')), "");
    EXPECT_EQ(fullPathName("/" + std::string(maxPathLength - 1, 'x')).size(), maxPathLength);
}

TEST(PathTest, Pieces) {
    struct Case {
        const char* path;
        const char* extension;
        const char* fileName;
        const char* folder;
    };
    const Case cases[] = {
        {"/pics/Photo.JPG", ".JPG", "Photo.JPG", "/pics"},
        {"/a.b.Gif", ".Gif", "a.b.Gif", "/"},
        {"/old.pics/picture", "", "picture", "/old.pics"},
        {"/x/README", "", "README", "/x"},
        {"/x/.hidden", ".hidden", ".hidden", "/x"},
    };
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
