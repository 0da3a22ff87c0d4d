/*
 * Pins down the codes, categories and user-visible texts of the error classes, which handlers and
 * messages depend on. A table checks what the base class holds, and separate tests cover the
 * fields of the derived classes, copying, catching by class and codes that have no text.
 */
#include "vrel/error.h"

#include <gtest/gtest.h>

namespace vrel {
namespace {

// The error is held by value as the base class, so a derived error is cut down to its code,
// category and message. Fields such as fileName or width are lost here and need a test of their
// own.
struct ErrorCase {
    const char* name;
    Error error;
    int32_t code;
    int32_t category;
    std::string message;
};

// Codes repeat between classes: 4 is both a stream and an image error, so only code and category
// together identify one. A file name, where given, follows the text after a blank line, and
// without one the blank line is left out too.
TEST(ErrorTest, EveryConstructorStoresItsFields) {
    // clang-format off
    const ErrorCase cases[] = {
        {"plain text", Error("追加に失敗しました。"), 2, 0, "追加に失敗しました。"},
        {"stream without name", StreamError(StreamError::InsufficientData), 4, 1, "入力に必要なデータが足りません。"},
        {"stream with name", StreamError(StreamError::NotFound, "/a/b.bmp"), 1, 1,
         "ファイルが見つかりません。\n\n/a/b.bmp"},
        {"invalid stream", StreamError(StreamError::InvalidStream), 10, 1, "無効なストリームを使用しました。。"},
        {"file with name", FileError(FileError::NotFile, "/x"), 7, 2, "ファイルではありません。\n\n/x"},
        {"output refused", FileError(FileError::OutputIsInput, "/p.jpg"), 10, 2,
         "出力先が入力ファイルと同じです。\n\n/p.jpg"},
        {"file without name", FileError(FileError::NoParentDirectory), 5, 2, "親ディレクトリは存在しません。"},
        {"image plain", ImageError(ImageError::DecodeFailed), 9, 4, "イメージの展開に失敗しました。"},
        {"image size", ImageError(ImageError::InvalidSize, 0, -5), 4, 4, "イメージの大きさが正しくありません(0x-5)"},
        {"image depth", ImageError(ImageError::UnsupportedDepth, 3), 7, 4, "非対応のイメージデータです(3bpp))"},
        {"image colours", ImageError(ImageError::InvalidColorCount, 257), 5, 4, "イメージの色数が正しくありません(257色)"},
        {"plugin path", ImageError(ImageError::PluginInvalid, "/p/x.spi"), 12, 4, "プラグインが正しくありません。\n\n/p/x.spi"},
        {"image too large", ImageError(ImageError::TooLarge), 17, 4, "イメージが大きすぎるため展開できません。"},
        {"printer general", PrinterError(-1), -1, 5, "プリンターエラーが発生しました。"},
        {"printer app abort", PrinterError(-2), -2, 5, "印刷が中止されました。"},
        {"printer user abort", PrinterError(-3), -3, 5, "印刷が中止されました。"},
        {"printer disk", PrinterError(-4), -4, 5, "スプールに必要なディスク領域がありません。"},
        {"printer memory", PrinterError(-5), -5, 5, "スプールに必要なメモリがありません。"},
        {"printer zero", PrinterError(0), 0, 5, "プリンターエラーが発生しました。"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Names the table row in a failure report, since the checks below are the same lines for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.code, c.code);
        EXPECT_EQ(c.error.category, c.category);
        EXPECT_EQ(c.error.message, c.message);
    }
}

TEST(ErrorTest, NamesAndNumbersAreKeptInTheirFields) {
    StreamError stream(StreamError::NotFound, "name");
    EXPECT_EQ(stream.fileName, "name");
    EXPECT_TRUE(StreamError(StreamError::InsufficientData).fileName.empty());

    ImageError size(ImageError::InvalidSize, 0, -5);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, -5);
    // Numbers that a constructor is not given stay 0: a size error leaves value at 0, and the
    // depth error below leaves width at 0.
    EXPECT_EQ(size.value, 0);

    ImageError depth(ImageError::UnsupportedDepth, 3);
    EXPECT_EQ(depth.value, 3);
    EXPECT_EQ(depth.width, 0);

    ImageError plugin(ImageError::PluginNotFound, "/p/x.spi");
    EXPECT_EQ(plugin.fileName, "/p/x.spi");
    // The plugin texts have a place for the path, so a leftover "%s" would mean the name was never
    // filled in.
    EXPECT_EQ(plugin.message.find("%s"), std::string::npos);
}

// Throwing by value may copy the error, so the derived fields must survive a copy as well as the
// base ones.
TEST(ErrorTest, CopiesKeepEveryField) {
    ImageError original(ImageError::InvalidSize, 7, 9);
    ImageError copy = original;
    EXPECT_EQ(copy.code, original.code);
    EXPECT_EQ(copy.category, original.category);
    EXPECT_EQ(copy.message, original.message);
    EXPECT_EQ(copy.width, 7);
    EXPECT_EQ(copy.height, 9);
}

TEST(ErrorTest, HandlersCatchByClass) {
    bool caughtAsBase = false;
    try {
        // Handlers are tried in order, so the stream handler stands first: it would take the error
        // if FileError were a kind of StreamError.
        throw FileError(FileError::NotFile, "x");
    } catch (const StreamError&) {
        FAIL() << "a stream handler caught a file error";
    } catch (const Error& error) {
        caughtAsBase = true;
        EXPECT_EQ(error.category, 2);
    }
    EXPECT_TRUE(caughtAsBase);
}

// One code lies past the end of its table and one before the start. The image error also passes a
// number, so the form with a value is covered for a missing text as well.
TEST(ErrorTest, CodeOutsideItsTableGivesAnEmptyTextNotACrash) {
    EXPECT_EQ(StreamError(static_cast<StreamError::Code>(99)).message, "");
    EXPECT_EQ(ImageError(static_cast<ImageError::Code>(-1), 3).message, "");
}

}  // namespace
}  // namespace vrel
