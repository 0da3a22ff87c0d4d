#include "app/start_up.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/host.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "print/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class FakePrinters : public app::PrinterSource {
public:
    std::unique_ptr<vrel::PrintDevice> open() override {
        ++opened;
        if (!ready) return nullptr;
        return std::make_unique<vrel::RecordingPrintDevice>(recording, vrel::DeviceCaps{2480, 3508, 300, 300});
    }

    vrel::PrintRecording recording;
    bool ready = true;
    int opened = 0;
};

class StartUpTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    FakePrinters printers;
    TempDir dir;

    app::ExitStatus direct(std::vector<std::string> paths) {
        app::CommandLine commandLine;
        commandLine.directMode = true;
        commandLine.filePaths = std::move(paths);
        return app::runDirect(commandLine, settings, host, printers);
    }

    int printedImages() const {
        int count = 0;
        for (const std::string& call : printers.recording.calls) count += call.starts_with("prepareImage(");
        return count;
    }
};

TEST_F(StartUpTest, OnlyMissingFilesPrintNothing) {
    EXPECT_EQ(direct({dir.file("missing.bmp"), dir.makeDir("empty")}), app::ExitNotPrinted);
    EXPECT_EQ(host.warnings,
              (std::vector<std::string>{"ファイルが見つかりません。\n\n", "印刷可能なファイルが指定されていません。"}));
    EXPECT_EQ(printers.opened, 0);
}

TEST_F(StartUpTest, NoPrinter) {
    printers.ready = false;
    EXPECT_EQ(direct({dir.write("a.bmp", apptest::bmp(2, 2))}), app::ExitNotPrinted);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"プリンタの準備が出来ていません。"});
}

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

TEST_F(StartUpTest, AMistypedNameIsReportedAndTheRestPrints) {
    std::string file = dir.write("one.bmp", apptest::bmp(2, 2));
    EXPECT_EQ(direct({dir.file("ome.bmp"), file}), app::ExitSomeFailed);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"ファイルが見つかりません。\n\n"});
    EXPECT_EQ(printedImages(), 1);
}

TEST_F(StartUpTest, SomeFilesFailed) {
    dir.write("a.bmp", apptest::bmp(2, 2));
    dir.write("b.bmp", "BM broken");
    EXPECT_EQ(direct({dir.path()}), app::ExitSomeFailed);
    ASSERT_EQ(host.failedEntries.size(), 1u);
    EXPECT_TRUE(host.failedEntries[0].starts_with(dir.file("b.bmp") + ": ")) << host.failedEntries[0];
    EXPECT_EQ(printedImages(), 1);
}

TEST_F(StartUpTest, AllFilesFailedStillRanTheJob) {
    EXPECT_EQ(direct({dir.write("b.bmp", "BM broken")}), app::ExitSomeFailed);
}

TEST_F(StartUpTest, PrinterFailureStopsTheRun) {
    printers.recording.failCall("startDocument", 1, vrel::SpoolerUserAbort);
    EXPECT_EQ(direct({dir.write("a.bmp", apptest::bmp(2, 2))}), app::ExitNotPrinted);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"印刷が中止されました。"});
}

TEST_F(StartUpTest, AnOutputThatWouldDestroySomethingStopsTheRunFirst) {
    struct Case {
        const char* name;
        std::string output;  // made by the case
        std::string message;
    };
    const std::string photo = dir.write("photo.bmp", apptest::bmp(2, 2));
    const std::string other = dir.write("b.bmp", apptest::bmp(2, 2));
    std::filesystem::create_symlink(photo, dir.file("link.pdf"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Case cases[] = {
        {"an input", photo, "出力先が入力ファイルと同じです。\n\n"},
        {"a link to an input", dir.file("link.pdf"), "出力先が入力ファイルと同じです。\n\n"},
        {"a folder", dir.makeDir("folder"), "出力先がファイルではありません。\n\n"},
        {"a FIFO", fifo, "出力先がファイルではありません。\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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

TEST_F(StartUpTest, ListShowsRowsAndPrintsNothing) {
    dir.write("a.bmp", apptest::bmp(3, 2));
    dir.write("b.tif", "II*");
    app::CommandLine commandLine;
    commandLine.listOnly = true;
    commandLine.filePaths = {dir.file("a.bmp"), dir.file("b.tif")};
    std::ostringstream out;
    EXPECT_EQ(app::listFiles(commandLine, settings, host, out), app::ExitAllPrinted);
    EXPECT_EQ(out.str(), "a.bmp\tBMP\t1k\t3x2 24bit\t" + dir.file("a.bmp") + "\n" +
                             "b.tif\t不明\t1k\t不明\t" + dir.file("b.tif") + "\n");
    EXPECT_EQ(printers.opened, 0);
}

TEST(StreamHost, OneLinePerMessage) {
    std::ostringstream out;
    app::StreamHost host(out);
    host.warn("ファイル名が正しくありません。\n\nx");
    host.entryFailed("/tmp/a\nb.png", "ファイルが見つかりません。\n\n/tmp/a\nb.png");
    host.fileRefused("/tmp/c.png", "リストの追加に失敗しました。");
    EXPECT_FALSE(host.confirm("確認"));
    EXPECT_EQ(out.str(),
              "ファイル名が正しくありません。  x\n"
              "/tmp/a b.png: ファイルが見つかりません。  /tmp/a b.png\n"
              "/tmp/c.png: リストの追加に失敗しました。\n"
              "確認\n");
}

}  // namespace
