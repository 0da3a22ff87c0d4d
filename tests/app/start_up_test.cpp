/*
 * Runs the program's start without a window: command lines go through runDirect and listFiles
 * against a fake host and a fake printer, and the tests compare the exit status, the messages and
 * the recorded device calls. Further tests cover the choice of start mode and Qt platform, the
 * loading of settings and the text StreamHost writes. The Japanese strings are compared exactly,
 * so rewording a message means changing them here too.
 */
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/host.h"
#include "app/printer_choice.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "support/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace {

using testsupport::TempDir;

// Notes what was asked for and hands out a recording device instead of a real one. The count and
// the choice are stored before ready is looked at, so a refused request is counted as well. A null
// device is how runDirect meets a printer that is not ready.
class FakePrinters : public vrel::PrinterSource {
public:
    std::unique_ptr<vrel::PrintDevice> open(const vrel::PrinterChoice& choice) override {
        ++opened;
        chosen = choice;
        if (!ready) return nullptr;
        return std::make_unique<vrel::RecordingPrintDevice>(recording, vrel::DeviceCaps{2480, 3508, 300, 300});
    }

    // Kept here and not in the device, so that a test can set up failures before the run and read
    // the calls after it.
    vrel::PrintRecording recording;
    bool ready = true;
    int opened = 0;
    vrel::PrinterChoice chosen;
};

// gtest builds a new fixture for each test, so messages, counters and recorded calls start empty.
// Within one test they add up over several runs unless the test clears them.
class StartUpTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    FakePrinters printers;
    TempDir dir;

    // Sets only direct mode and the paths. Tests that need a switch, an output file or a printer
    // name build their own command line.
    app::ExitStatus direct(std::vector<std::string> paths) {
        app::CommandLine commandLine;
        commandLine.directMode = true;
        commandLine.filePaths = std::move(paths);
        return app::runDirect(commandLine, settings, host, printers);
    }

    // Adds one for each recorded call that begins with "prepareImage(", whatever its arguments.
    // The total covers all runs made so far in the test.
    int printedImages() const {
        int count = 0;
        for (const std::string& call : printers.recording.calls) count += call.starts_with("prepareImage(");
        return count;
    }
};

// An empty folder exists, so it is not reported as missing, but it adds nothing to print. With no
// file left the run ends before a printer is asked for.
TEST_F(StartUpTest, OnlyMissingFilesPrintNothing) {
    EXPECT_EQ(direct({dir.file("missing.bmp"), dir.makeDir("empty")}), app::ExitNotPrinted);
    EXPECT_EQ(host.missingPaths, std::vector<std::string>{dir.file("missing.bmp")});
    EXPECT_EQ(host.warnings, std::vector<std::string>{"印刷可能なファイルが指定されていません。"});
    EXPECT_EQ(printers.opened, 0);
}

TEST_F(StartUpTest, NoPrinter) {
    printers.ready = false;
    EXPECT_EQ(direct({dir.write("a.bmp", apptest::bmp(2, 2))}), app::ExitNotPrinted);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"プリンタの準備が出来ていません。"});
}

// The four images are one.bmp, two.BMP, three.bmp from the deeper folder, and one.bmp again:
// repeats are kept and the case of the extension does not matter. notes.txt is passed over without
// lowering the status, and everything goes into one document.
TEST_F(StartUpTest, FolderAndRepeatedFileAllPrint) {
    std::string file = dir.write("one.bmp", apptest::bmp(2, 2));
    dir.write("folder/two.BMP", apptest::bmp(2, 2));
    dir.write("folder/deeper/three.bmp", apptest::bmp(2, 2));
    dir.write("folder/notes.txt", "x");
    EXPECT_EQ(direct({file, dir.file("folder"), file}), app::ExitAllPrinted);
    EXPECT_EQ(printedImages(), 4);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(printers.recording.count("endDocument()"), 1);
}

// The missing name goes to missingPaths and not to the warnings, and it lowers the status although
// the other file prints.
TEST_F(StartUpTest, AMistypedNameIsReportedAndTheRestPrints) {
    std::string file = dir.write("one.bmp", apptest::bmp(2, 2));
    EXPECT_EQ(direct({dir.file("ome.bmp"), file}), app::ExitSomeFailed);
    EXPECT_EQ(host.missingPaths, std::vector<std::string>{dir.file("ome.bmp")});
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(printedImages(), 1);
}

