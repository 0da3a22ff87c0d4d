// The print job into a real PDF through Qt: workers preparing the pictures
// ahead change nothing in the file but the moments it names.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/print_job.h"
#include "bmp_bytes.h"
#include "fake_host.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"
#include "support/picture_bytes.h"
#include "support/qt_application.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Rgb;
using testsupport::TempDir;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtApplicationEnvironment("print_job_pdf"));

// The file with the moments it was made and its random document identities
// left out: what else differs between two runs, the job made differently.
std::string withoutMoments(std::vector<unsigned char> bytes) {
    std::string text(bytes.begin(), bytes.end());
    static const std::regex moments(R"(D:\d{14}[^)]*\)|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[^<"]*|uuid:[0-9a-f-]+)");
    return std::regex_replace(text, moments, "#");
}

TEST(PrintJobPdfTest, WorkersWriteTheSamePdfAsASequentialRun) {
    TempDir dir;
    auto gradient = [](int x, int y) { return Rgb{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)}; };
    const std::vector<std::string> files{
        dir.write("landscape.jpg", testsupport::jpegBytes(900, 600, gradient)),
        dir.write("portrait.png", testsupport::pngBytes(120, 310, gradient)),
        dir.write("damaged.png", std::vector<unsigned char>{0x89, 'P', 'N', 'G'}),
        dir.write("alpha.bmp", apptest::bmp(70, 50, 32, 10, 200, 30, 100)),
        dir.write("progressive.jpg", testsupport::jpegBytes(1200, 700, gradient, {.progressive = true})),
        dir.write("palette.bmp", apptest::bmp(19, 19, 8)),
    };
    std::vector<std::string> pdfs;
    for (const size_t threads : {0u, 3u}) {
        vrel::PrintSettings settings;
        settings.layoutIndex = 2;
        settings.printFileNames = 1;
        apptest::FakeHost host;
        app::FileList list(settings, host);
        for (int round = 0; round < 3; ++round) {
            for (const std::string& file : files) list.AddPath(file);
        }
        const std::string pdf = dir.file("run" + std::to_string(threads) + ".pdf");
        const app::PrintOutcome outcome =
            app::PrintList(list, settings, host, vrel::QtPrintDevice::forPdf(pdf), app::JobKind::Print, threads);
        EXPECT_EQ(outcome.printed, 15u);
        EXPECT_EQ(outcome.failed, 3u);
        pdfs.push_back(withoutMoments(testsupport::readFile(pdf)));
    }
    ASSERT_GT(pdfs[0].size(), 10000u);
    EXPECT_TRUE(pdfs[0] == pdfs[1]) << "the PDFs differ";
}

}  // namespace
