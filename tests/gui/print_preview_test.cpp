/*
 * Checks that a print preview draws the same sheets as a real print and that the preview window
 * leaves the printing itself to its owner. The fixture registers five small bitmaps under a
 * two-by-two layout, so a test starts with a list that needs two sheets. The first test sends one
 * list through app::PrintList twice, as a preview and as a print, then rasterizes both PDF files
 * with the external pdftoppm tool and compares their pixels. The other tests drive a real window
 * through its named actions while the event loop runs, which needs the QApplication that main
 * creates.
 */
#include "gui/print_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <cstdlib>
#include <string>

#include "../app/bmp_bytes.h"
#include "../app/fake_host.h"
#include "app/file_list.h"
#include "app/print_job.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class PrintPreviewTest : public testing::Test {
protected:
    PrintPreviewTest() {
        settings.layoutIndex = 2;  // 2x2
        settings.printFileNames = 1;
        // The colours are written red, green, blue but handed to bmp() in reverse; the check for
        // QColor(200, 30, 30) in the first test depends on that swap. The index is raised while
        // the name is made, so the size passed for p1.bmp is 30 + 10 * 1 = 40 and for p5.bmp 80.
        const uint8_t colours[][3] = {{200, 30, 30}, {30, 160, 40}, {40, 60, 210}, {230, 200, 20}, {120, 40, 160}};
        int index = 0;
        for (const auto& colour : colours) {
            const std::string name = "p" + std::to_string(++index) + ".bmp";
            list.AddFile(dir.write(name, apptest::bmp(30 + 10 * index, 40, 24, colour[2], colour[1], colour[0])));
        }
    }

    // The PDF's first page as an image, rasterized at a low resolution.
    QImage firstPage(const std::string& pdf) {
        // The counter gives each call its own file, so a second raster can't overwrite the first.
        // pdftoppm adds the ".png" itself. If the tool fails, the expectation is recorded and a
        // null image comes back, which the caller has to check.
        const std::string png = dir.file("page-" + std::to_string(++rasters));
        const std::string command = "pdftoppm -r 30 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + png + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return QImage(QString::fromStdString(png + ".png"));
    }

    // The list is built from references to settings and host, so both must stay declared above it.
    vrel::PrintSettings settings;
    apptest::FakeHost host;
    app::FileList list{settings, host};
    TempDir dir;
    int rasters = 0;
};

TEST_F(PrintPreviewTest, ThePreviewDrawsTheSheetsThatPrintingMakesAndLeavesTheList) {
    // A preview's printer that writes what it is shown into a file.
    std::unique_ptr<QPrinter> printer = vrel::QtPrintDevice::previewPrinter();
    printer->setOutputFileName(QString::fromStdString(dir.file("preview.pdf")));
    // The preview has to run before the print, because the print empties the list that both of
    // them draw from.
    app::PrintOutcome previewed =
        app::PrintList(list, settings, host, vrel::QtPrintDevice::forPreview(*printer), app::JobKind::Preview);
    EXPECT_EQ(previewed.printed, 5u);
    ASSERT_EQ(list.count(), 5u) << "the preview marks and removes nothing";
    for (size_t index = 0; index < list.count(); ++index) EXPECT_EQ(list.at(index).result, "");

    // Without the Preview kind the same call is a real print, and the entries it has printed leave
    // the list.
    app::PrintList(list, settings, host, vrel::QtPrintDevice::forPdf(dir.file("printed.pdf")));
    EXPECT_EQ(list.count(), 0u);

    const QImage preview = firstPage(dir.file("preview.pdf"));
    const QImage printed = firstPage(dir.file("printed.pdf"));
    ASSERT_FALSE(preview.isNull());
    ASSERT_EQ(preview.size(), printed.size());
    // A pixel counts as different when its three channel distances add up to more than 24. Fewer
    // than one pixel in 200 may do so: at 200 by 300 pixels that is fewer than 300.
    int differing = 0;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            const QColor a = preview.pixelColor(x, y);
            const QColor b = printed.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                ++differing;
        }
    }
    // Captions are drawn by two paint engines: a few edge pixels may differ.
    EXPECT_LT(differing, preview.width() * preview.height() / 200) << differing << " pixels differ";
    // A quarter of the way in lies within the top left cell of the four, where the first picture
    // is drawn. Two equally blank pages would pass the comparison above but not this.
    EXPECT_EQ(preview.pixelColor(preview.width() / 4, preview.height() / 4), QColor(200, 30, 30));
}

TEST_F(PrintPreviewTest, TheWindowShowsEverySheetAndPrintsThroughItsOwner) {
    int printRequests = 0;
    gui::PrintPreviewWindow window(list, settings, host, [&] { ++printRequests; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The page count is polled while events are handled, since the pages need not be there as soon
    // as the window is exposed. Five files at four to a sheet make two pages.
    QTRY_COMPARE(window.pageCount(), 2);
    EXPECT_EQ(list.count(), 5u);
    window.findChild<QAction*>("print")->trigger();
    EXPECT_EQ(printRequests, 1);
    EXPECT_FALSE(window.isVisible());
}

// The sheet options open from the preview too, and what is set there is
// what its pages and its print then show.
TEST_F(PrintPreviewTest, SheetOptionsOpenFromThePreview) {
    gui::PrintPreviewWindow window(list, settings, host, [] {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.pageCount(), 2);
    bool answered = false;
    // The dialog is modal and holds up trigger() until it closes, so the timer has to be armed
    // first; it then fires inside the dialog's own event loop. A failed ASSERT leaves just this
    // lambda, which is why `answered` is checked afterwards.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* header = dialog->findChild<QLineEdit*>("headerTemplate");
        ASSERT_NE(header, nullptr);
        header->setFocus();
        QTest::keyClicks(header, QStringLiteral("{page}/{pages}"));
        dialog->findChild<QPushButton*>("1")->click();
        answered = true;
    });
    window.findChild<QAction*>("sheetOptions")->trigger();
    EXPECT_TRUE(answered);
    EXPECT_EQ(settings.sheet.headerTemplate, "{page}/{pages}");
    // A header takes no cell away from the pictures, so there are still two sheets.
    QTRY_COMPARE(window.pageCount(), 2);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