TEST_F(StartUpTest, DevicesAndFifosNamedAsFilesAreReportedAndCountAsFailed) {
    std::string file = dir.write("one.bmp", apptest::bmp(2, 2));
    const std::string fifo = dir.file("pipe.bmp");
    // Opening a FIFO that has no writer can block, and /dev/zero never ends, so a run that tried
    // to read either would hang here. ASSERT stops the test if the FIFO could not be made, as the
    // case would then be a missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(direct({"/dev/zero", fifo, file}), app::ExitSomeFailed);
    const std::string notAFile = "通常のファイルではないため読み込めません。";
    // One warning for /dev/zero and one for the FIFO; the ordinary file adds none.
    EXPECT_EQ(host.warnings, (std::vector<std::string>{notAFile, notAFile}));
    EXPECT_EQ(printedImages(), 1);
}

TEST_F(StartUpTest, AnIgnoredSwitchCountsAsAFailure) {
    app::CommandLine commandLine;
    commandLine.directMode = true;
    commandLine.filePaths = {dir.write("one.bmp", apptest::bmp(2, 2))};
    // Filled in by hand and not by parse, so the test covers only what runDirect and listFiles
    // make of an ignored switch. The picture still prints, but both calls end with ExitSomeFailed.
    commandLine.ignoredSwitches = {"-leaf.jpg"};
    EXPECT_EQ(app::runDirect(commandLine, settings, host, printers), app::ExitSomeFailed);
    EXPECT_EQ(printedImages(), 1);
    std::ostringstream out;
    commandLine.listOnly = true;
    EXPECT_EQ(app::listFiles(commandLine, settings, host, out), app::ExitSomeFailed);
}

TEST_F(StartUpTest, SomeFilesFailed) {
    dir.write("a.bmp", apptest::bmp(2, 2));
    dir.write("b.bmp", "BM broken");
    EXPECT_EQ(direct({dir.path()}), app::ExitSomeFailed);
    // ASSERT and not EXPECT, because the next line reads the first element.
    ASSERT_EQ(host.failedEntries.size(), 1u);
    EXPECT_TRUE(host.failedEntries[0].starts_with(dir.file("b.bmp") + ": ")) << host.failedEntries[0];
    EXPECT_EQ(printedImages(), 1);
}

// Both files exist and are tried, so each gives a failed entry of its own, and the recording must
// hold no finished document.
TEST_F(StartUpTest, WhenEveryFileFailsNothingIsPrinted) {
    EXPECT_EQ(direct({dir.write("b.bmp", "BM broken"), dir.write("c.png", "not a png")}), app::ExitNotPrinted);
    EXPECT_EQ(host.failedEntries.size(), 2u);
    EXPECT_EQ(std::count(printers.recording.calls.begin(), printers.recording.calls.end(), "endDocument()"), 0);
}

TEST_F(StartUpTest, PrinterFailureStopsTheRun) {
    // The picture itself is good; the failure comes from startDocument, and its abort code must
    // reach the user as the message that printing was stopped.
    printers.recording.failCall("startDocument", 1, vrel::SpoolerUserAbort);
    EXPECT_EQ(direct({dir.write("a.bmp", apptest::bmp(2, 2))}), app::ExitNotPrinted);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"印刷が中止されました。"});
}

