/*
 * Drives the command layer of the application end to end, with a fake window, a fake printer
 * source and real files in a temporary directory. The fixture builds one settings object, and the
 * list and the commands work on that same object, so a test can change a setting directly or
 * through a command and see the effect on either side. Calls go in through execute(),
 * addDroppedPaths() and similar entry points. Results are read back from the command result, the
 * settings, the list's names, the observer's event log and what the fake window recorded. The
 * first test instead calls the free function commandState() with explicit counts.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/printer_choice.h"
#include "app/window_geometry.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "support/recording_print_device.h"
#include "recording_observer.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"

namespace {

using app::CommandId;
using testsupport::TempDir;

// The window's side, with a selection and column widths of its own.
class FakeWindow : public apptest::FakeHostOf<app::WindowHost> {
public:
    // Handed over exactly as the test set it, unsorted and with duplicates, so putting rows in
    // order is left to the code under test.
    std::vector<size_t> selectedRows() override { return selection; }
    // A column that was never set reads as 0, because operator[] inserts a zero entry.
    int32_t columnWidth(int32_t column) override { return widths[column]; }
    void setColumnWidth(int32_t column, int32_t width) override { widths[column] = width; }
    void layoutChanged() override { ++layoutChanges; }
    void toolBarChanged() override { ++toolBarChanges; }
    // The base class handles the call first, then the hook runs synchronously. The job is
    // therefore still in progress while duringJob executes, which lets a test issue commands from
    // inside it.
    void printing(size_t index, size_t count, const std::string& name) override {
        FakeHostOf::printing(index, count, name);
        if (duringJob) duringJob();
    }

    std::vector<size_t> selection;
    std::map<int32_t, int32_t> widths;
    int layoutChanges = 0;
    int toolBarChanges = 0;
    std::function<void()> duringJob;
};

// Stands in for the choice of a printer: `ready` decides whether a device is handed out or a null
// pointer, which is how a printer that can't be opened looks to the commands.
class FakePrinters : public vrel::PrinterSource {
public:
    std::unique_ptr<vrel::PrintDevice> open(const vrel::PrinterChoice& choice) override {
        // Noted before the readiness check, so refused attempts are in the list too. An empty
        // `chosen` therefore proves that no printer was even asked for.
        chosen.push_back(choice.kind);
        if (!ready) return nullptr;
        return std::make_unique<vrel::RecordingPrintDevice>(recording, vrel::DeviceCaps{2480, 3508, 300, 300});
    }
    vrel::PrintRecording recording;
    std::vector<vrel::PrinterChoice::Kind> chosen;
    bool ready = true;
};

// Members are constructed in the order of declaration, and the later ones take the earlier ones as
// arguments: the list needs settings and window, the commands need all four objects. Keep that
// order when adding members.
class CommandsTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    FakeWindow window;
    app::FileList list{settings, window};
    FakePrinters printers;
    app::Commands commands{settings, list, window, printers};
    apptest::RecordingObserver observer;
    TempDir dir;

    // Writes 1.bmp, 2.bmp and so on, so row r (counted from 0) starts out holding the file
    // numbered r + 1.
    void addFiles(int count) {
        for (int i = 1; i <= count; ++i) list.AddFile(dir.write(std::to_string(i) + ".bmp", apptest::bmp(2, 2)));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (size_t i = 0; i < list.count(); ++i) result.push_back(list.at(i).name);
        return result;
    }
};

// Every id in the situations that change a state: empty list, entries without
// and with a selection, and settings with every flag off or on.
TEST_F(CommandsTest, StateOfEveryCommand) {
    struct Expect {
        // The three columns correspond to the calls below with (0 entries, 0 selected), (3, 0) and
        // (3, 2).
        bool enabledEmpty, enabledUnselected, enabledSelected;
        // Whether the command carries a check mark once its flag is set. Commands without a flag
        // expect false here even with every flag on.
        bool checkedWhenOn;
    };
    // clang-format off
    const std::map<CommandId, Expect> table{
        {CommandId::Exit, {true, true, true, false}},
        {CommandId::AddFiles, {true, true, true, false}},
        {CommandId::DeleteFiles, {false, false, true, false}},
        {CommandId::Print, {false, true, true, false}},
        {CommandId::TrimImages, {true, true, true, true}},
        {CommandId::FileNames, {true, true, true, true}},
        {CommandId::DecodeBmp, {true, true, true, true}},
        {CommandId::DecodePng, {true, true, true, true}},
        {CommandId::DecodeJpeg, {true, true, true, true}},
        {CommandId::DecodeGif, {true, true, true, true}},
        {CommandId::AcceptedFiles, {true, true, true, false}},
        {CommandId::KeepAfterPrint, {true, true, true, true}},
        {CommandId::ToolBar, {true, true, true, true}},
        {CommandId::NextLayout, {true, true, true, false}},
        {CommandId::HelpContents, {true, true, true, false}},
        {CommandId::About, {true, true, true, false}},
        {CommandId::ImageSizeColumn, {true, true, true, true}},
        {CommandId::RotateImages, {true, true, true, true}},
        {CommandId::ClearList, {false, true, true, false}},
        {CommandId::Margins, {true, true, true, false}},
        {CommandId::PrintDefault, {false, true, true, false}},
        {CommandId::AlphaMode, {true, true, true, false}},
        {CommandId::PrintPreview, {false, true, true, false}},
        {CommandId::SheetOptions, {true, true, true, false}},
    };
    // clang-format on
    vrel::PrintSettings off;
    // Each flag is assigned explicitly, so the expectations don't depend on the defaults of
    // PrintSettings.
    off.trimImages = off.rotateImages = off.printFileNames = off.decodeBmp = off.decodePng = off.decodeJpeg =
        off.decodeGif = off.keepAfterPrint = off.showToolBar = off.showImageSize = 0;
    vrel::PrintSettings on = off;
    on.trimImages = on.rotateImages = on.printFileNames = on.decodeBmp = on.decodePng = on.decodeJpeg = on.decodeGif =
        on.keepAfterPrint = on.showToolBar = on.showImageSize = 1;
    // Walks the whole numeric range, so an id added between the first and the last needs a row in
    // the table or a place in one of the radio ranges. Otherwise table.at() throws and the test
    // fails.
    for (int32_t value = app::firstCommandId; value <= app::lastCommandId; ++value) {
        auto id = static_cast<CommandId>(value);
        SCOPED_TRACE(value);
        // The sort commands form a radio group: the offset from 40032 is the sort order itself.
        // With order 2, only 40034 may report radio. They stay enabled even with an empty list,
        // since both counts are 0 here.
        if (value >= 40032 && value <= 40035) {
            for (int32_t order = 0; order < 4; ++order) {
                on.sheet.sortOrder = static_cast<vrel::SortOrder>(order);
                const app::CommandState state = app::commandState(id, on, 0, 0);
                EXPECT_TRUE(state.enabled);
                EXPECT_FALSE(state.checked);
                EXPECT_EQ(state.radio, value - 40032 == order);
            }
            continue;
        }
        // The layouts are a second radio group, with the offset from 40011 as the layout index:
        // index 4 belongs to 40015. Renumbering these ids would break the mapping.
        if (value >= 40011 && value <= 40017) {
            for (int32_t layout = 0; layout < app::layoutCount; ++layout) {
                on.layoutIndex = layout;
                app::CommandState state = app::commandState(id, on, 0, 0);
                EXPECT_TRUE(state.enabled);
                EXPECT_FALSE(state.checked);
                EXPECT_EQ(state.radio, value - 40011 == layout);
            }
            continue;
        }
        const Expect& expect = table.at(id);
        EXPECT_EQ(app::commandState(id, off, 0, 0).enabled, expect.enabledEmpty);
        EXPECT_EQ(app::commandState(id, off, 3, 0).enabled, expect.enabledUnselected);
        EXPECT_EQ(app::commandState(id, off, 3, 2).enabled, expect.enabledSelected);
        // Checked with a selection present, so that a mark can only come from the flags, which are
        // all off here.
        EXPECT_FALSE(app::commandState(id, off, 3, 2).checked);
        EXPECT_EQ(app::commandState(id, on, 3, 2).checked, expect.checkedWhenOn);
        EXPECT_FALSE(app::commandState(id, on, 3, 2).radio);
    }
}

// A sort command re-orders the list at once; while a job runs it waits.
TEST_F(CommandsTest, SortCommandsReorderTheList) {
    // Added in an order that differs from the sorted one. b9 must come before b10, which a plain
    // character comparison would reverse because '1' sorts before '9'.
    for (const char* name : {"b10.bmp", "b9.bmp", "a.bmp"}) list.AddPath(dir.write(name, apptest::bmp(1, 1)));
    EXPECT_EQ(commands.execute(CommandId::SortName), app::CommandResult::Done);
    EXPECT_EQ(settings.sheet.sortOrder, vrel::SortOrder::Name);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "b9.bmp", "b10.bmp"}));
    {
        // Marks a job as running for as long as the object lives. The inner block ends it, and the
        // same command is accepted right after.
        app::Commands::Busy job(commands);
        EXPECT_EQ(commands.execute(CommandId::SortGiven), app::CommandResult::Disabled);
    }
    EXPECT_EQ(commands.execute(CommandId::SortGiven), app::CommandResult::Done);
    // The order of adding survives a sort by name, so it can be restored later.
    EXPECT_EQ(names(), (std::vector<std::string>{"b10.bmp", "b9.bmp", "a.bmp"}));
    // NeedsWindow tells the caller that the command is allowed but has to be carried on by the
    // window itself.
    EXPECT_EQ(commands.execute(CommandId::SheetOptions), app::CommandResult::NeedsWindow);
}

// Runs each command twice and compares its check mark with a copy of the settings taken before: it
// must differ after the first run and match again after the second.
TEST_F(CommandsTest, TogglesInvertTheirFlagOnly) {
    for (CommandId id :
         {CommandId::TrimImages, CommandId::RotateImages, CommandId::KeepAfterPrint, CommandId::DecodeBmp,
          CommandId::DecodePng, CommandId::DecodeJpeg, CommandId::DecodeGif, CommandId::ToolBar}) {
        vrel::PrintSettings before = settings;
        EXPECT_EQ(commands.execute(id), app::CommandResult::Done);
        EXPECT_NE(commands.state(id).checked, app::commandState(id, before, 0, 0).checked) << int(id);
        commands.execute(id);
        EXPECT_EQ(commands.state(id).checked, app::commandState(id, before, 0, 0).checked) << int(id);
    }
    // Only the ToolBar command notifies the window, once for each of its two runs.
    EXPECT_EQ(window.toolBarChanges, 2);
    EXPECT_TRUE(window.confirmations.empty());
}

// Covers both ways to change the layout: picking one directly, and stepping through the cycle,
// which wraps from the last layout to the first.
TEST_F(CommandsTest, LayoutsAreSetAndCycled) {
    commands.execute(CommandId::Layout4x4);
    EXPECT_EQ(settings.layoutIndex, 4);
    EXPECT_TRUE(commands.state(CommandId::Layout4x4).radio);
    commands.execute(CommandId::Layout1x1);
    std::vector<std::string> seen;
    // Seven presses starting from 1x1 visit the six other layouts and come back to 1x1.
    for (int press = 0; press < 7; ++press) {
        commands.execute(CommandId::NextLayout);
        seen.push_back(app::layoutName(settings.layoutIndex));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2x1", "2x2", "4x2", "4x4", "8x4", "8x8", "1x1"}));
    // Two direct choices plus seven steps make nine notifications.
    EXPECT_EQ(window.layoutChanges, 9);
    settings.layoutIndex = 42;  // a damaged value starts the cycle again
    commands.execute(CommandId::NextLayout);
    EXPECT_EQ(settings.layoutIndex, 0);
}

// Each run of selected rows goes as one change, the last run first, so that
// a view never hears of a row number that has already moved.
TEST_F(CommandsTest, DeletingTheSelectionRemovesEachRunOnce) {
    addFiles(5);
    list.addObserver(&observer);
    // Unsorted and with row 4 twice. Sorted and without the duplicate it is 1, 2, 4, which gives
    // the runs 1-2 and 4-4. Rows count from 0, so 2.bmp, 3.bmp and 5.bmp go.
    window.selection = {4, 1, 2, 4};
    EXPECT_EQ(commands.execute(CommandId::DeleteFiles), app::CommandResult::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"1.bmp", "4.bmp"}));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"remove 4-4", "removed 4-4", "remove 1-2", "removed 1-2"}));
    // One question covers the whole selection, however many runs it falls into.
    EXPECT_EQ(window.confirmations, std::vector<std::string>{"選択されているファイルをリストから削除します。"});
    EXPECT_EQ(window.statusText, "2 個のファイルを登録");
}

// Every other row of 40: twenty runs, told as one reset, the rest in order.
TEST_F(CommandsTest, DeletingAScatteredSelectionResetsOnce) {
    addFiles(40);
    list.addObserver(&observer);
    window.selection.clear();
    // Rows 0, 2, ... 38 hold the odd-numbered files, so 2.bmp to 40.bmp with even numbers remain.
    // No two selected rows touch, which makes every one a run of its own.
    for (size_t row = 0; row < 40; row += 2) window.selection.push_back(row);
    EXPECT_EQ(commands.execute(CommandId::DeleteFiles), app::CommandResult::Done);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"reset", "was reset"}));
    ASSERT_EQ(list.count(), 20u);
    EXPECT_EQ(list.at(0).name, "2.bmp");
    EXPECT_EQ(list.at(19).name, "40.bmp");
    EXPECT_EQ(window.statusText, "20 個のファイルを登録");
}

// A refusal leaves the list alone for both deleting and clearing, though each has asked its
// question. The same clear command then goes through once the answer is yes.
TEST_F(CommandsTest, CancelledConfirmationsChangeNothing) {
    addFiles(3);
    window.answer = false;
    window.selection = {0};
    commands.execute(CommandId::DeleteFiles);
    commands.execute(CommandId::ClearList);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(window.confirmations.size(), 2u);
    window.answer = true;
    // Attached only after the refused commands, so the log holds just the events of the clear that
    // follows.
    list.addObserver(&observer);
    commands.execute(CommandId::ClearList);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"reset", "was reset"}));
    EXPECT_EQ(window.confirmations.back(), "ファイルリストをクリアします。");
}

// The enabled state is checked before anything else happens: a disabled command neither asks for
// confirmation nor opens a printer.
TEST_F(CommandsTest, DisabledCommandsAskNothingAndDoNothing) {
    EXPECT_EQ(commands.execute(CommandId::ClearList), app::CommandResult::Disabled);
    EXPECT_EQ(commands.execute(CommandId::Print), app::CommandResult::Disabled);
    EXPECT_EQ(commands.execute(CommandId::PrintDefault), app::CommandResult::Disabled);
    addFiles(2);
    // The list now has entries but nothing is selected, which is a different reason for being
    // disabled than the empty list above.
    EXPECT_EQ(commands.execute(CommandId::DeleteFiles), app::CommandResult::Disabled);
    EXPECT_TRUE(window.confirmations.empty());
    EXPECT_TRUE(printers.chosen.empty());
    EXPECT_EQ(list.count(), 2u);
    // Print goes back to the window, unlike PrintDefault, which the commands carry out themselves.
    EXPECT_EQ(commands.execute(CommandId::Print), app::CommandResult::NeedsWindow);
    EXPECT_EQ(commands.execute(CommandId::Margins), app::CommandResult::NeedsWindow);
}

TEST_F(CommandsTest, ImageSizeColumnKeepsItsWidthAndFillsOnlyEmptyCells) {
    // The stored value is 65626, whose low 16 bits are 90. Using it unmasked would make the column
    // 65626 wide.
    settings.columnWidths[app::imageSizeWidthEntry] = 0x10000 | 90;  // only the low 16 bits are a width
    addFiles(2);
    // Two bytes are too few for a bitmap, so this entry's size can't be determined and its cell
    // gets the text for "unknown".
    list.AddFile(dir.write("broken.bmp", "BM"));
    commands.execute(CommandId::ImageSizeColumn);
    EXPECT_EQ(window.widths[app::imageSizeColumn], 90);
    EXPECT_EQ(list.at(0).imageSize, "2x2 24bit");
    EXPECT_EQ(list.at(2).imageSize, "不明");
    // As if the user had dragged the column. Hiding it must first read this width back into the
    // settings and only then set the column to 0, or the width would be lost.
    window.widths[app::imageSizeColumn] = 120;
    commands.execute(CommandId::ImageSizeColumn);
    EXPECT_EQ(settings.columnWidths[app::imageSizeWidthEntry], 120);
    EXPECT_EQ(window.widths[app::imageSizeColumn], 0);
    // Cells already filled are not read again: a changed file keeps its old size.
    dir.write("1.bmp", apptest::bmp(5, 4));
    // The broken file is now readable, yet its "unknown" cell counts as filled and stays. A failed
    // read isn't retried.
    dir.write("broken.bmp", apptest::bmp(3, 3));
    list.addObserver(&observer);
    commands.execute(CommandId::ImageSizeColumn);
    EXPECT_EQ(list.at(0).imageSize, "2x2 24bit");
    EXPECT_EQ(list.at(2).imageSize, "不明");
    // Showing the column again with every cell filled changes no row, so observers hear nothing.
    EXPECT_TRUE(observer.events.empty());
    EXPECT_EQ(window.widths[app::imageSizeColumn], 120);
}

// A printer that can't be opened gives a warning and leaves the list untouched, while a finished
// job empties it, since keepAfterPrint isn't set here.
TEST_F(CommandsTest, PrintOnTheDefaultPrinter) {
    addFiles(2);
    printers.ready = false;
    commands.execute(CommandId::PrintDefault);
    EXPECT_EQ(window.warnings, std::vector<std::string>{"プリンタの準備が出来ていません。"});
    EXPECT_EQ(list.count(), 2u);
    printers.ready = true;
    commands.execute(CommandId::PrintDefault);
    EXPECT_EQ(printers.chosen.back(), vrel::PrinterChoice::Kind::DefaultPrinter);
    EXPECT_EQ(list.count(), 0u);
    // Printing on no device at all is a permitted call: it reports the job as stopped and adds a
    // second warning.
    EXPECT_EQ(commands.printOn(nullptr).stopped, true);
    EXPECT_EQ(window.warnings.size(), 2u);
}

// Four paths go in: a file, a folder, a path that doesn't exist and another file. The folder is
// searched including its subfolder, giving 1 + 2 + 1 = 4 entries.
TEST_F(CommandsTest, DroppedItemsRegisterInOrderAndMissingOnesSilently) {
    std::string first = dir.write("a.bmp", apptest::bmp(2, 2));
    dir.write("folder/b.bmp", apptest::bmp(2, 2));
    dir.write("folder/sub/c.bmp", apptest::bmp(2, 2));
    // The content is no picture, yet the entry is registered: what the file holds isn't examined
    // on adding.
    std::string last = dir.write("d.png", "not a png");
    app::RegistrationCounts counts = commands.addDroppedPaths({first, dir.file("folder"), dir.file("gone.bmp"), last});
    std::vector<std::string> got = names();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.front(), "a.bmp");
    EXPECT_EQ(got.back(), "d.png");
    EXPECT_EQ(counts.added, 4u);
    // The missing path is only counted in the result. Neither a warning nor a list of missing
    // paths reaches the window.
    EXPECT_EQ(counts.missing, 1u);
    EXPECT_TRUE(window.warnings.empty());
    EXPECT_TRUE(window.missingPaths.empty());
}

// A job walks the list as it was when it began: while it runs, nothing
// changes the list or starts another job over it.
TEST_F(CommandsTest, TheListStaysAsItIsWhileAJobRuns) {
    addFiles(3);
    // Without this the finished job would empty the list, and the names could not be compared
    // afterwards.
    settings.keepAfterPrint = 1;
    // Gives DeleteFiles something to delete, so that the running job is the only reason for it to
    // be disabled.
    window.selection = {0};
    const std::string extra = dir.write("extra.bmp", apptest::bmp(2, 2));
    std::vector<app::CommandResult> results;
    size_t added = 0;
    // Called once for each picture printed, from inside PrintDefault. It captures locals by
    // reference, so it has to be removed before they go out of use.
    window.duringJob = [&] {
        EXPECT_TRUE(commands.jobRunning());
        for (CommandId id : {CommandId::DeleteFiles, CommandId::ClearList, CommandId::PrintDefault, CommandId::AddFiles,
                             CommandId::Print, CommandId::PrintPreview})
            results.push_back(commands.execute(id));
        // Both ways of adding paths directly bypass execute(), so they need the same refusal while
        // a job runs.
        added += commands.addDroppedPaths({extra}).added + commands.addChosenFiles({extra}).added;
        // Only what touches the list or starts a job is held back. A plain settings toggle stays
        // available.
        EXPECT_TRUE(commands.state(CommandId::TrimImages).enabled);
    };
    commands.execute(CommandId::PrintDefault);
    EXPECT_EQ(window.printed.size(), 3u);
    // Six commands tried during each of three pictures make 18 results.
    EXPECT_EQ(results, std::vector<app::CommandResult>(18, app::CommandResult::Disabled));
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp"}));
    EXPECT_TRUE(window.confirmations.empty());
    window.duringJob = nullptr;
    EXPECT_FALSE(commands.jobRunning());
    // The refusal ends with the job: the very path turned away before is now accepted.
    EXPECT_EQ(commands.addDroppedPaths({extra}).added, 1u);
    EXPECT_EQ(commands.execute(CommandId::ClearList), app::CommandResult::Done);
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
