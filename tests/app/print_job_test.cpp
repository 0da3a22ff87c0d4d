#include "app/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "image/image.h"
#include "loaders/image_loader.h"
#include "loaders/loader_selection.h"
#include "print/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

// A4 at 300 dpi: a portrait printable area.
constexpr vrel::DeviceCaps portraitA4{2480, 3508, 300, 300};

struct Rgb {
    int red, green, blue;
};

// Also keeps the top-left pixel of every 24-bit image that reaches the device.
class PixelRecordingDevice : public vrel::RecordingPrintDevice {
public:
    PixelRecordingDevice(vrel::PrintRecording& recording, const vrel::DeviceCaps& caps, std::vector<Rgb>& pixels)
        : RecordingPrintDevice(recording, caps), pixels(pixels) {}

    std::unique_ptr<vrel::DeviceImage> prepareImage(const vrel::Image& image) override {
        if (image.bitCount() == 24) pixels.push_back({image.row(0)[2], image.row(0)[1], image.row(0)[0]});
        return RecordingPrintDevice::prepareImage(image);
    }

private:
    std::vector<Rgb>& pixels;
};

class PrintJobTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    app::FileList list{settings, host};
    TempDir dir;
    vrel::PrintRecording recording;
    std::vector<Rgb> pixels;

    void add(const std::string& name, const std::vector<unsigned char>& bytes) { list.AddPath(dir.write(name, bytes)); }

    app::PrintOutcome print(vrel::DeviceCaps caps = portraitA4) {
        return app::PrintList(list, settings, host, std::make_unique<PixelRecordingDevice>(recording, caps, pixels));
    }

    std::vector<std::string> prepared() const {
        std::vector<std::string> lines;
        for (const std::string& call : recording.calls) {
            if (call.starts_with("prepareImage(")) lines.push_back(call);
        }
        return lines;
    }

    std::vector<std::string> results() const {
        std::vector<std::string> texts;
        for (size_t i = 0; i < list.count(); ++i) texts.push_back(list.at(i).name + "=" + list.at(i).result);
        return texts;
    }
};

TEST_F(PrintJobTest, PrintedEntriesLeaveTheList) {
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"}) add(name, apptest::bmp(2, 2));
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 5u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(host.statusText, "0 個のファイルを登録");
    EXPECT_EQ(prepared().size(), 5u);
    EXPECT_EQ(recording.count("startDocument(Velloquin - 1.bmp)"), 1);
    EXPECT_EQ(recording.count("endDocument()"), 1);
    EXPECT_EQ(host.waitCursorChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.repaints, 5);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(PrintJobTest, BadFileInTheMiddleStaysWithItsMessage) {
    add("1.bmp", apptest::bmp(2, 2));
    add("bad.bmp", {'B', 'M', 0, 1});
    add("3.bmp", apptest::bmp(2, 2));
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 2u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_FALSE(outcome.stopped);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0).name, "bad.bmp");
    EXPECT_FALSE(list.at(0).result.empty());
    EXPECT_EQ(host.failedEntries, std::vector<std::string>{dir.file("bad.bmp") + ": " + list.at(0).result});
    EXPECT_EQ(host.statusText, "1 個のファイルを登録");
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(PrintJobTest, VanishedFileFailsOnlyItsEntry) {
    add("gone.bmp", apptest::bmp(2, 2));
    add("kept.bmp", apptest::bmp(2, 2));
    ASSERT_EQ(std::remove(dir.file("gone.bmp").c_str()), 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 1u);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.at(0).result.starts_with("ファイルが見つかりません。")) << list.at(0).result;
}

TEST_F(PrintJobTest, KeptEntriesShowSuccessAndPrintAgain) {
    settings.keepAfterPrint = 1;
    add("1.bmp", apptest::bmp(2, 2));
    add("bad.gif", {'G', 'I', 'F'});
    add("3.bmp", apptest::bmp(2, 2));
    print();
    std::vector<std::string> afterFirst = results();
    EXPECT_EQ(afterFirst[0], "1.bmp=成功");
    EXPECT_NE(afterFirst[1], "bad.gif=成功");
    EXPECT_NE(afterFirst[1], "bad.gif=");
    EXPECT_EQ(afterFirst[2], "3.bmp=成功");
    print();
    EXPECT_EQ(results(), afterFirst);
    EXPECT_EQ(prepared().size(), 4u);
    EXPECT_EQ(host.statusText, "3 個のファイルを登録");
}

