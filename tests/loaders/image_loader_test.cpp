/*
 * Checks what image loaders share before a picture is decoded: telling format and kind from a
 * path's extension, refusing a folder, and refusing to work without a stream. The path functions
 * run on made-up paths, then on a real folder in a temporary directory. The stream check is
 * reached through a small loader that only asks its base class for the stream.
 */
#include "loaders/image_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using vrel::FileError;
using vrel::StreamError;

struct PathCase {
    const char* path;
    int32_t format;
    int32_t kind;
};

TEST(ImageLoaderTest, FormatAndKindFromExtension) {
    // The extension is what follows the last dot of the last path component, in either letter
    // case: image.jpg.txt counts as txt, and the dot in /old.pics/picture does not count.
    const PathCase cases[] = {
        {"/pics/Photo.JPG", vrel::FormatJpeg, vrel::KindJpeg},
        {"a.b.Gif", vrel::FormatGif, vrel::KindGif},
        {"scan.tiff", vrel::FormatTiff, vrel::KindOther},
        {"scan.TIF", vrel::FormatTiff, vrel::KindOther},
        {"README", vrel::FormatOther, vrel::KindOther},
        {"picture.webp", vrel::FormatOther, vrel::KindOther},
        {"/old.pics/picture", vrel::FormatOther, vrel::KindOther},
        {"/x/image.bmp", vrel::FormatBmp, vrel::KindBmp},
        {"/x/image.Png", vrel::FormatPng, vrel::KindPng},
        {"/x/image.jPeG", vrel::FormatJpeg, vrel::KindJpeg},
        {"/x/写真.JPG", vrel::FormatJpeg, vrel::KindJpeg},
        {"/x/image.jpg.txt", vrel::FormatOther, vrel::KindOther},
        {"/x/image.", vrel::FormatOther, vrel::KindOther},
        {"/x/.gif", vrel::FormatGif, vrel::KindGif},
        {"/x/image.jpgx", vrel::FormatOther, vrel::KindOther},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(vrel::formatFromPath(c.path), c.format);
        EXPECT_EQ(vrel::kindFromPath(c.path), c.kind);
    }
}

TEST(ImageLoaderTest, FolderIsNotAFile) {
    testsupport::TempDir temp;
    // The folder's name ends in .jpg, so an answer taken from the extension alone would wrongly
    // pass it as a JPEG.
    const std::string folder = temp.makeDir("album.jpg");
    EXPECT_VREL_ERROR(vrel::formatFromPath(folder), FileError, FileError::NotFile,
                      "ファイルではありません。\n\n" + folder);
    EXPECT_VREL_ERROR(vrel::kindFromPath(folder), FileError, FileError::NotFile,
                      "ファイルではありません。\n\n" + folder);
}

class StreamOnlyLoader : public vrel::ImageLoader {
public:
    void decode(vrel::Image&) override { checkedStream(); }
    // The stream's size comes back as the width, so a width of 3 shows that the three-byte stream
    // was reached.
    vrel::ImageInfo readInfo() override { return {static_cast<int32_t>(checkedStream().size()), 0, 0}; }
};

TEST(ImageLoaderTest, CheckedStreamRefusesMissingStream) {
    StreamOnlyLoader loader;
    EXPECT_VREL_ERROR(loader.readInfo(), StreamError, StreamError::InvalidStream, "無効なストリームを使用しました。。");
    const char bytes[3] = {1, 2, 3};
    vrel::MemoryReadStream stream(bytes, 3);
    loader.stream = &stream;
    EXPECT_EQ(loader.readInfo().width, 3);
}

}  // namespace
