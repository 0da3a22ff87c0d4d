/*
 * Runs whole print jobs against a device that records its calls instead of printing. A test adds
 * files to the list, sets the layout and options, lets PrintList do the job, and then compares the
 * device's calls, the pixels that reached it, the host's messages and the rows left behind. Rows
 * change to success or leave the list only once the document has been submitted. Many tests run
 * with no worker and with several, because decoding ahead must not change anything that can be
 * seen.
 */
#include "app/print_job.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "image/image.h"
#include "image/rotation.h"
#include "loaders/image_loader.h"
#include "loaders/loader_selection.h"
#include "support/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/colour_profiles.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Rgb;
using testsupport::TempDir;

// A4 at 300 dpi: a portrait printable area.
constexpr vrel::DeviceCaps portraitA4{2480, 3508, 300, 300};

// What reached the device of each 24-bit picture: its four corner pixels and
// a hash of all its pixels.
struct PictureSignature {
    // The corners tell which way round a picture arrived; the hash catches any difference in
    // between.
    Rgb topLeft, topRight, bottomLeft, bottomRight;
    uint64_t hash = 0;
    friend bool operator==(const PictureSignature&, const PictureSignature&) = default;
};

// Pixels are stored blue, green, red. The step is taken from the bit count, so 24 and 32 bits both
// work, but palette pictures do not.
Rgb pixelAt(const vrel::Image& image, int32_t x, int32_t y) {
    const uint8_t* bgr = image.row(y) + image.bitCount() / 8 * x;
    return {bgr[2], bgr[1], bgr[0]};
}

// Needs a picture at least one pixel wide and high, as the corners are taken at width - 1 and
// height - 1.
PictureSignature signatureOf(const vrel::Image& image) {
    const int32_t right = image.width() - 1, bottom = image.height() - 1;
    PictureSignature signature{pixelAt(image, 0, 0), pixelAt(image, right, 0), pixelAt(image, 0, bottom),
                               pixelAt(image, right, bottom)};
    // This is the 64-bit FNV-1a hash: each byte is mixed in by exclusive or, then multiplied by
    // the FNV prime, so the order of the bytes matters.
    uint64_t hash = 14695981039346656037ull;
    const int32_t bytes = image.bitCount() / 8;
    for (int32_t y = 0; y < image.height(); ++y) {
        // Runs over the pixels of the row only, so padding at its end does not count. The fourth
        // byte of a 32-bit pixel is skipped, which makes a picture hash the same with or without
        // it.
        for (int32_t i = 0; i < bytes * image.width(); ++i)
            if (i % bytes < 3) hash = (hash ^ image.row(y)[i]) * 1099511628211ull;
    }
    signature.hash = hash;
    return signature;
}

// The signatures go into a vector owned by the test, because the device itself is handed over to
// the job and cannot be asked afterwards. The recording is kept outside for the same reason; both
// must outlive the job.
class SignatureRecordingDevice : public vrel::RecordingPrintDevice {
public:
    SignatureRecordingDevice(vrel::PrintRecording& recording, const vrel::DeviceCaps& caps,
                             std::vector<PictureSignature>& signatures)
        : RecordingPrintDevice(recording, caps), signatures(signatures) {}

    // Signed as the page shows the picture.
    std::unique_ptr<vrel::DeviceImage> prepareImage(const vrel::Image& image) override {
        // Palette pictures are left unsigned, as their bytes are not colours. Pictures fitted
        // ahead arrive with 32 bits and are recognised by their fitted area.
        if (image.bitCount() == 24 || image.fittedAreaWidth > 0) {
            // A picture marked as turned still has its pixels in the unturned order. A turned copy
            // is signed, while the device goes on with the picture it was given. Signing comes
            // before the base call, so a picture made to fail there has left its signature
            // already.
            if (image.turnedOnPage) {
                vrel::Image shown;
                vrel::rotateClockwise(shown, image);
                signatures.push_back(signatureOf(shown));
            } else {
                signatures.push_back(signatureOf(image));
            }
        }
        return RecordingPrintDevice::prepareImage(image);
    }

private:
    std::vector<PictureSignature>& signatures;
};

// One list, one recording and one host serve a test, even if it prints several times. Settings and
// host stand before the list because it is built from them.
class PrintJobTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    app::FileList list{settings, host};
    TempDir dir;
    vrel::PrintRecording recording;
    std::vector<PictureSignature> signatures;
    // Tests without a parameter run with two workers; the parameterised fixture below sets its own
    // number.
    size_t decodeThreads = 2;

    void add(const std::string& name, const std::vector<unsigned char>& bytes) { list.AddPath(dir.write(name, bytes)); }

    // Each call makes a new device on the same recording, so calls and signatures of several runs
    // add up unless a test clears them in between.
    app::PrintOutcome print(vrel::DeviceCaps caps = portraitA4) {
        return app::PrintList(list, settings, host,
                              std::make_unique<SignatureRecordingDevice>(recording, caps, signatures),
                              app::JobKind::Print, decodeThreads);
    }

    std::vector<std::string> prepared() const { return callsStartingWith("prepareImage("); }
    std::vector<std::string> stretched() const { return callsStartingWith("stretchImage("); }

    // The callers pass the opening bracket as part of the start, so that only the call of exactly
    // that name is found.
    std::vector<std::string> callsStartingWith(const std::string& start) const {
        std::vector<std::string> lines;
        for (const std::string& call : recording.calls) {
            if (call.starts_with(start)) lines.push_back(call);
        }
        return lines;
    }

    // A row without a result ends in "=", which keeps a blank result apart from a missing row.
    std::vector<std::string> results() const {
        std::vector<std::string> texts;
        for (size_t i = 0; i < list.count(); ++i) texts.push_back(list.at(i).name + "=" + list.at(i).result);
        return texts;
    }
};

