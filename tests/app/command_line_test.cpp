/*
 * Checks how command-line arguments become file paths, flags, setting overrides and error
 * messages. Most tests hand their arguments to one helper, which builds an argv and returns the
 * parsed result; the overrides are then applied to a settings object to see which fields change
 * and which stay. Two tables drive the parameterized tests, one for arguments that parse and one
 * for switches that must throw with an exact message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages.h"
#include "settings/print_settings.h"

namespace {

app::CommandLine parsed(std::vector<std::string> arguments) {
    // The program name takes the first place, as in a real argv; the expected paths below show
    // that it is not collected as a file.
    arguments.insert(arguments.begin(), "velloquin");
    std::vector<const char*> argv;
    // These pointers borrow from the strings in arguments, so they are taken after the insert
    // above, which may move the strings. They stay valid until this function returns.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    app::CommandLine commandLine;
    commandLine.parse(static_cast<int>(argv.size()), argv.data());
    return commandLine;
}

// One row of the path table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct PathCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> filePaths;
    bool directMode;
};

class CommandLinePaths : public testing::TestWithParam<PathCase> {};

// The rows fix the reading rules: one or two dashes and any letter case make the switch, while a
// bare word or a leading slash makes a path. Order does not matter until "--", after which
// everything is a path. Repeated paths are kept, and "--direct=no" is an unknown switch that
// leaves direct mode off.
TEST_P(CommandLinePaths, CollectsPathsAndDirect) {
    app::CommandLine commandLine = parsed(GetParam().arguments);
    EXPECT_EQ(commandLine.filePaths, GetParam().filePaths);
    EXPECT_EQ(commandLine.directMode, GetParam().directMode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLinePaths,
    testing::Values(
        PathCase{"no_arguments", {}, {}, false},
        PathCase{"single_dash", {"-direct", "a.png"}, {"a.png"}, true},
        PathCase{"double_dash", {"--direct", "a.png"}, {"a.png"}, true},
        PathCase{"capitals", {"--DIRECT"}, {}, true},
        PathCase{"mixed_case", {"-DiReCt"}, {}, true},
        PathCase{"bare_word_is_a_file", {"direct"}, {"direct"}, false},
        PathCase{"slash_begins_a_path", {"/direct", "/tmp/a.png"}, {"/direct", "/tmp/a.png"}, false},
        PathCase{"switch_between_files", {"a.png", "--direct", "b.gif"}, {"a.png", "b.gif"}, true},
        PathCase{"switch_after_files", {"a.png", "b.gif", "-direct"}, {"a.png", "b.gif"}, true},
        PathCase{"unknown_switch_ignored", {"--print", "-pt", "a.png", "--frobnicate=1"}, {"a.png"}, false},
        PathCase{"direct_with_a_value_is_unknown", {"--direct=no", "-direct=", "a.png"}, {"a.png"}, false},
        PathCase{"same_path_twice", {"a.png", "a.png"}, {"a.png", "a.png"}, false},
        PathCase{"double_dash_ends_switches", {"--", "--direct", "-x.png"}, {"--direct", "-x.png"}, false},
        PathCase{"japanese_path", {"写真/猫.jpg", "-direct"}, {"写真/猫.jpg"}, true}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(CommandLine, KeepsUnknownSwitchesAsTypedForAWarning) {
    app::CommandLine commandLine =
        parsed({"-leaf.jpg", "--direct", "--frobnicate=1", "--direct=no", "--layout=2x2", "a.png", "--", "-x.png"});
    // "--layout=2x2" is missing from the list because it is a known switch, and "-x.png" because
    // it follows "--". "--direct=no" is listed, since that switch with a value counts as unknown;
    // "--trim=yes", by contrast, is an error.
    EXPECT_EQ(commandLine.ignoredSwitches, (std::vector<std::string>{"-leaf.jpg", "--frobnicate=1", "--direct=no"}));
    EXPECT_EQ(commandLine.filePaths, (std::vector<std::string>{"a.png", "-x.png"}));
    // The whole text is compared, so a change to the message's wording must be made here too.
    EXPECT_EQ(app::messageText(app::MessageId::SwitchIgnored, {"-leaf.jpg"}),
              "-leaf.jpg: 知らないスイッチは無視します（ファイルなら ./-leaf.jpg か -- の後に指定して下さい）。");
}

TEST(CommandLine, ParseParamTakesSwitchTextWithoutItsLeader) {
    app::CommandLine commandLine;
    // The second argument tells a switch from a path: "Direct" with true sets direct mode, "x.bmp"
    // with false is collected as a file.
    commandLine.ParseParam("Direct", true, false);
    commandLine.ParseParam("x.bmp", false, true);
    EXPECT_TRUE(commandLine.directMode);
    EXPECT_EQ(commandLine.filePaths, std::vector<std::string>{"x.bmp"});
}

TEST(CommandLine, ExtensionSwitches) {
    // Asking for help or the version does not stop the parsing: the switches around them still
    // take effect.
    app::CommandLine commandLine = parsed({"--output=out.pdf", "--list", "--help", "--version", "a.png"});
    EXPECT_EQ(commandLine.outputFile, "out.pdf");
    EXPECT_TRUE(commandLine.listOnly);
    EXPECT_TRUE(commandLine.showHelp);
    EXPECT_TRUE(commandLine.showVersion);
    // Parsed on its own, because "--printer" together with "--output" is an error.
    EXPECT_EQ(parsed({"--printer=PDF"}).printerName, "PDF");
}

TEST(CommandLine, OverridesApplyOverTheSettings) {
    // The four margins differ, so two sides exchanged by mistake would show. 30 mm and 16 points
    // are the largest values accepted; 31 and 17 are in the table of errors.
    app::CommandLine commandLine = parsed({"--layout=4x2", "--margins=1,2,3,30", "--captions=over", "--font-size=16",
                                           "--trim", "--no-rotate", "--alpha=black", "--accept=*.tif", "--keep"});
    vrel::PrintSettings settings;
    commandLine.overrides.applyTo(settings);
    // The index counts the layouts from 0: 1x1, 2x1, 2x2, then 4x2 is 3.
    EXPECT_EQ(settings.layoutIndex, 3);
    EXPECT_EQ(settings.marginLeftMm, 1);
    EXPECT_EQ(settings.marginRightMm, 2);
    EXPECT_EQ(settings.marginTopMm, 3);
    EXPECT_EQ(settings.marginBottomMm, 30);
    // "--captions=over" sets two fields: the names are printed, and they are placed over the
    // image.
    EXPECT_EQ(settings.printFileNames, 1);
    EXPECT_EQ(settings.textOverImage, 1);
    EXPECT_EQ(settings.fontSize, 16);
    EXPECT_EQ(settings.trimImages, 1);
    EXPECT_EQ(settings.rotateImages, 0);
    EXPECT_EQ(settings.alphaMode, vrel::AlphaOverBlack);
    EXPECT_EQ(settings.acceptedFiles, "*.tif");
    EXPECT_EQ(settings.keepAfterPrint, 1);

    // Blank patterns mean every file, as in the dialog.
    vrel::PrintSettings every;
    // Three blanks count as a value and become "*.*", whereas "--accept=" with nothing after it is
    // an error.
    parsed({"--accept=   "}).overrides.applyTo(every);
    EXPECT_EQ(every.acceptedFiles, "*.*");
}

// The window starts with the saved settings: switches for one run are kept
// as typed, so that it can say it does not use them.
TEST(CommandLine, SheetSwitchesApplyOverTheSheetOptions) {
    vrel::PrintSettings settings;
    parsed({"--caption-text={index}/{count} {name}", "--header=  {page}  ", "--footer=", "--gap=30", "--cut-marks",
            "--SORT=Date"})
        .overrides.applyTo(settings);
    EXPECT_EQ(settings.sheet.captionTemplate, "{index}/{count} {name}");
    // No "--captions" was given: the caption text alone must leave the names switched on.
    EXPECT_EQ(settings.printFileNames, 1);
    // The blanks around the header text are part of it and must not be trimmed.
    EXPECT_EQ(settings.sheet.headerTemplate, "  {page}  ");
    // An empty footer is a valid value, unlike an empty "--accept=" or "--output=".
    EXPECT_EQ(settings.sheet.footerTemplate, "");
    EXPECT_EQ(settings.sheet.gapMm, 30);
    EXPECT_TRUE(settings.sheet.cutMarks);
    EXPECT_EQ(settings.sheet.sortOrder, vrel::SortOrder::Date);

    // Without them the saved options stand.
    vrel::PrintSettings saved;
    // Values set by hand here, so that an override applied without its switch would overwrite them
    // and be noticed. A missing "--footer" must differ from "--footer=", which clears the text.
    saved.sheet.footerTemplate = "{today}";
    saved.sheet.sortOrder = vrel::SortOrder::Name;
    parsed({"--gap=0"}).overrides.applyTo(saved);
    EXPECT_EQ(saved.sheet.footerTemplate, "{today}");
    EXPECT_EQ(saved.sheet.sortOrder, vrel::SortOrder::Name);
    EXPECT_EQ(parsed({"--sort=name", "--cut-marks"}).oneRunSwitches,
              (std::vector<std::string>{"--sort=name", "--cut-marks"}));
}

TEST(CommandLine, OneRunSwitchesAreKeptAsTyped) {
    // The dashes and letter case stay as typed. The file, the unknown "--frob" and "--direct" are
    // left out; "--output" is kept although it changes no print setting here.
    EXPECT_EQ(parsed({"--LAYOUT=2x2", "-keep", "a.png", "--frob", "--direct", "--output=x.pdf"}).oneRunSwitches,
              (std::vector<std::string>{"--LAYOUT=2x2", "-keep", "--output=x.pdf"}));
    // "--list" and "--help" are known switches but do not count as one-run switches.
    EXPECT_TRUE(parsed({"--list", "--help", "a.png"}).oneRunSwitches.empty());
}

TEST(CommandLine, NoOverridesLeaveTheSettingsAlone) {
    vrel::PrintSettings settings;
    // Captions are off while their place is set to over the image, so a change to either field can
    // be seen.
    settings.textOverImage = 1;
    settings.printFileNames = 0;
    parsed({"a.png"}).overrides.applyTo(settings);
    EXPECT_EQ(settings.textOverImage, 1);
    EXPECT_EQ(settings.printFileNames, 0);
    EXPECT_EQ(settings.rotateImages, 1);

    // Without a value the captions go under the image: the names are switched on, and the place
    // set above is reset from 1 to 0.
    parsed({"--captions"}).overrides.applyTo(settings);
    EXPECT_EQ(settings.printFileNames, 1);
    EXPECT_EQ(settings.textOverImage, 0);
}

TEST(CommandLine, PaperForPdfFilesInAnyLetterCase) {
    // A4 is the paper when no switch names one.
    EXPECT_EQ(parsed({"a.png"}).paper, vrel::Paper::A4);
    // clang-format off
    const std::pair<const char*, vrel::Paper> cases[] = {{"--paper=a3", vrel::Paper::A3}, {"--paper=A5", vrel::Paper::A5},
                                                         {"--paper=b5", vrel::Paper::B5},
                                                         {"--PAPER=letter", vrel::Paper::Letter},
                                                         {"--paper=Legal", vrel::Paper::Legal}};
    // clang-format on
    for (const auto& [argument, paper] : cases) EXPECT_EQ(parsed({argument}).paper, paper) << argument;
}

TEST(CommandLine, EveryLayoutByItsLabel) {
    // A label's position is the index expected for it, so the order matters. A new layout needs
    // its label here and a higher loop bound below.
    const char* labels[] = {"1x1", "2x1", "2x2", "4x2", "4x4", "8x4", "8x8"};
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(parsed({std::string("--layout=") + labels[index]}).overrides.layoutIndex, index) << labels[index];
    }
}

// One row of the error table: the arguments and the complete message they must produce. The name
// follows the same rules as in the path table.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class CommandLineBadSwitches : public testing::TestWithParam<BadCase> {};

// Range rows sit just outside the limits, such as 0 and 17 for the font size. 99999999999 does not
// fit in 32 bits and must give the same message as 17, not wrap round to some accepted size. A
// known switch with a bad value throws, while an unknown switch is only ignored.
TEST_P(CommandLineBadSwitches, OneLineNamingTheSwitch) {
    try {
        parsed(GetParam().arguments);
        // Reached only when parsing did not throw, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "no error";
    } catch (const app::CommandLineError& error) {
        // Compares the characters, not the pointers, so the text must match to the last mark. An
        // exception of another type is not caught here and fails the test.
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineBadSwitches,
    testing::Values(
        BadCase{"layout_unknown", {"--layout=3x3"}, "--layout: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8 のいずれかを指定して下さい。"},
        BadCase{"layout_missing", {"--layout"}, "--layout: 値を指定して下さい（--layout=…）。"},
        BadCase{"margins_three", {"--margins=1,2,3"}, "--margins: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。"},
        BadCase{"margins_five", {"--margins=1,2,3,4,5"}, "--margins: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。"},
        BadCase{"margins_31", {"--margins=0,0,0,31"}, "--margins: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。"},
        BadCase{"margins_negative", {"--margins=-1,0,0,0"}, "--margins: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。"},
        BadCase{"margins_empty_part", {"--margins=1,,3,4"}, "--margins: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。"},
        BadCase{"font_zero", {"--font-size=0"}, "--font-size: 1から16までのポイント数を指定して下さい。"},
        BadCase{"font_17", {"--font-size=17"}, "--font-size: 1から16までのポイント数を指定して下さい。"},
        BadCase{"font_fraction", {"--font-size=8.5"}, "--font-size: 1から16までのポイント数を指定して下さい。"},
        BadCase{"font_huge", {"--font-size=99999999999"}, "--font-size: 1から16までのポイント数を指定して下さい。"},
        BadCase{"captions_place", {"--captions=left"}, "--captions: under か over を指定して下さい。"},
        BadCase{"alpha_unknown", {"--alpha=grey"}, "--alpha: ignore, white, black のいずれかを指定して下さい。"},
        BadCase{"accept_empty", {"--accept="}, "--accept: 値を指定して下さい（--accept=…）。"},
        BadCase{"output_empty", {"--output="}, "--output: 値を指定して下さい（--output=…）。"},
        BadCase{"printer_missing", {"--printer"}, "--printer: 値を指定して下さい（--printer=…）。"},
        BadCase{"trim_with_value", {"--trim=yes"}, "--trim: 値は指定できません。"},
        BadCase{"paper_unknown", {"--paper=A6"}, "--paper: A4, A3, A5, B5, Letter, Legal のいずれかを指定して下さい。"},
        BadCase{"paper_missing", {"--paper"}, "--paper: 値を指定して下さい（--paper=…）。"},
        BadCase{"output_and_printer", {"--output=a.pdf", "--printer=P"},
                "--output と --printer は同時に指定できません。"},
        BadCase{"gap_31", {"--gap=31"}, "--gap: 0から30までのミリ数を指定して下さい。"},
        BadCase{"gap_fraction", {"--gap=2.5"}, "--gap: 0から30までのミリ数を指定して下さい。"},
        BadCase{"gap_missing", {"--gap"}, "--gap: 値を指定して下さい（--gap=…）。"},
        BadCase{"cut_marks_with_value", {"--cut-marks=yes"}, "--cut-marks: 値は指定できません。"},
        BadCase{"sort_unknown", {"--sort=size"}, "--sort: given, name, date, modified のいずれかを指定して下さい。"},
        BadCase{"caption_unknown_field", {"--caption-text={name} {shutter}"},
                "--caption-text: {shutter} という項目はありません。使える項目: {name} {stem} {ext} {folder} "
                "{index} {count} {page} {pages} {width} {height} {date} {time} {camera} {lens} {exposure} "
                "{aperture} {iso} {focal}"},
        BadCase{"header_caption_only_field", {"--header={name}"},
                "--header: {name} という項目はありません。使える項目: {folder} {count} {page} {pages} {today}"},
        BadCase{"footer_unclosed", {"--footer={page"},
                "--footer: 「{」と「}」が対になっていません（括弧そのものは {{ と }} と書いて下さい）。"},
        BadCase{"caption_tab", {"--caption-text=a\tb"}, "--caption-text: 制御文字（改行やタブなど）は使えません。"},
        BadCase{"caption_missing", {"--caption-text"}, "--caption-text: 値を指定して下さい（--caption-text=…）。"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