// Each case must be refused before the printer is opened. The opened counter is never reset, so
// its zero holds for all cases up to that point, and the photo is read back to show that its bytes
// did not change.
TEST_F(StartUpTest, AnOutputThatWouldDestroySomethingStopsTheRunFirst) {
    struct Case {
        const char* name;
        std::string output;  // made by the case
        std::string message;
    };
    const std::string photo = dir.write("photo.bmp", apptest::bmp(2, 2));
    const std::string other = dir.write("b.bmp", apptest::bmp(2, 2));
    // The link has another name but leads to the photo, so comparing the two paths as text would
    // not find the clash.
    std::filesystem::create_symlink(photo, dir.file("link.pdf"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::vector<Case> cases = {
        {"an input", photo, "出力先が入力ファイルと同じです。\n\n"},
        {"a link to an input", dir.file("link.pdf"), "出力先が入力ファイルと同じです。\n\n"},
        {"a folder", dir.makeDir("folder"), "出力先がファイルではありません。\n\n"},
        {"a FIFO", fifo, "出力先がファイルではありません。\n\n"},
    };
    // Only root can give a link to another user.
    if (::geteuid() == 0) {
        const std::string shared = dir.makeDir("shared");
        // Writable by everyone with the sticky bit set, as a shared temporary folder usually is.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const std::string planted = shared + "/report.pdf";
        std::filesystem::create_symlink(dir.write("thesis.pdf", "thesis"), planted);
        // lchown changes the owner of the link itself; chown would follow it and change
        // thesis.pdf.
        ASSERT_EQ(::lchown(planted.c_str(), 4242, 4242), 0);
        cases.push_back({"another user's link in a shared folder", planted,
                         "他のユーザーのシンボリックリンクには書き込みません：" + planted});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared by all cases, so the message of the case before must go first.
        host.warnings.clear();
        app::CommandLine commandLine;
        commandLine.directMode = true;
        commandLine.outputFile = c.output;
        commandLine.filePaths = {photo, other};
        EXPECT_EQ(app::runDirect(commandLine, settings, host, printers), app::ExitNotPrinted);
        EXPECT_EQ(host.warnings, std::vector<std::string>{c.message});
        EXPECT_EQ(printers.opened, 0) << "nothing printed";
        EXPECT_EQ(testsupport::readFile(photo), apptest::bmp(2, 2));
    }
}

// A row holds name, type, size, dimensions and full path, separated by tabs. b.tif has only three
// bytes: its type and dimensions read as unknown, its size still shows as 1k, and the status stays
// ExitAllPrinted.
TEST_F(StartUpTest, ListShowsRowsAndPrintsNothing) {
    dir.write("a.bmp", apptest::bmp(3, 2));
    dir.write("b.tif", "II*");
    app::CommandLine commandLine;
    commandLine.listOnly = true;
    commandLine.filePaths = {dir.file("a.bmp"), dir.file("b.tif")};
    std::ostringstream out;
    EXPECT_EQ(app::listFiles(commandLine, settings, host, out), app::ExitAllPrinted);
    EXPECT_EQ(out.str(), "a.bmp\tBMP\t1k\t3x2 24bit\t" + dir.file("a.bmp") + "\n" + "b.tif\t不明\t1k\t不明\t" +
                             dir.file("b.tif") + "\n");
    EXPECT_EQ(printers.opened, 0);
}

// Settings that could not be read: the run still prints or lists with the
// defaults, says so once before anything else, and ends with status 1.
TEST_F(StartUpTest, SettingsThatCouldNotBeReadAreSaidAndCount) {
    struct Case {
        const char* name;
        // Each case calls its own entry point, so the mode flags of the command line can stay
        // unset.
        std::function<app::ExitStatus(const app::CommandLine&)> run;
    };
    const Case cases[] = {
        {"--direct",
         [this](const app::CommandLine& commandLine) { return app::runDirect(commandLine, settings, host, printers); }},
        {"--list",
         [this](const app::CommandLine& commandLine) {
             std::ostringstream out;
             return app::listFiles(commandLine, settings, host, out);
         }},
    };
    const std::string photo = dir.write("photo.bmp", apptest::bmp(2, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::CommandLine commandLine;
        commandLine.filePaths = {photo};
        for (const bool readFailed : {false, true}) {
            host.warnings.clear();
            // Set on every round, because the settings are shared and the case before left them at
            // true.
            settings.readFailed = readFailed;
            EXPECT_EQ(c.run(commandLine), readFailed ? app::ExitSomeFailed : app::ExitAllPrinted);
            const std::vector<std::string> said = {"設定ファイルを読み込めなかったため、今回は設定を保存しません。"};
            EXPECT_EQ(host.warnings, readFailed ? said : std::vector<std::string>{});
        }
    }
    // The two images come from --direct, which runs once for each value of readFailed; --list adds
    // none.
    EXPECT_EQ(printedImages(), 2) << "printed with the settings it had";
}

// One file must stay one row with tabs only between its columns, so control characters in a name
// are written as escapes. The backslash is doubled, so that a name which really holds a backslash
// and an n differs from one with a line feed.
TEST_F(StartUpTest, ListEscapesWhatWouldBreakItsLines) {
    // clang-format off
    struct Case {
        const char* name;
        std::string file;
        std::string shown;
    } cases[] = {
        {"tab", "a\tb.bmp", "a\\tb.bmp"},
        {"line feed and carriage return", "a\nb\r.bmp", "a\\nb\\r.bmp"},
        {"backslash", "a\\n.bmp", "a\\\\n.bmp"},
        {"escape and delete", "a\x1b\x7f.bmp", "a\\x1B\\x7F.bmp"},
        {"not UTF-8: its bytes as numbers", "caf\xe9.bmp", "caf\\xE9.bmp"},
        {"a one-byte CSI of another encoding", "a\x9b" "2J.bmp", "a\\x9B2J.bmp"},
        {"C1 control in UTF-8", "a\xc2\x9b" "2J.bmp", "a\\u009B2J.bmp"},
        {"overlong slash", "a\xc0\xaf.bmp", "a\\xC0\\xAF.bmp"},
        {"Japanese and emoji stand as they are", "写真\xf0\x9f\x93\xb7.bmp", "写真\xf0\x9f\x93\xb7.bmp"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, removed from the others' files. Its own path is expected
        // unescaped in the last column.
        TempDir folder;
        app::CommandLine commandLine;
        commandLine.listOnly = true;
        commandLine.filePaths = {folder.write(c.file, apptest::bmp(3, 2))};
        std::ostringstream out;
        EXPECT_EQ(app::listFiles(commandLine, settings, host, out), app::ExitAllPrinted);
        EXPECT_EQ(out.str(), c.shown + "\tBMP\t1k\t3x2 24bit\t" + folder.path() + "/" + c.shown + "\n");
    }
}

// A held job was still accepted, so the status is ExitAllPrinted and only the warning tells the
// user that nothing comes out yet.
TEST_F(StartUpTest, AJobInAPausedQueueIsSaidToBeHeld) {
    printers.recording.jobHeld = true;
    EXPECT_EQ(direct({dir.write("a.bmp", apptest::bmp(2, 2))}), app::ExitAllPrinted);
    EXPECT_EQ(host.warnings, std::vector<std::string>{
                                 "プリンタが一時停止しているため、印刷ジョブは受け付けられましたが保留されています。"});
}

TEST_F(StartUpTest, TheCommandLineChoosesThePrinter) {
    std::string file = dir.write("a.bmp", apptest::bmp(2, 2));
    app::CommandLine commandLine;
    commandLine.directMode = true;
    commandLine.filePaths = {file};
    commandLine.printerName = "Office";
    app::runDirect(commandLine, settings, host, printers);
    EXPECT_EQ(printers.chosen.kind, vrel::PrinterChoice::Kind::NamedPrinter);
    EXPECT_EQ(printers.chosen.name, "Office");
    // The printer name is still "Office" in the second run, so this also shows that an output file
    // wins over a named printer. The choice's name then holds the path of the file.
    commandLine.outputFile = dir.file("out.pdf");
    app::runDirect(commandLine, settings, host, printers);
    EXPECT_EQ(printers.chosen.kind, vrel::PrinterChoice::Kind::PdfFile);
    EXPECT_EQ(printers.chosen.name, dir.file("out.pdf"));
}

// Several switches may be given together: help wins over list, and list over direct.
TEST(StartMode, FollowsTheSwitches) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        app::StartMode mode;
    };
    const Case cases[] = {
        {"nothing", {}, app::StartMode::Window},
        {"files only", {"a.png", "b.png"}, app::StartMode::Window},
        {"direct", {"--direct", "a.png"}, app::StartMode::Direct},
        {"list wins over direct", {"--direct", "--list", "a.png"}, app::StartMode::List},
        {"help wins", {"--list", "--help"}, app::StartMode::Help},
        {"version", {"--version"}, app::StartMode::Version},
    };
    for (const Case& c : cases) {
        // The first argument is the program's own name, as in a real argv, so the switches start
        // at index 1.
        std::vector<const char*> argv{"velloquin"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        app::CommandLine commandLine;
        commandLine.parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(app::startMode(commandLine), c.mode) << c.name;
    }
}

// Qt tries the names in such a list from left to right, so "offscreen" at the end is the last
// resort when no display answers.
TEST(StartPlatform, ChosenForTheModeAndTheDisplay) {
    using app::StartMode;
    struct Case {
        const char* name;
        StartMode mode;
        app::DisplayEnvironment environment;
        const char* platform;
    };
    const Case cases[] = {
        {"user's choice stands", StartMode::Direct, {true, true, false}, ""},
        {"direct, no display", StartMode::Direct, {false, false, false}, "offscreen"},
        {"direct, X", StartMode::Direct, {false, true, false}, "xcb;offscreen"},
        {"direct, Wayland", StartMode::Direct, {false, true, true}, "wayland;xcb;offscreen"},
        {"window, no display: Qt's own choice fails, we report", StartMode::Window, {false, false, false}, ""},
        {"window, X", StartMode::Window, {false, true, false}, "xcb;offscreen"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::platformFor(c.mode, c.environment), c.platform) << c.name;

    EXPECT_FALSE(app::windowCanBeShown({false, false, false}, "xcb")) << "no display at all";
    // The environment names a display, but Qt ended up on "offscreen", where a window would be
    // invisible. The platform really in use therefore counts as well as the environment.
    EXPECT_FALSE(app::windowCanBeShown({false, true, false}, "offscreen")) << "display unreachable: fell back";
    EXPECT_TRUE(app::windowCanBeShown({false, true, false}, "xcb"));
    EXPECT_TRUE(app::windowCanBeShown({true, false, false}, "offscreen")) << "asked for by the user";

    EXPECT_TRUE(app::screenMayJudgeSettings("xcb", {1920, 1080}));
    EXPECT_FALSE(app::screenMayJudgeSettings("offscreen", {800, 600}));
    // Even on a real platform, a screen of 0 by 0 gives no size to measure the settings against.
    EXPECT_FALSE(app::screenMayJudgeSettings("xcb", {0, 0})) << "a screen without a size";
    EXPECT_TRUE(app::quietQtMessages(StartMode::Direct));
    EXPECT_TRUE(app::quietQtMessages(StartMode::List));
    EXPECT_FALSE(app::quietQtMessages(StartMode::Window));
}

// The same command line is loaded for two modes: "--layout=4x4" gives layoutIndex 4 for the direct
// run, while the window keeps 0.
TEST(StartSettings, OneRunSwitchesApplyOnlyWithoutTheWindow) {
    const char* argv[] = {"velloquin", "--layout=4x4"};
    app::CommandLine commandLine;
    commandLine.parse(2, argv);
    TempDir config;
    // Points the settings lookup at an empty folder, so that the settings of whoever runs the
    // tests do not decide the result.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    vrel::PrintSettings direct;
    app::loadSettingsFor(app::StartMode::Direct, commandLine, nullptr, direct);
    EXPECT_EQ(direct.layoutIndex, 4);
    vrel::PrintSettings window;
    app::loadSettingsFor(app::StartMode::Window, commandLine, nullptr, window);
    EXPECT_EQ(window.layoutIndex, 0);
}

// Control characters in paths are escaped, so a line feed or a terminal sequence in a file name
// can neither split a message nor act on the terminal.
TEST(StreamHost, OneLinePerMessage) {
    std::ostringstream out;
    app::StreamHost host(out);
    host.warn(app::Message(app::MessageId::InvalidFileName, {"x"}));
    // The path shows up twice in the output, once in front of the colon and once inside the
    // message's own text, and both must be escaped.
    host.entryFailed("/tmp/a\nb.png", vrel::StreamError(vrel::StreamError::NotFound, "/tmp/a\nb.png").text);
    const std::string hostile = "/tmp/bad\r\x1b[2Kevil\x1b]0;title\a.png";
    host.entryFailed(hostile, vrel::StreamError(vrel::StreamError::ReadFailed, hostile).text);
    host.fileRefused("/tmp/c.png", app::Message(app::MessageId::AddFailed));
    host.pathMissing("/tmp/typo.png");
    host.entryNotice("/tmp/d\tx.png", app::Message(app::MessageId::ColourProfileIgnored));
    // There is nobody to answer on a stream, so the question is written out like a message and the
    // answer is no.
    EXPECT_FALSE(host.confirm(app::Message(app::MessageId::Literal, {"確認"})));
    EXPECT_EQ(out.str(),
              "ファイル名が正しくありません。  x\n"
              "/tmp/a\\nb.png: ファイルが見つかりません。  /tmp/a\\nb.png\n"
              "/tmp/bad\\r\\x1B[2Kevil\\x1B]0;title\\x07.png: ファイルの読み込みに失敗しました。  "
              "/tmp/bad\\r\\x1B[2Kevil\\x1B]0;title\\x07.png\n"
              "/tmp/c.png: リストの追加に失敗しました。\n"
              "/tmp/typo.png: ファイルが見つかりません。\n"
              "/tmp/d\\tx.png: 埋め込まれたカラープロファイルを使えないため、無視しました。\n"
              "確認\n");
}

}  // namespace