// The job behaves the same whether pictures are prepared when their turn
// comes or by workers ahead of the printer.
class PrintJobBehaviour : public PrintJobTest, public testing::WithParamInterface<size_t> {
protected:
    // Runs before each test body and replaces the default of two workers; 0 means that pictures
    // are prepared in turn, without workers.
    void SetUp() override { decodeThreads = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Threads, PrintJobBehaviour, testing::Values(0, 1, 3),
                         [](const testing::TestParamInfo<size_t>& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // "3_workers".
                             return info.param == 0 ? std::string("sequential")
                                                    : std::to_string(info.param) + "_workers";
                         });

// With nothing kept, all five rows leave the list and the status text goes to zero. The document
// takes its name from the first file, the host is asked to repaint once for each entry, and the
// wait cursor is switched on once and off once.
TEST_P(PrintJobBehaviour, PrintedEntriesLeaveTheList) {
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

// Four bytes are too few for a BMP header, so decoding fails. Only this row stays, and its result
// is the same text that the host was told together with the path. A single bad file raises no
// general warning.
TEST_P(PrintJobBehaviour, BadFileInTheMiddleStaysWithItsMessage) {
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

// The file is deleted after it was listed, so the failure appears only when the job opens it. The
// job goes on with the next entry.
TEST_P(PrintJobBehaviour, VanishedFileFailsOnlyItsEntry) {
    add("gone.bmp", apptest::bmp(2, 2));
    add("kept.bmp", apptest::bmp(2, 2));
    ASSERT_EQ(std::remove(dir.file("gone.bmp").c_str()), 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 1u);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.at(0).result.starts_with("ファイルが見つかりません。")) << list.at(0).result;
}

// The second run takes all three rows again, those marked successful included. Two sound pictures
// in two runs make four prepared images, and the bad file fails with the same text both times.
TEST_P(PrintJobBehaviour, KeptEntriesShowSuccessAndPrintAgain) {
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

// Width and height are those of the file; the last field is the call expected, with the size as
// the page shows the picture.
struct TurnCase {
    const char* name;
    int32_t layoutIndex;
    bool rotate;
    int32_t width, height;
    const char* prepared;
};

class PrintJobTurns : public PrintJobTest, public testing::WithParamInterface<TurnCase> {};

// A portrait A4 sheet of 2480 x 3508 has cells of 1240 x 1754 with two across and two down, so
// landscape pictures turn. Two cells one above the other are 2480 x 1754, so there the portrait
// pictures turn instead.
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

TEST_P(PrintJobBehaviour, TransparencyIsFlattenedPalettesWithoutOpacityAreNot) {
    // Pure red at half opacity.
    struct Printed {
        int red, green, blue;
    };
    // Half opacity is 128 of 255. Over white, green and blue get 255 - 128 = 127 from the
    // background and red stays at 255; over black, red falls to 128. The check allows a difference
    // of 1 for rounding.
    const struct {
        const char* name;
        int32_t alphaMode;
        Printed printed;
    } cases[] = {
        {"ignore: colours as stored", vrel::AlphaIgnore, {255, 0, 0}},
        {"over white", vrel::AlphaOverWhite, {255, 127, 127}},
        {"over black", vrel::AlphaOverBlack, {128, 0, 0}},
        {"any other mode: over black", 7, {128, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        settings.alphaMode = row.alphaMode;
        // The recording and the signatures outlast a run, so they are emptied for each mode. The
        // list empties itself, because printed rows are not kept.
        recording.calls.clear();
        signatures.clear();
        add("alpha.bmp", apptest::bmp(2, 2, 32, 0, 0, 255, 128));
        add("palette.bmp", apptest::bmp(2, 2, 8));
        print();
        // The picture with opacity reaches the device flattened to 24 bits, while the palette
        // picture keeps its 8.
        EXPECT_EQ(prepared(), (std::vector<std::string>{"prepareImage(2x2x24)", "prepareImage(2x2x8)"}));
        // Only the flattened picture is signed, since the device passes over palette pictures.
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_NEAR(signatures[0].topLeft.red, row.printed.red, 1);
        EXPECT_NEAR(signatures[0].topLeft.green, row.printed.green, 1);
        EXPECT_NEAR(signatures[0].topLeft.blue, row.printed.blue, 1);
    }
}

// Eight by eight cells on 600 x 800 pixels leave only 75 x 100 for picture and caption. The size
// is checked before the document starts, so no document is begun, no picture is prepared and the
// row's result stays blank. The wait cursor is still switched back.
TEST_P(PrintJobBehaviour, CaptionTooLargeStopsBeforeAnythingPrints) {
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

TEST_P(PrintJobBehaviour, PrinterFailureAtTheThirdEntryEndsTheJob) {
    settings.keepAfterPrint = 1;
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"}) add(name, apptest::bmp(2, 2));
    // The old texts make any touch visible: a result set to success or wiped by the aborted job
    // would differ from them.
    for (size_t i = 0; i < list.count(); ++i) list.setResult(i, app::Message(app::MessageId::Literal, {"old"}));
    // One image a sheet: the third image starts the third page.
    recording.failCall("startPage", 3, vrel::SpoolerOutOfDisk);
    app::PrintOutcome outcome = print();
    EXPECT_TRUE(outcome.stopped);
    // The count tells of the two pictures drawn before the stop, although their sheets were thrown
    // away with the document.
    EXPECT_EQ(outcome.printed, 2u);
    // The aborted document printed nothing, so no entry claims success.
    EXPECT_EQ(results(), (std::vector<std::string>{"1.bmp=old", "2.bmp=old", "3.bmp=old", "4.bmp=old", "5.bmp=old"}));
    EXPECT_EQ(host.warnings, std::vector<std::string>{"スプールに必要なディスク領域がありません。"});
    EXPECT_TRUE(host.failedEntries.empty());
    EXPECT_EQ(recording.count("abortDocument()"), 1);
    EXPECT_EQ(recording.count("endDocument()"), 0);
}

// Rows may leave the list only once the document has been submitted. Removing the first one as
// soon as its sheet was drawn would lose a picture that never came out.
TEST_P(PrintJobBehaviour, PrinterFailureLosesNoEntryWhenNotKeeping) {
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp"}) add(name, apptest::bmp(2, 2));
    recording.failCall("startPage", 2, vrel::SpoolerGeneralFailure);
    print();
    // The first sheet was abandoned with the document: its entry stays too.
    EXPECT_EQ(results(), (std::vector<std::string>{"1.bmp=", "2.bmp=", "3.bmp="}));
    EXPECT_EQ(host.warnings, std::vector<std::string>{"プリンターエラーが発生しました。"});
}

// Here all drawing succeeds and only the last step fails. Until endDocument returns, nothing
// counts as printed, so the row stays with a blank result.
TEST_P(PrintJobBehaviour, FailureToSubmitTheDocumentIsReported) {
    add("1.bmp", apptest::bmp(2, 2));
    recording.failCall("endDocument", 1, vrel::SpoolerOutOfDisk);
    app::PrintOutcome outcome = print();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(results(), std::vector<std::string>{"1.bmp="});
    EXPECT_EQ(host.warnings, std::vector<std::string>{"スプールに必要なディスク領域がありません。"});
}

// A drawing failure belongs to one picture and is no printer failure: the host gets no job to
// stop, the second picture prints and leaves the list, and the first stays with its message.
TEST_P(PrintJobBehaviour, ImageThatCannotBeDrawnFailsItsEntryOnly) {
    add("1.bmp", apptest::bmp(2, 2));
    add("2.bmp", apptest::bmp(2, 2));
    recording.failCall("prepareImage", 1, 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 1u);
    EXPECT_EQ(results(), std::vector<std::string>{"1.bmp=データの印刷が出来ませんでした。"});
}

// With no picture drawn there is nothing worth submitting, so the last call must be the abort and
// not the end of the document.
TEST_P(PrintJobBehaviour, ADocumentInWhichNothingCouldBeDrawnIsAbandoned) {
    add("1.bmp", apptest::bmp(2, 2));
    recording.failCall("prepareImage", 1, 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 0u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(recording.calls.back(), "abortDocument()");
    EXPECT_EQ(std::count(recording.calls.begin(), recording.calls.end(), "endDocument()"), 0);
}

// The text the host is given as a notice, after the path of the file concerned.
const char* const profileIgnored = "埋め込まれたカラープロファイルを使えないため、無視しました。";

// A picture whose profile cannot be used prints as stored, says so once and
// counts as printed; one with a usable profile prints converted.
TEST_P(PrintJobBehaviour, AProfileThatCannotBeUsedIsNoticedOnceAndThePicturePrintsAsStored) {
    // Rows are kept so that their results can be read after the job.
    settings.keepAfterPrint = 1;
    const auto colour = [](int, int) { return Rgb{10, 200, 30}; };
    // The profile exchanges red and green, so a conversion cannot be missed: {10, 200, 30} has to
    // come out near {200, 10, 30}. Its first 200 bytes alone make the profile that cannot be used.
    const testsupport::Bytes swapping = testsupport::rgbProfile(testsupport::swappedRedGreen);
    const testsupport::Bytes damaged =
        testsupport::withIccProfile(testsupport::pngBytes(2, 2, colour), {swapping.begin(), swapping.begin() + 200});
    add("damaged.png", damaged);
    add("swapped.png", testsupport::withIccProfile(testsupport::pngBytes(2, 2, colour), swapping));
    add("plain.png", testsupport::pngBytes(2, 2, colour));
    add("damaged too.png", damaged);
    const app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 4u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_TRUE(host.failedEntries.empty());
    // Each affected file gets one notice, in list order. The notice goes to the host alone; the
    // rows below still say success.
    EXPECT_EQ(host.notices, (std::vector<std::string>{dir.file("damaged.png") + ": " + profileIgnored,
                                                      dir.file("damaged too.png") + ": " + profileIgnored}));
    EXPECT_EQ(results(), (std::vector<std::string>{"damaged.png=成功", "swapped.png=成功", "plain.png=成功",
                                                   "damaged too.png=成功"}));
    ASSERT_EQ(signatures.size(), 4u);
    EXPECT_EQ(signatures[0].topLeft, (Rgb{10, 200, 30}));
    // The converted colour may be off a little through rounding, so it is compared by colour
    // distance. The three others must match exactly, as no conversion touches them.
    EXPECT_LE(testsupport::deltaE(signatures[1].topLeft, Rgb{200, 10, 30}), 2.0)
        << testsupport::text(signatures[1].topLeft);
    EXPECT_EQ(signatures[2].topLeft, (Rgb{10, 200, 30}));
    EXPECT_EQ(signatures[3].topLeft, (Rgb{10, 200, 30}));
}

// Calls PrintList itself, because the fixture's print() runs a real print job and this test needs
// a preview. The picture still counts as printed.
TEST_P(PrintJobBehaviour, APreviewSaysNothingOfAProfileThatCannotBeUsed) {
    const auto colour = [](int, int) { return Rgb{10, 200, 30}; };
    add("damaged.png", testsupport::withIccProfile(testsupport::pngBytes(2, 2, colour), {1, 2, 3}));
    const app::PrintOutcome outcome = app::PrintList(
        list, settings, host, std::make_unique<SignatureRecordingDevice>(recording, portraitA4, signatures),
        app::JobKind::Preview, decodeThreads);
    EXPECT_EQ(outcome.printed, 1u);
    EXPECT_TRUE(host.notices.empty());
}

// Transparency is flattened onto the background first: the background is
// not the picture's and stays white or black whatever the profile.
TEST_P(PrintJobBehaviour, AConvertedPictureKeepsAPureBackgroundWhereItIsTransparent) {
    // The left column is opaque green, which the exchanging profile turns into red. The right
    // column is blue but fully transparent, so none of its colour may show.
    const testsupport::Bytes file = testsupport::withIccProfile(
        testsupport::pngBytes(2, 2,
                              [](int x, int) {
                                  return x == 0 ? testsupport::Rgba{0, 255, 0, 255} : testsupport::Rgba{0, 0, 255, 0};
                              }),
        testsupport::rgbProfile(testsupport::swappedRedGreen));
    for (const auto& [alphaMode, background] :
         {std::pair{vrel::AlphaOverWhite, Rgb{255, 255, 255}}, std::pair{vrel::AlphaOverBlack, Rgb{0, 0, 0}}}) {
        SCOPED_TRACE(alphaMode);
        settings.alphaMode = alphaMode;
        signatures.clear();
        add("half clear.png", file);
        print();
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_LE(testsupport::deltaE(signatures[0].topLeft, Rgb{255, 0, 0}), 1.0)
            << testsupport::text(signatures[0].topLeft);
        // Compared exactly, unlike the converted colour: a background that passed through the
        // profile could come out slightly off.
        EXPECT_EQ(signatures[0].topRight, background);
    }
}

// An empty list is neither a failure nor a stop: no document is submitted, and the status text is
// still brought up to date.
TEST_P(PrintJobBehaviour, EmptyListStartsNoDocument) {
    app::PrintOutcome outcome = print();
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(recording.count("endDocument()"), 0);
    EXPECT_EQ(host.statusText, "0 個のファイルを登録");
}

}  // namespace

namespace {

// Workers read the same file at once: a photo listed many times (or under
// several names) prints every time.
TEST_P(PrintJobBehaviour, AFileListedManyTimesPrintsEachTime) {
    const std::string path = dir.write("same.jpg", testsupport::jpegBytes(1600, 1200, [](int x, int y) {
                                           return Rgb{uint8_t(x), uint8_t(y), 7};
                                       }));
    // A hard link gives the same file a second name without copying it, so workers may have it
    // open under both names at once.
    ASSERT_EQ(::link(path.c_str(), dir.file("other name.jpg").c_str()), 0);
    // Duplicates stay in the list, so six rounds give twelve rows.
    for (int i = 0; i < 6; ++i) {
        list.AddPath(path);
        list.AddPath(dir.file("other name.jpg"));
    }
    const app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 12u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_TRUE(host.failedEntries.empty());
}

// The index counts from 0, and the total stays at the number of entries the job began with.
TEST_P(PrintJobBehaviour, EachEntryIsAnnouncedBeforeItIsDrawn) {
    add("a.bmp", apptest::bmp(2, 2));
    add("b.bmp", apptest::bmp(2, 2));
    print();
    EXPECT_EQ(host.printed, (std::vector<std::string>{"0/2 a.bmp", "1/2 b.bmp"}));
}

// A picture that could not be drawn leaves a blank cell: its entry fails
// with the drawing's message and is not marked printed; the rest print.
TEST_P(PrintJobBehaviour, APictureThatCannotBeDrawnFailsItsEntry) {
    settings.keepAfterPrint = 1;
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp"}) add(name, apptest::bmp(2, 2));
    // Each picture is drawn by one call, so the second call belongs to 2.bmp. Its cell stays
    // blank, but the document is still submitted and the other two rows are marked successful.
    recording.failCall("stretchImage", 2, 0);
    app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 2u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(list.at(0).result, "成功");
    EXPECT_EQ(list.at(1).result, "イメージの描画に失敗しました。");
    EXPECT_EQ(list.at(2).result, "成功");
    EXPECT_EQ(host.failedEntries, std::vector<std::string>{dir.file("2.bmp") + ": イメージの描画に失敗しました。"});
    EXPECT_EQ(recording.count("endDocument()"), 1);
}

// A job the print server holds is said to be held, whichever way it was
// started (the command line, the print dialog, the preview's print button).
TEST_P(PrintJobBehaviour, AHeldJobIsSaidToBeHeld) {
    // The job has been accepted, so this is a warning about waiting and not a failure.
    add("1.bmp", apptest::bmp(2, 2));
    recording.jobHeld = true;
    print();
    EXPECT_EQ(host.warnings, std::vector<std::string>{
                                 "プリンタが一時停止しているため、印刷ジョブは受け付けられましたが保留されています。"});
}

// Every entry taken up is announced, the damaged one too, so 3 > 2 holds once the third is
// announced. The document is then aborted: the first picture had been drawn but must not be
// marked, while the message of the damaged file stays.
TEST_P(PrintJobBehaviour, CancelDuringTheThirdEntryOfFiveSubmitsNothing) {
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

namespace {

// Four colours far apart, so that a corner can still be told after lossy compression.
const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};

// Colours of a decoded photo, read back as the nearest of red, green, blue and white.
Rgb pure(Rgb colour) {
    // Each channel goes to 0 or 255 by itself: a decoded {250, 9, 3} reads as pure red.
    auto level = [](uint8_t value) { return static_cast<uint8_t>(value < 128 ? 0 : 255); };
    return {level(colour.red), level(colour.green), level(colour.blue)};
}

// Left half red, right half blue: turned, red comes out on top.
Rgb redThenBlue(int x, int width) { return x < width / 2 ? red : blue; }

// 4000 x 3997 is a hair wider than tall; at 1/8 its pixels are 500 x 500.
TEST_F(PrintJobTest, AWideningPictureTurnsWhateverScaleItIsDecodedAt) {
    // Layout 6 puts eight by eight cells on the sheet, each 310 x 438, so a picture wider than
    // tall has to turn.
    settings.layoutIndex = 6;
    const auto pixel = [](int x, int) { return redThenBlue(x, 4000); };
    add("wide.jpg", testsupport::jpegBytes(4000, 3997, pixel));
    add("wide.png", testsupport::pngBytes(4000, 3997, pixel));
    print();
    // 3997 / 8 is 499.6 and rounds up to 500, which makes the reduced JPEG square. Judged by those
    // pixels it would not turn, so the decision has to come from the full size. The PNG is decoded
    // whole.
    EXPECT_EQ(prepared(), (std::vector<std::string>{"prepareImage(500x500x24)", "prepareImage(3997x4000x24)"}));
    ASSERT_EQ(signatures.size(), 2u);
    // A clockwise turn brings the left half to the top, so both upper corners are red and the
    // lower one is blue.
    for (const PictureSignature& signature : signatures) {
        EXPECT_EQ(pure(signature.topLeft), red) << "turned: the left half is on top";
        EXPECT_EQ(pure(signature.topRight), red);
        EXPECT_EQ(pure(signature.bottomLeft), blue);
    }
    // Both are placed by their whole size: the same cell, the same shape.
    const std::vector<std::string> stretches = stretched();
    ASSERT_EQ(stretches.size(), 2u);
    // 310 x 310 in a cell 438 high leaves 128, half of it above: hence 64. The second picture
    // stands one cell further right, at 310.
    EXPECT_EQ(stretches[0], "stretchImage(0,0,500,500 -> 0,64,310,310, turned)");
    EXPECT_EQ(stretches[1], "stretchImage(0,0,3997,4000 -> 310,64,310,310, turned)");
}

// A photo is decoded at the smallest scale that keeps a pixel for each
// device pixel it covers once turned and fitted (or trimmed) into its cell.
TEST_F(PrintJobTest, PhotosAreDecodedNoLargerThanTheyAreDrawn) {
    // Halving goes on only while enough pixels remain. Turned, 3000 x 4000 in a cell 620 wide
    // still has 750 across at 1/4, but at 1/8 only 375. The trimmed panorama is 1000 across when
    // turned and must fill 310: 500 at 1/2 is enough, 250 at 1/4 is not.
    struct Case {
        const char* name;
        int32_t layoutIndex;
        bool rotate, trim, captions;
        int width, height;
        const char* prepared;
    };
    // clang-format off
    const Case cases[] = {
        // Cells of 310 x 438: turned to 3000 x 4000 it is drawn 310 x 413.
        {"12 MP landscape turned into a portrait 8x8 cell: 1/8", 6, true, false, false, 4000, 3000,
         "prepareImage(375x500x24)"},
        {"unturned it is drawn 310 x 233: 1/8", 6, false, false, false, 4000, 3000, "prepareImage(500x375x24)"},
        {"trimmed, the part shown fills 310 x 438: 1/8", 6, true, true, false, 4000, 3000,
         "prepareImage(375x500x24)"},
        // Cells of 620 x 877: turned it is drawn 620 x 827.
        {"4x4 needs 1/4", 4, true, false, false, 4000, 3000, "prepareImage(750x1000x24)"},
        // 8x4 on portrait: 4 across, 8 down; cells of 620 x 438 are landscape.
        {"8x4: 620 x 465 needs 1/4", 5, true, false, false, 4000, 3000, "prepareImage(1000x750x24)"},
        {"captions shorten the cell: still 1/8", 6, true, false, true, 4000, 3000, "prepareImage(375x500x24)"},
        {"trimming a panorama shows a slice of it: 1/2", 6, true, true, false, 4000, 1000,
         "prepareImage(500x2000x24)"},
        {"small photos stay whole", 6, true, false, false, 400, 300, "prepareImage(300x400x24)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.layoutIndex = c.layoutIndex;
        settings.rotateImages = c.rotate;
        settings.trimImages = c.trim;
        settings.printFileNames = c.captions;
        // Set for each case but of use only where captions are printed.
        settings.fontSize = 8;
        // Printed rows leave the list by themselves; the calls do not, and the check expects
        // exactly one picture.
        recording.calls.clear();
        add("photo.jpg", testsupport::jpegBytes(c.width, c.height, [](int, int) { return Rgb{90, 120, 150}; }));
        print();
        EXPECT_EQ(prepared(), std::vector<std::string>{c.prepared});
    }
}

// 300 megapixels are beyond the decoder's pixel limit, but at 1/8 the
// panorama is 3750 x 1250: even a whole A4 page needs no more.
TEST_F(PrintJobTest, APanoramaBeyondThePixelLimitPrints) {
    // One picture fills the page. Turned, it is 1250 x 3750 for a height of 3508, so the width
    // becomes 3508 / 3 = 1169, and (2480 - 1169) / 2 = 655 is left on each side.
    settings.layoutIndex = 0;
    add("panorama.jpg", testsupport::jpegBytes(30000, 10000, [](int x, int) { return redThenBlue(x, 30000); }));
    const app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 1u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_EQ(prepared(), std::vector<std::string>{"prepareImage(1250x3750x24)"});
    EXPECT_EQ(stretched(), std::vector<std::string>{"stretchImage(0,0,1250,3750 -> 655,0,1169,3508, turned)"});
}

// A device that takes pictures fitted ahead is handed each as the part its
// cell shows, no larger than it is drawn, whichever thread fitted it and
// although a failure moved the later pictures a cell back.
TEST_P(PrintJobBehaviour, PicturesFittedAheadAreWhatTheirCellsShow) {
    // The job runs twice over the same rows, which is why they are kept. The first run draws from
    // larger pictures and shows where each one belongs; the second must reach the same places with
    // pictures fitted ahead.
    settings.layoutIndex = 6;
    settings.keepAfterPrint = true;
    const auto photo = testsupport::jpegBytes(1600, 1200, [](int x, int) { return redThenBlue(x, 1600); });
    // The second file is a single byte and fails, so each picture after it takes the cell before
    // the one its position in the list suggests.
    for (int i = 0; i < 10; ++i) add(std::to_string(i) + ".jpg", i == 1 ? std::vector<unsigned char>{0xFF} : photo);
    print();
    const std::vector<std::string> reduced = stretched();
    ASSERT_EQ(reduced.size(), 9u);
    for (const PictureSignature& signature : signatures) EXPECT_EQ(pure(signature.topLeft), red);
    recording.calls.clear();
    signatures.clear();
    // From here on the device accepts fitted pictures. The calls and signatures of the first run
    // were cleared above, so what follows belongs to the second run alone.
    recording.takesFittedPictures = true;
    print();
    const std::vector<std::string> handed = stretched();
    const std::vector<std::string> sizes = prepared();
    ASSERT_EQ(handed.size(), reduced.size());
    ASSERT_EQ(sizes.size(), reduced.size());
    ASSERT_EQ(signatures.size(), reduced.size());
    for (size_t i = 0; i < handed.size(); ++i) {
        SCOPED_TRACE(reduced[i]);
        // Turned to the portrait cell; both are logged as the page shows them.
        int width = 0, height = 0;
        // Fitted pictures arrive with 32 bits. The scan must find both numbers, or the comparisons
        // below would use zeros.
        ASSERT_EQ(std::sscanf(sizes[i].c_str(), "prepareImage(%dx%dx32)", &width, &height), 2) << sizes[i];
        // Keeps everything from the arrow on, the note about turning included, so the second run
        // must match the first in place, size and turning.
        const std::string destination = reduced[i].substr(reduced[i].find(" -> "));
        EXPECT_EQ(handed[i], "stretchImage(0,0," + std::to_string(width) + "," + std::to_string(height) + destination)
            << "the part shown is all of its pixels";
        int shownWidth = 0, shownHeight = 0;
        // The first two numbers, the position, are read over; the next two are the size drawn on
        // the page.
        ASSERT_EQ(std::sscanf(destination.c_str(), " -> %*d,%*d,%d,%d", &shownWidth, &shownHeight), 2);
        EXPECT_EQ(width, shownWidth) << "as many pixels as the cell draws";
        EXPECT_EQ(height, shownHeight);
        // Red on top and blue below shows that the fitted picture is the whole photo in its turned
        // position.
        EXPECT_EQ(pure(signatures[i].topLeft), red);
        EXPECT_EQ(pure(signatures[i].bottomRight), blue);
    }
}

// The corners are those on the page, after both the EXIF orientation and the turn to the cell.
struct OrientationCase {
    uint16_t value;
    const char* name;
    const char* prepared;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
};

class PrintJobOrientation : public PrintJobTest, public testing::WithParamInterface<OrientationCase> {};

// Stored 32 x 16: red, green above blue, white. Upright by its EXIF tag
// first; then a landscape picture turns to the portrait 2x2 cell, a
// portrait one does not.
TEST_P(PrintJobOrientation, PhotosStandAsTakenBeforeTheyAreTurnedToTheirCell) {
    // Two turns may meet. With value 1 the stored landscape picture only turns to its cell, which
    // brings the lower left blue to the top left. With value 6 the orientation makes that same
    // turn, the picture is then portrait and is not turned again, so the corners are equal.
    const OrientationCase& c = GetParam();
    settings.layoutIndex = 2;
    const auto quadrants = testsupport::jpegBytes(
        32, 16, [](int x, int y) { return y < 8 ? (x < 16 ? red : green) : (x < 16 ? blue : white); });
    add("photo.jpg", testsupport::withSegments(quadrants, {testsupport::exifSegment(c.value)}));
    print();
    // All eight cases end at 16x32, so the size shows only that the turn was decided on the
    // upright picture. The corners tell the cases apart.
    EXPECT_EQ(prepared(), std::vector<std::string>{c.prepared});
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(pure(signatures[0].topLeft), c.topLeft);
    EXPECT_EQ(pure(signatures[0].topRight), c.topRight);
    EXPECT_EQ(pure(signatures[0].bottomLeft), c.bottomLeft);
    EXPECT_EQ(pure(signatures[0].bottomRight), c.bottomRight);
}

// The values pair up because one of each pair is portrait once upright and skips the turn to the
// cell: 1 with 6, 2 with 7, 3 with 8 and 4 with 5 give the same corners.
INSTANTIATE_TEST_SUITE_P(
    EightValues, PrintJobOrientation,
    testing::Values(OrientationCase{1, "upright", "prepareImage(16x32x24)", blue, red, white, green},
                    OrientationCase{2, "mirrored", "prepareImage(16x32x24)", white, green, blue, red},
                    OrientationCase{3, "half_turn", "prepareImage(16x32x24)", green, white, red, blue},
                    OrientationCase{4, "mirrored_top_to_bottom", "prepareImage(16x32x24)", red, blue, green, white},
                    OrientationCase{5, "transposed", "prepareImage(16x32x24)", red, blue, green, white},
                    OrientationCase{6, "quarter_clockwise", "prepareImage(16x32x24)", blue, red, white, green},
                    OrientationCase{7, "transversed", "prepareImage(16x32x24)", white, green, blue, red},
                    OrientationCase{8, "quarter_anticlockwise", "prepareImage(16x32x24)", green, white, red, blue}),
    [](const testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

// Everything the host and the device see, and what the list shows after.
struct JobTranscript {
    // Filled once for each number of workers; the signatures are written by the device while the
    // job runs, the rest is copied afterwards.
    app::PrintOutcome outcome;
    std::vector<std::string> calls;
    std::vector<PictureSignature> signatures;
    std::vector<std::string> results, announced, failedEntries, warnings;
    int repaints = 0;
};

// The same list printed with 0 (sequential), 1, 2 and 5 workers leaves the
// same transcript: the sheets, the pixels, the messages and the list.
TEST_F(PrintJobTest, WorkersChangeNothingButTheTime) {
    // A negative cancelAfter never cancels, and a null failing call lets every call succeed. The
    // occurrence counts calls of that name, starting from 1.
    struct Case {
        const char* name;
        int cancelAfter;
        const char* failingCall;
        int32_t occurrence;
        bool keep;
    };
    const Case cases[] = {
        {"every entry", -1, nullptr, 0, false},
        {"kept entries", -1, nullptr, 0, true},
        {"cancelled during the sixth entry", 5, nullptr, 0, false},
        {"printer fails at the third sheet", -1, "startPage", 3, false},
        {"a picture that cannot be drawn", -1, "prepareImage", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JobTranscript> transcripts;
        for (const size_t threads : {0u, 1u, 2u, 5u}) {
            SCOPED_TRACE(threads);
            // Settings, host, list and folder are made anew for each run, so nothing a run leaves
            // behind can make the transcripts differ or agree.
            vrel::PrintSettings jobSettings;
            jobSettings.layoutIndex = 1;
            jobSettings.keepAfterPrint = c.keep;
            jobSettings.printFileNames = 1;
            jobSettings.alphaMode = vrel::AlphaOverWhite;
            apptest::FakeHost jobHost;
            jobHost.cancelAfter = c.cancelAfter;
            app::FileList jobList(jobSettings, jobHost);
            TempDir files;
            auto gradient = [](int x, int y) { return Rgb{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)}; };
            // Sound pictures of several formats are mixed with files that fail in different ways,
            // so workers finish out of order and failures fall between successes.
            const std::vector<std::pair<std::string, std::vector<unsigned char>>> entries{
                {"landscape.jpg", testsupport::jpegBytes(90, 60, gradient)},
                {"alpha.bmp", apptest::bmp(7, 5, 32, 10, 200, 30, 100)},
                {"damaged.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}},
                {"portrait.png", testsupport::pngBytes(40, 70, gradient)},
                {"palette.bmp", apptest::bmp(9, 9, 8)},
                {"progressive.jpg", testsupport::jpegBytes(200, 120, gradient, {.progressive = true})},
                {"not a picture.gif", {'G', 'I', 'F', '8', '9', 'a'}},
                {"gone.bmp", apptest::bmp(3, 3)},
                {"last.jpg", testsupport::jpegBytes(33, 77, gradient)},
            };
            for (const auto& [name, bytes] : entries) jobList.AddPath(files.write(name, bytes));
            // The file goes after it was listed, so this entry fails on opening and not on
            // decoding.
            std::remove(files.file("gone.bmp").c_str());
            vrel::PrintRecording jobRecording;
            if (c.failingCall) jobRecording.failCall(c.failingCall, c.occurrence, vrel::SpoolerOutOfDisk);
            JobTranscript transcript;
            // The device writes into the transcript's own vector, so the transcript is moved into
            // the list of runs only after the job has returned.
            transcript.outcome = app::PrintList(
                jobList, jobSettings, jobHost,
                std::make_unique<SignatureRecordingDevice>(jobRecording, portraitA4, transcript.signatures),
                app::JobKind::Print, threads);
            transcript.calls = jobRecording.calls;
            // Messages name the files by path; the folder differs from run to run.
            auto withoutFolder = [&](std::string text) {
                // Searches from the start after each replacement, until no path is left. A message
                // may name the folder more than once.
                for (size_t at; (at = text.find(files.path())) != std::string::npos;)
                    text.replace(at, files.path().size(), "FOLDER");
                return text;
            };
            for (size_t i = 0; i < jobList.count(); ++i)
                transcript.results.push_back(jobList.at(i).name + "=" + withoutFolder(jobList.at(i).result));
            transcript.announced = jobHost.printed;
            for (const std::string& line : jobHost.failedEntries)
                transcript.failedEntries.push_back(withoutFolder(line));
            transcript.warnings = jobHost.warnings;
            transcript.repaints = jobHost.repaints;
            transcripts.push_back(std::move(transcript));
        }
        // The first run had no workers and is the measure for the others.
        const JobTranscript& sequential = transcripts.front();
        // Without this check, runs in which no picture reached the device would compare as equal
        // and prove nothing.
        EXPECT_FALSE(sequential.signatures.empty());
        for (size_t i = 1; i < transcripts.size(); ++i) {
            const JobTranscript& parallel = transcripts[i];
            EXPECT_EQ(parallel.outcome.printed, sequential.outcome.printed);
            EXPECT_EQ(parallel.outcome.failed, sequential.outcome.failed);
            EXPECT_EQ(parallel.outcome.stopped, sequential.outcome.stopped);
            EXPECT_EQ(parallel.outcome.cancelled, sequential.outcome.cancelled);
            // Compares each device call in order, so the sheets, the places of the pictures and
            // the captions must all agree.
            EXPECT_EQ(parallel.calls, sequential.calls);
            // Equal signatures mean that the same pixels arrived in the same order, whichever
            // worker decoded them.
            EXPECT_TRUE(parallel.signatures == sequential.signatures);
            EXPECT_EQ(parallel.results, sequential.results);
            EXPECT_EQ(parallel.announced, sequential.announced);
            EXPECT_EQ(parallel.failedEntries, sequential.failedEntries);
            EXPECT_EQ(parallel.warnings, sequential.warnings);
            EXPECT_EQ(parallel.repaints, sequential.repaints);
        }
    }
}

}  // namespace

namespace {

// The texts drawn, in order, without their boxes.
std::vector<std::string> drawnTexts(const vrel::PrintRecording& recording) {
    // The nine characters cut off are "drawText(". The text ends at the last " | ", where its box
    // begins, so a text that holds such a bar itself is kept whole.
    std::vector<std::string> texts;
    for (const std::string& call : recording.calls) {
        if (!call.starts_with("drawText(")) continue;
        texts.push_back(call.substr(9, call.rfind(" | ") - 9));
    }
    return texts;
}

// A BMP whose header reads but whose pixels are cut off.
std::vector<unsigned char> cutBmp() {
    std::vector<unsigned char> bytes = apptest::bmp(2, 2);
    // A BMP starts with 14 bytes of file header and 40 of picture header: 54 bytes keep both and
    // drop all the pixels.
    bytes.resize(54);
    return bytes;
}

}  // namespace

// Numbers are given by the headers read before anything prints: an entry
// without a readable header has none, and one that fails later keeps its
// number and leaves its cell empty, so that no number printed moves.
TEST_P(PrintJobBehaviour, NumberedSheetsKeepTheirNumbersWhenAnEntryFails) {
    // Four headers can be read, so {count} is 4 and two cells a page make two pages. bad.bmp gets
    // no number and no cell. cut.bmp is number 2: it fails later, and its cell on the first page
    // stays empty, so 4.bmp is still 3/4 on page 2.
    settings.printFileNames = 1;
    settings.layoutIndex = 1;  // 2x1: two cells a page
    settings.sheet.captionTemplate = "{index}/{count} {name} p{page}/{pages}";
    settings.sheet.headerTemplate = "{page}/{pages} of {count}";
    add("1.bmp", apptest::bmp(2, 2));
    add("cut.bmp", cutBmp());
    add("bad.bmp", {'B', 'M', 0, 1});
    add("4.bmp", apptest::bmp(2, 2));
    add("5.bmp", apptest::bmp(2, 2));
    const app::PrintOutcome outcome = print();
    EXPECT_EQ(outcome.printed, 3u);
    EXPECT_EQ(outcome.failed, 2u);
    // The header comes first on each page, then the captions. No caption is drawn for number 2,
    // and its number is not given to another entry.
    EXPECT_EQ(drawnTexts(recording),
              (std::vector<std::string>{"1/2 of 4", "1/4 1.bmp p1/2", "2/2 of 4", "3/4 4.bmp p2/2", "4/4 5.bmp p2/2"}));
    EXPECT_EQ(recording.count("startPage()"), 2);
    // The document is named after its first file, not after its caption.
    EXPECT_EQ(recording.count("startDocument(Velloquin - 1.bmp)"), 1);
    // Both failed entries stay in the list, whether they had a number or not.
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(0).name, "cut.bmp");
    EXPECT_EQ(list.at(1).name, "bad.bmp");
    EXPECT_FALSE(list.at(1).result.empty());
}

// Three readable headers in cells of two make two pages. The second would hold only cut.bmp, which
// fails, yet the page is printed with its footer, because the first sheet already says "1/2".
TEST_P(PrintJobBehaviour, ThePagesAnnouncedArePrintedWhenTheLastEntriesFail) {
    settings.layoutIndex = 1;
    settings.sheet.footerTemplate = "{page}/{pages}";
    add("1.bmp", apptest::bmp(2, 2));
    add("2.bmp", apptest::bmp(2, 2));
    add("cut.bmp", cutBmp());
    print();
    EXPECT_EQ(drawnTexts(recording), (std::vector<std::string>{"1/2", "2/2"}));
    EXPECT_EQ(recording.count("startPage()"), 2);
    EXPECT_EQ(recording.count("endDocument()"), 1);
}

// Without numbers on the sheet, entries take the cells in turn as they always did.
TEST_P(PrintJobBehaviour, AFailedEntryLeavesNoGapWithoutNumbers) {
    // File names are captions too but hold no number, so 3.bmp moves into the cell that cut.bmp
    // did not use. Both sound pictures then fit on a single page.
    settings.printFileNames = 1;
    settings.layoutIndex = 1;
    add("1.bmp", apptest::bmp(2, 2));
    add("cut.bmp", cutBmp());
    add("3.bmp", apptest::bmp(2, 2));
    print();
    EXPECT_EQ(drawnTexts(recording), (std::vector<std::string>{"1.bmp", "3.bmp"}));
    EXPECT_EQ(recording.count("startPage()"), 1);
}