struct TurnCase {
    const char* name;
    int32_t layoutIndex;
    bool rotate;
    int32_t width, height;
    const char* prepared;
};

class PrintJobTurns : public PrintJobTest, public testing::WithParamInterface<TurnCase> {};

TEST_P(PrintJobTurns, ImagesTurnToTheirCell) {
    settings.layoutIndex = GetParam().layoutIndex;
    settings.rotateImages = GetParam().rotate ? 1 : 0;
    add("a.bmp", apptest::bmp(GetParam().width, GetParam().height));
    print();
    EXPECT_EQ(prepared(), std::vector<std::string>{GetParam().prepared});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintJobTurns,
    testing::Values(TurnCase{"square_layout_landscape_image", 2, true, 6, 3, "prepareImage(3x6x24)"},
                    TurnCase{"square_layout_portrait_image", 2, true, 3, 6, "prepareImage(3x6x24)"},
                    TurnCase{"two_count_layout_landscape_image", 1, true, 6, 3, "prepareImage(6x3x24)"},
                    TurnCase{"two_count_layout_portrait_image", 1, true, 3, 6, "prepareImage(6x3x24)"},
                    TurnCase{"square_image_never", 1, true, 5, 5, "prepareImage(5x5x24)"},
                    TurnCase{"rotation_off", 2, false, 6, 3, "prepareImage(6x3x24)"}),
    [](const testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST_F(PrintJobTest, TransparencyIsFlattenedPalettesWithoutOpacityAreNot) {
    // Pure red at half opacity.
    const struct {
        const char* name;
        int32_t alphaMode;
        Rgb printed;
    } cases[] = {
        {"ignore: colours as stored", vrel::AlphaIgnore, {255, 0, 0}},
        {"over white", vrel::AlphaOverWhite, {255, 127, 127}},
        {"over black", vrel::AlphaOverBlack, {128, 0, 0}},
        {"any other mode: over black", 7, {128, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        settings.alphaMode = row.alphaMode;
        recording.calls.clear();
        pixels.clear();
        add("alpha.bmp", apptest::bmp(2, 2, 32, 0, 0, 255, 128));
        add("palette.bmp", apptest::bmp(2, 2, 8));
        print();
        EXPECT_EQ(prepared(), (std::vector<std::string>{"prepareImage(2x2x24)", "prepareImage(2x2x8)"}));
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_NEAR(pixels[0].red, row.printed.red, 1);
        EXPECT_NEAR(pixels[0].green, row.printed.green, 1);
        EXPECT_NEAR(pixels[0].blue, row.printed.blue, 1);
    }
}

TEST_F(PrintJobTest, CaptionTooLargeStopsBeforeAnythingPrints) {
    settings.printFileNames = 1;
    settings.fontSize = 16;
    settings.layoutIndex = 6;
    add("1.bmp", apptest::bmp(2, 2));
    app::PrintOutcome outcome = print({600, 800, 300, 300});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"文字が大きすぎます。"});
    EXPECT_EQ(recording.count("startDocument(Velloquin - 1.bmp)"), 0);
    EXPECT_TRUE(prepared().empty());
    EXPECT_EQ(results(), std::vector<std::string>{"1.bmp="});
    EXPECT_EQ(host.waitCursorChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.statusText, "1 個のファイルを登録");
}

TEST_F(PrintJobTest, PrinterFailureAtTheThirdEntryEndsTheJob) {
    settings.keepAfterPrint = 1;
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"}) add(name, apptest::bmp(2, 2));
    for (size_t i = 0; i < list.count(); ++i) list.setResult(i, "old");
    // One image a sheet: the third image starts the third page.
    recording.failCall("startPage", 3, vrel::SpoolerOutOfDisk);
    app::PrintOutcome outcome = print();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.printed, 2u);
    // The aborted document printed nothing, so no entry claims success.
    EXPECT_EQ(results(), (std::vector<std::string>{"1.bmp=old", "2.bmp=old", "3.bmp=old", "4.bmp=old", "5.bmp=old"}));
    EXPECT_EQ(host.warnings, std::vector<std::string>{"スプールに必要なディスク領域がありません。"});
    EXPECT_TRUE(host.failedEntries.empty());
    EXPECT_EQ(recording.count("abortDocument()"), 1);
    EXPECT_EQ(recording.count("endDocument()"), 0);
}

TEST_F(PrintJobTest, PrinterFailureLosesNoEntryWhenNotKeeping) {
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp"}) add(name, apptest::bmp(2, 2));
    recording.failCall("startPage", 2, vrel::SpoolerGeneralFailure);
    print();
    // The first sheet was abandoned with the document: its entry stays too.
    EXPECT_EQ(results(), (std::vector<std::string>{"1.bmp=", "2.bmp=", "3.bmp="}));
    EXPECT_EQ(host.warnings, std::vector<std::string>{"プリンターエラーが発生しました。"});
}

TEST_F(PrintJobTest, FailureToSubmitTheDocumentIsReported) {
    add("1.bmp", apptest::bmp(2, 2));
    recording.failCall("endDocument", 1, vrel::SpoolerOutOfDisk);
    app::PrintOutcome outcome = print();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(results(), std::vector<std::string>{"1.bmp="});
    EXPECT_EQ(host.warnings, std::vector<std::string>{"スプールに必要なディスク領域がありません。"});
}

TEST_F(PrintJobTest, ImageThatCannotBeDrawnFailsItsEntryOnly) {
    add("1.bmp", apptest::bmp(2, 2));
    add("2.bmp", apptest::bmp(2, 2));
    recording.failCall("prepareImage", 1, 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 1u);
    EXPECT_EQ(results(), std::vector<std::string>{"1.bmp=データの印刷が出来ませんでした。"});
}

TEST_F(PrintJobTest, ADocumentInWhichNothingCouldBeDrawnIsAbandoned) {
    add("1.bmp", apptest::bmp(2, 2));
    recording.failCall("prepareImage", 1, 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 0u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(recording.calls.back(), "abortDocument()");
    EXPECT_EQ(std::count(recording.calls.begin(), recording.calls.end(), "endDocument()"), 0);
}

TEST_F(PrintJobTest, EmptyListStartsNoDocument) {
    app::PrintOutcome outcome = print();
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(recording.count("endDocument()"), 0);
    EXPECT_EQ(host.statusText, "0 個のファイルを登録");
}

}  // namespace

namespace {

TEST_F(PrintJobTest, PhotosAreDecodedNoLargerThanTheirCellNeeds) {
    add("photo.jpg", testsupport::readFile(VELLOQUIN_TEST_DATA "/jpeg/baseline_420_37x23.jpg"));
    settings.layoutIndex = 6;  // 8x8: cells of 5x5 device pixels on this tiny sheet
    settings.rotateImages = 0;
    print({40, 40, 300, 300});
    // A quarter of 37x23 still gives both sides the 6 pixels a cell can show.
    ASSERT_EQ(prepared().size(), 1u);
    EXPECT_TRUE(prepared()[0].starts_with("prepareImage(10x6")) << prepared()[0];
    // The shared loader goes back to full pictures for everyone else.
    EXPECT_EQ(vrel::selectLoader(settings, vrel::KindJpeg).sufficientSide, 0);
}

TEST_F(PrintJobTest, EachEntryIsAnnouncedBeforeItIsDrawn) {
    add("a.bmp", apptest::bmp(2, 2));
    add("b.bmp", apptest::bmp(2, 2));
    print();
    EXPECT_EQ(host.printed, (std::vector<std::string>{"0/2 a.bmp", "1/2 b.bmp"}));
}

TEST_F(PrintJobTest, CancelDuringTheThirdEntryOfFiveSubmitsNothing) {
    add("1.bmp", apptest::bmp(2, 2));
    add("bad.bmp", {'B', 'M', 0, 1});
    for (const char* name : {"3.bmp", "4.bmp", "5.bmp"}) add(name, apptest::bmp(2, 2));
    host.cancelAfter = 2;  // asked for while the third entry is drawn
    app::PrintOutcome outcome = print();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(recording.count("endDocument()"), 0);
    EXPECT_EQ(recording.count("abortDocument()"), 1);
    ASSERT_EQ(list.count(), 5u);
    EXPECT_EQ(list.at(0).result, "") << "not marked as printed";
    EXPECT_FALSE(list.at(1).result.empty()) << "the damaged file's message is true and stays";
    EXPECT_EQ(list.at(2).result, "");
    EXPECT_EQ(host.statusText, "5 個のファイルを登録");
    EXPECT_TRUE(host.warnings.empty());
}

}  // namespace
