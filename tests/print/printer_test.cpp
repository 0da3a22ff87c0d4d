/*
 * Runs a Printer against a device that records each call as text, and checks geometry, call order
 * and failure handling from that list. A test fills in settings, builds the printer with
 * makePrinter, draws images and often resets the printer before looking, because the last page and
 * the document are closed in the destructor. The recording belongs to the fixture and so outlives
 * the printers. Construction alone already asks for capabilities and may select a font, so some
 * tests compare only the calls made after a noted position. Refused settings throw from the
 * constructor, spooler failures from drawImage or finish.
 */
#include "print/printer.h"

#include "print/page_composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/error_assert.h"
#include "vrel/error.h"

namespace vrel {
namespace {

using Calls = std::vector<std::string>;

// A4 without unprintable edges.
constexpr DeviceCaps a4At600{4961, 7016, 600, 600};

// Each test gets a fresh recording and fresh settings, but the cases looped over inside one test
// share them. Such loops therefore set what they depend on again, and clear the calls where they
// count or compare the whole list.
class PrinterTest : public ::testing::Test {
protected:
    // The printer owns the device, while the device writes into the fixture's recording. That is
    // why the calls can still be read after the printer is gone.
    std::unique_ptr<Printer> makePrinter(const DeviceCaps& caps = a4At600) {
        return std::make_unique<Printer>(std::make_unique<RecordingPrintDevice>(recording, caps), settings);
    }

    // Only the size and the 24-bit depth show up in the recorded calls, so the pixel contents do
    // not matter.
    static std::unique_ptr<Image> makeImage(int32_t width, int32_t height) {
        auto image = std::make_unique<Image>();
        image->createRgb24(width, height);
        return image;
    }

    // The calls made after construction.
    Calls callsFrom(size_t first) const { return Calls(recording.calls.begin() + first, recording.calls.end()); }

    // Filled by the device and also told which call should fail, through failCall.
    PrintRecording recording;
    PrintSettings settings;
};

// Millimetres become pixels as mm * dpi / 25.4, rounded down: 30 mm at 600 dpi is 708.66 and
// counts as 708. Both sides come off the sheet: 4961 - 2 * 236 = 4489. Each axis uses its own
// resolution, so 10 mm is 236 across and 118 down at 600 x 300 dpi.
TEST_F(PrinterTest, ConvertsMarginsToDevicePixels) {
    struct Case {
        const char* name;
        int32_t left, right, top, bottom;
        DeviceCaps caps;
        int32_t originX, originY, areaWidth, areaHeight;
    };
    const Case cases[] = {
        {"no margins", 0, 0, 0, 0, {4961, 7016, 600, 600}, 0, 0, 4961, 7016},
        {"10 mm at 600 dpi is 236", 10, 10, 10, 10, {4961, 7016, 600, 600}, 236, 236, 4489, 6544},
        {"30 mm at 600 dpi is 708", 30, 0, 30, 0, {4961, 7016, 600, 600}, 708, 708, 4253, 6308},
        {"each side apart", 10, 30, 0, 20, {4961, 7016, 600, 600}, 236, 0, 4017, 6544},
        {"anisotropic 600x300", 10, 10, 10, 10, {4961, 3508, 600, 300}, 236, 118, 4489, 3272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.marginLeftMm = c.left;
        settings.marginRightMm = c.right;
        settings.marginTopMm = c.top;
        settings.marginBottomMm = c.bottom;
        // Built anew for each case, after the settings are in place.
        const auto printer = makePrinter(c.caps);
        EXPECT_EQ(printer->originX(), c.originX);
        EXPECT_EQ(printer->originY(), c.originY);
        EXPECT_EQ(printer->areaWidth(), c.areaWidth);
        EXPECT_EQ(printer->areaHeight(), c.areaHeight);
    }
}

// The longer side is judged in inches, not pixels. 1000 x 1000 pixels at 600 x 300 dpi is 1.67 x
// 3.33 inches and counts as tall, while 1000 x 1500 at 300 x 600 dpi is 3.33 x 2.5 inches and
// counts as wide. Equal sides count as tall. An index outside the layouts is brought to the
// nearest end.
TEST_F(PrinterTest, PutsTheLargerCountAlongTheLongerSide) {
    struct Case {
        const char* name;
        int32_t layoutIndex;
        DeviceCaps caps;
        int32_t columns, rows;
    };
    const DeviceCaps portrait{4000, 6000, 600, 600};
    const DeviceCaps landscape{6000, 4000, 600, 600};
    const Case cases[] = {
        {"1x1 portrait", 0, portrait, 1, 1},
        {"2x1 portrait", 1, portrait, 1, 2},
        {"2x1 landscape", 1, landscape, 2, 1},
        {"2x2 landscape", 2, landscape, 2, 2},
        {"4x2 portrait", 3, portrait, 2, 4},
        {"4x2 landscape", 3, landscape, 4, 2},
        {"8x4 portrait", 5, portrait, 4, 8},
        {"8x8 landscape", 6, landscape, 8, 8},
        {"square area counts as portrait", 1, {5000, 5000, 600, 600}, 1, 2},
        {"square in pixels, tall in inches", 1, {1000, 1000, 600, 300}, 1, 2},
        {"tall in pixels, wide in inches", 1, {1000, 1500, 300, 600}, 2, 1},
        {"index past the table takes 8x8", 9, portrait, 8, 8},
        {"negative index takes 1x1", -1, portrait, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.layoutIndex = c.layoutIndex;
        const auto printer = makePrinter(c.caps);
        EXPECT_EQ(printer->columns(), c.columns);
        EXPECT_EQ(printer->rows(), c.rows);
    }
}

// Even indices keep the upright shape of the sheet in their cells. Odd ones have twice as many
// cells along one side, which turns the cell: index 1 gives two cells of 4961 x 3508 pixels.
TEST_F(PrinterTest, CellOrientationOnA4) {
    for (int32_t layoutIndex = 0; layoutIndex < 7; ++layoutIndex) {
        SCOPED_TRACE(layoutIndex);
        settings.layoutIndex = layoutIndex;
        EXPECT_EQ(makePrinter()->cellIsPortrait(), layoutIndex % 2 == 0);
    }
}

// 8 points at 600 dpi is 8 * 600 / 72 = 66 pixels, rounded down. The character width is half of
// that, 33, and the band adds a quarter for leading: 66 + 16 = 82.
TEST_F(PrinterTest, CaptionFontAndBandFromFontSize) {
    struct Case {
        const char* name;
        bool textOverImage;
        const char* mode;
    };
    const Case cases[] = {
        {"caption under the image", false, "transparent"},
        {"caption over the image", true, "opaque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.calls.clear();
        settings.printFileNames = 1;
        settings.textOverImage = c.textOverImage;
        settings.fontSize = 8;
        auto printer = makePrinter();
        EXPECT_EQ(printer->captionHeight(), 82);
        // Stops the test here if there is no font, since the next lines dereference it.
        ASSERT_TRUE(printer->captionFont());
        EXPECT_EQ(printer->captionFont()->height, -66);
        EXPECT_EQ(printer->captionFont()->width, 33);
        // Destroying the printer adds the last two expected calls, which put the background mode
        // and the font back. No image was drawn, so no document call appears.
        printer.reset();
        EXPECT_EQ(recording.calls, (Calls{"capabilities()", "selectFont(-66,33,400,128,ＭＳ ゴシック)",
                                          std::string("setBackgroundMode(") + c.mode + ")", "setBackgroundMode(opaque)",
                                          "selectFont(default)"}));
    }
}

TEST_F(PrinterTest, RefusesCaptionBandThatDoesNotFitBeforeAnyDocument) {
    // 16 points at 600 dpi: a band of 133 + 33 = 166; eight rows need 3984.
    settings.layoutIndex = 6;
    settings.fontSize = 16;
    settings.printFileNames = 1;
    // 3984 / 8 is 498, exactly three bands of 166, and that is the least a cell may have. One
    // pixel less on the sheet is refused.
    EXPECT_VREL_ERROR(makePrinter({3984, 3983, 600, 600}), Error, Error::Generic, "文字が大きすぎます。");
    // The refusal comes right after the capabilities are read, before a font is selected or a
    // document started.
    EXPECT_EQ(recording.calls, Calls{"capabilities()"});

    EXPECT_NO_THROW(makePrinter({3984, 3984, 600, 600}));
    // With no names to print the band is not needed, and the same sheet and font size are
    // accepted.
    settings.printFileNames = 0;
    EXPECT_NO_THROW(makePrinter({3984, 3983, 600, 600}));
}

// Two margins of 30 mm take 1416 of 1000 pixels, two of 10 mm take exactly the 472 there are, and
// 7 pixels cannot give 8 columns one pixel each. An area of zero is refused just like a negative
// one.
TEST_F(PrinterTest, RefusesAreaWithoutRoomForItsCells) {
    struct Case {
        const char* name;
        int32_t margin;
        int32_t layoutIndex;
        DeviceCaps caps;
    };
    const Case cases[] = {
        {"margins wider than the sheet", 30, 0, {1000, 1000, 600, 600}},
        {"margins leave exactly nothing", 10, 0, {472, 4000, 600, 600}},
        {"cells narrower than a pixel", 0, 6, {7, 4000, 600, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.calls.clear();
        settings.marginLeftMm = settings.marginRightMm = settings.marginTopMm = settings.marginBottomMm = c.margin;
        settings.layoutIndex = c.layoutIndex;
        EXPECT_VREL_ERROR(makePrinter(c.caps), Error, Error::Generic, "余白が大きすぎます。");
        EXPECT_EQ(recording.calls, Calls{"capabilities()"});
    }
    settings.marginLeftMm = settings.marginRightMm = settings.marginTopMm = settings.marginBottomMm = 0;
    // A resolution of zero is reported as a printer error, not as margins that are too large. The
    // margins are cleared first so that they cannot be the cause.
    EXPECT_VREL_ERROR(makePrinter({4961, 7016, 0, 600}), PrinterError, -1, "プリンターエラーが発生しました。");
}

// A page starts when an image needs it, not when the previous page fills up. Eight images in 2x2
// therefore give two pages with no blank third, and without images not even a document is started.
TEST_F(PrinterTest, StartsPagesOnlyWhenAnImageNeedsOne) {
    struct Case {
        const char* name;
        int32_t layoutIndex;
        int images;
        int32_t pages;
    };
    const Case cases[] = {
        {"no images, no document", 2, 0, 0},
        {"one image", 2, 1, 1},
        {"eight images in 2x2 fill two sheets", 2, 8, 2},
        {"nine images in 2x2", 2, 9, 3},
        {"three images in 1x1", 0, 3, 3},
    };
    const auto image = makeImage(4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.calls.clear();
        settings.layoutIndex = c.layoutIndex;
        auto printer = makePrinter();
        for (int i = 0; i < c.images; ++i) printer->drawImage(*image, "a.bmp");
        // The last endPage and endDocument come from the destructor, so the counts are complete
        // only after this.
        printer.reset();
        EXPECT_EQ(recording.count("startPage()"), c.pages);
        EXPECT_EQ(recording.count("endPage()"), c.pages);
        // The document takes its name from the first image and is opened once, however many pages
        // follow.
        EXPECT_EQ(recording.count("startDocument(Velloquin - a.bmp)"), c.pages > 0 ? 1 : 0);
        EXPECT_EQ(recording.count("endDocument()"), c.pages > 0 ? 1 : 0);
        EXPECT_EQ(recording.count("abortDocument()"), 0);
    }
}

// The caption band leaves 1000 x 918 for the picture. The square one becomes 918 x 918 at left
// (1000 - 918) / 2 = 41; the wide one becomes 1000 x 250 at top (918 - 250) / 2 = 334.
TEST_F(PrinterTest, RunOfTwoSheetsInOrder) {
    settings.printFileNames = 1;
    settings.fontSize = 8;
    auto printer = makePrinter({1000, 1000, 600, 600});
    // Leaves out the capability and font calls made by the constructor.
    const size_t first = recording.calls.size();
    // The image is a temporary that dies at the end of this statement, so the printer must be done
    // with its pixels when drawImage returns.
    printer->drawImage(*makeImage(400, 400), "first & one.png");
    printer->drawImage(*makeImage(400, 100), "second.png");
    EXPECT_EQ(printer->documentName(), "Velloquin - first & one.png");
    printer.reset();
    EXPECT_EQ(callsFrom(first), (Calls{
                                    "startDocument(Velloquin - first & one.png)",
                                    "startPage()",
                                    "prepareImage(400x400x24)",
                                    "stretchImage(0,0,400,400 -> 41,0,918,918)",
                                    "drawText(first & one.png | 0,918,1000,82)",
                                    "endPage()",
                                    "startPage()",
                                    "prepareImage(400x100x24)",
                                    "stretchImage(0,0,400,100 -> 0,334,1000,250)",
                                    "drawText(second.png | 0,918,1000,82)",
                                    "endPage()",
                                    "endDocument()",
                                    "setBackgroundMode(opaque)",
                                    "selectFont(default)",
                                }));
}

// A header and a footer take a caption band each off the cells, above and
// below them inside the margins, and are drawn as each page starts.
TEST_F(PrinterTest, HeaderAndFooterLinesFrameTheCells) {
    // The text that is drawn is what the callback below returns, not the template.
    settings.sheet.headerTemplate = "{page}";
    settings.sheet.footerTemplate = "{page}";
    settings.fontSize = 8;
    settings.trimImages = 1;
    settings.layoutIndex = 1;  // 2x1: side by side, the area being wider than tall
    auto printer = makePrinter({1000, 1000, 600, 600});
    int32_t asked = 0;
    // Asked once for each page that starts, with numbers from 0: three images on two pages make
    // two calls, however many cells a page has.
    printer->setPageLines([&](int32_t page) {
        ++asked;
        return PageLines{"head " + std::to_string(page), "foot " + std::to_string(page)};
    });
    // 8 points at 600 dpi: 66 pixels of text and 16 of leading, as a caption.
    EXPECT_EQ(printer->originY(), 82);
    // The cells get the 836 rows between the bands. Two columns of 500 x 836 keep 10 * 500 / 836,
    // about 6, of the 10 picture columns, starting at column 2.
    EXPECT_EQ(printer->areaHeight(), 1000 - 2 * 82);
    const size_t first = recording.calls.size();
    for (int i = 0; i < 3; ++i) printer->drawImage(*makeImage(10, 10), "x");
    printer.reset();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(callsFrom(first), (Calls{
                                    "startDocument(Velloquin - x)",
                                    "startPage()",
                                    "drawText(head 0 | 0,0,1000,82)",
                                    "drawText(foot 0 | 0,918,1000,82)",
                                    "prepareImage(10x10x24)",
                                    "stretchImage(2,0,6,10 -> 0,82,500,836)",
                                    "prepareImage(10x10x24)",
                                    "stretchImage(2,0,6,10 -> 500,82,500,836)",
                                    "endPage()",
                                    "startPage()",
                                    "drawText(head 1 | 0,0,1000,82)",
                                    "drawText(foot 1 | 0,918,1000,82)",
                                    "prepareImage(10x10x24)",
                                    "stretchImage(2,0,6,10 -> 0,82,500,836)",
                                    "endPage()",
                                    "endDocument()",
                                    "setBackgroundMode(opaque)",
                                    "selectFont(default)",
                                }));
}

TEST_F(PrinterTest, GapsSeparateTheCellsAndMayNotMakeThemNarrowerThanFiveMillimetres) {
    settings.layoutIndex = 2;  // 2x2
    settings.trimImages = 1;
    settings.sheet.gapMm = 10;  // 236 pixels at 600 dpi
    // One gap comes off before halving: (4000 - 236) / 2 = 1882. The second cell starts at 1882 +
    // 236 = 2118.
    auto printer = makePrinter({4000, 4000, 600, 600});
    EXPECT_EQ(printer->gapX(), 236);
    for (int i = 0; i < 4; ++i) printer->drawImage(*makeImage(10, 10), "a");
    // The position stays on the cell just filled; it does not move on to a new page until another
    // image arrives.
    EXPECT_EQ(printer->row(), 1);
    EXPECT_EQ(recording.calls.back(), "stretchImage(0,0,10,10 -> 2118,2118,1882,1882)");

    // 8x8 on A4 with 30 mm between: a cell of (210 - 7 x 30) / 8 mm, none.
    settings.layoutIndex = 6;
    settings.sheet.gapMm = 30;
    EXPECT_VREL_ERROR(makePrinter(), Error, Error::Generic, "間隔が大きすぎます（枠の幅が5ミリより狭くなります）。");
    // 8x8 with 19 mm leaves (210 - 133) / 8 = 9.6 mm across but (297 - 133) / 8 down: fine;
    // 4 mm is the first width below 5 mm: (210 - 7 x 24) / 8 = 5.25, (210 - 7 x 25) / 8 = 4.4.
    settings.sheet.gapMm = 24;
    EXPECT_NO_THROW(makePrinter());
    settings.sheet.gapMm = 25;
    EXPECT_THROW(makePrinter(), Error);
}

// Cut marks continue every cell edge into the margins and across the gaps,
// and none of them touches a cell.
TEST_F(PrinterTest, CutMarksStayOutsideEveryCell) {
    settings.layoutIndex = 2;  // 2x2
    settings.sheet.cutMarks = true;
    // The margins give the outer marks room; the last part of the test takes them away again.
    settings.marginLeftMm = settings.marginRightMm = settings.marginTopMm = settings.marginBottomMm = 10;
    for (const int32_t gap : {0, 4}) {
        SCOPED_TRACE(gap);
        settings.sheet.gapMm = gap;
        recording.calls.clear();
        auto printer = makePrinter(a4At600);
        // One image is enough to start the page, and the marks for all four cells are expected
        // with it.
        printer->drawImage(*makeImage(10, 10), "a");
        // The cells are worked out again from the printer's own origin, area and gaps, so the
        // marks are compared with the grid actually in use.
        const Rect area{printer->originX(), printer->originY(), printer->areaWidth(), printer->areaHeight()};
        std::vector<Rect> cells;
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t column = 0; column < 2; ++column)
                cells.push_back(cellRect(area, 2, 2, column, row, printer->gapX(), printer->gapY()));
        std::vector<Rect> marks;
        for (const std::string& call : recording.calls) {
            Rect mark;
            // Only a fillRect call yields all four numbers; the other recorded calls fail to match
            // and are passed over.
            if (std::sscanf(call.c_str(), "fillRect(%d,%d,%d,%d)", &mark.left, &mark.top, &mark.width, &mark.height) ==
                4)
                marks.push_back(mark);
        }
        // Three edges each way without gaps (shared in the middle), four with.
        const size_t edges = gap == 0 ? 3 : 4;
        const size_t acrossGaps = gap == 0 ? 0 : 2 * edges;
        // Each edge continues into the margins at both of its ends, in two directions: 4 * 3 = 12
        // marks without gaps. With a gap there are 4 * 4 = 16, plus one for each of the 8 edges
        // where it crosses the single gap: 24.
        EXPECT_EQ(marks.size(), 4 * edges + acrossGaps);
        for (const Rect& mark : marks) {
            EXPECT_GT(mark.width, 0);
            EXPECT_GT(mark.height, 0);
            // The marks must also stay on the printable sheet, not only clear of the cells.
            EXPECT_LE(mark.left + mark.width, a4At600.printableWidth);
            EXPECT_LE(mark.top + mark.height, a4At600.printableHeight);
            for (const Rect& cell : cells) {
                // Two rectangles are apart if one ends where the other begins or before it, along
                // either axis. Sharing an edge counts as apart, which a mark lying along a cell's
                // edge relies on.
                const bool apart = mark.left + mark.width <= cell.left || cell.left + cell.width <= mark.left ||
                                   mark.top + mark.height <= cell.top || cell.top + cell.height <= mark.top;
                EXPECT_TRUE(apart) << mark.left << "," << mark.top << " " << mark.width << "x" << mark.height;
            }
        }
        // Each edge's mark lines up with the edge: the left one starts at the cells' left.
        EXPECT_NE(std::find_if(marks.begin(), marks.end(),
                               [&](const Rect& mark) { return mark.left == area.left && mark.top < area.top; }),
                  marks.end());
    }
    // Without margins or gaps there is nowhere for a mark.
    settings.marginLeftMm = settings.marginRightMm = settings.marginTopMm = settings.marginBottomMm = 0;
    settings.sheet.gapMm = 0;
    recording.calls.clear();
    // The unnamed printer is destroyed at the end of this statement, so the recording holds its
    // whole run.
    makePrinter()->drawImage(*makeImage(10, 10), "a");
    EXPECT_EQ(recording.count("fillRect"), 0);
    // The recorded calls carry their arguments, so they are matched by how they begin.
    for (const std::string& call : recording.calls) EXPECT_FALSE(call.starts_with("fillRect")) << call;
}

TEST_F(PrinterTest, FillsCellsLeftToRightThenTopToBottom) {
    // 2x4 on a 4000 x 6000 area; trimming makes each destination its cell.
    settings.layoutIndex = 3;
    settings.trimImages = 1;
    auto printer = makePrinter({4000, 6000, 600, 600});
    const auto image = makeImage(10, 10);
    for (int i = 0; i < 6; ++i) printer->drawImage(*image, "a");
    EXPECT_EQ(printer->column(), 1);
    EXPECT_EQ(printer->row(), 2);
    EXPECT_EQ(recording.calls.back(), "stretchImage(0,1,10,8 -> 2000,3000,2000,1500)");
}

// Pixels decoded at 1/8 have rounded sides; the page keeps the picture's own.
TEST_F(PrinterTest, ReducedPixelsArePlacedByTheWholePicturesSize) {
    struct Case {
        const char* name;
        // The full size is given as the pixels lie, also for a turned picture. Zeros mean that the
        // pixels are the whole picture.
        int32_t fullWidth, fullHeight, pixelWidth, pixelHeight;
        bool trim;
        const char* stretch;
        bool turned = false;
    };
    const Case cases[] = {
        {"fit: a hair wider than tall", 4000, 3997, 500, 500, false, "stretchImage(0,0,500,500 -> 0,0,1000,999)"},
        {"trim: the middle of the reduced pixels", 4000, 3000, 500, 375, true,
         "stretchImage(63,0,375,375 -> 0,0,1000,1000)"},
        {"pixels that are the whole picture", 0, 0, 500, 500, false, "stretchImage(0,0,500,500 -> 0,0,1000,1000)"},
        // Turned on the page: placed as shown (375 x 500), the part found in
        // the pixels as they lie; the recording shows it as the page does.
        {"turned, trimmed: the middle of the shown picture", 4000, 3000, 500, 375, true,
         "stretchImage(0,63,375,375 -> 0,0,1000,1000, turned)", true},
        {"turned, fitted: tall on the page", 4000, 3000, 500, 375, false,
         "stretchImage(0,0,375,500 -> 125,0,750,1000, turned)", true},
    };
    // The first case shows why the full size matters: 500 x 500 pixels alone would fill the
    // square, but 4000 x 3997 comes out 999 high. In the trimmed case the part from 500 to 3500
    // lies at 62.5 to 437.5 in the reduced pixels, rounded to 63 and 438, so 375 columns are
    // taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.trimImages = c.trim ? 1 : 0;
        auto printer = makePrinter({1000, 1000, 600, 600});
        auto image = makeImage(c.pixelWidth, c.pixelHeight);
        image->fullWidth = c.fullWidth;
        image->fullHeight = c.fullHeight;
        image->turnedOnPage = c.turned;
        printer->drawImage(*image, "photo.jpg");
        EXPECT_EQ(recording.calls.back(), c.stretch);
    }
}

// Cells are 2000 x 3000 here. The caption occupies the lowest 82 rows in both cases; what changes
// is whether the picture stops at 2918 or runs on beneath the text.
TEST_F(PrinterTest, CaptionOverTheImageKeepsTheWholeCell) {
    struct Case {
        const char* name;
        bool textOverImage;
        std::string stretch;
    };
    const Case cases[] = {
        {"under: the band is taken from the image area", false, "stretchImage(1,0,7,10 -> 0,0,2000,2918)"},
        {"over: the band overlaps the picture", true, "stretchImage(1,0,7,10 -> 0,0,2000,3000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.calls.clear();
        settings.layoutIndex = 2;
        settings.trimImages = 1;
        settings.printFileNames = 1;
        settings.textOverImage = c.textOverImage;
        auto printer = makePrinter({4000, 6000, 600, 600});
        printer->drawImage(*makeImage(10, 10), "x");
        // The picture has to come before the caption, or it would cover the text where the two
        // overlap.
        const size_t count = recording.calls.size();
        EXPECT_EQ(recording.calls[count - 2], c.stretch);
        EXPECT_EQ(recording.calls[count - 1], "drawText(x | 0,2918,2000,82)");
    }
}

// Each row names the call that fails, which occurrence of it, and the image whose drawing reaches
// that call. The second endPage, for example, is made when the third image needs a new page. The
// device's code is passed on in the exception, and zero counts as a failure as well.
TEST_F(PrinterTest, SpoolerFailureEndsTheRunAndAbortsTheDocument) {
    struct Case {
        const char* name;
        const char* call;
        int32_t occurrence;
        int32_t code;
        int imageThatFails;  // 0-based
        const char* message;
    };
    // 1x1: every image after the first ends a page and starts another.
    const Case cases[] = {
        {"document start, general", "startDocument", 1, -1, 0, "プリンターエラーが発生しました。"},
        {"first page start, no disk", "startPage", 1, -4, 0, "スプールに必要なディスク領域がありません。"},
        {"second page start, no memory", "startPage", 2, -5, 1, "スプールに必要なメモリがありません。"},
        {"page end, cancelled by user", "endPage", 1, -3, 1, "印刷が中止されました。"},
        {"page end, cancelled by program", "endPage", 2, -2, 2, "印刷が中止されました。"},
        {"zero is a failure too", "startPage", 3, 0, 2, "プリンターエラーが発生しました。"},
    };
    const auto image = makeImage(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recording drops both the calls and the failure planned for the previous case. The
        // previous printer is already destroyed by then, so nothing still writes to it.
        recording = PrintRecording{};
        recording.failCall(c.call, c.occurrence, c.code);
        auto printer = makePrinter();
        for (int i = 0; i < c.imageThatFails; ++i) printer->drawImage(*image, "a");
        EXPECT_VREL_ERROR(printer->drawImage(*image, "a"), PrinterError, c.code, c.message);
        EXPECT_EQ(printer->state(), PrinterState::Failed);

        const size_t before = recording.calls.size();
        // After a failure further images are ignored without an exception and without a device
        // call, so a caller that carries on gets the error only once.
        EXPECT_NO_THROW(printer->drawImage(*image, "a"));
        EXPECT_EQ(recording.calls.size(), before);

        printer.reset();
        // Cleaning up a failed run consists of the abort alone: no endPage is tried for an open
        // page. It is sent even when startDocument itself was what failed.
        EXPECT_EQ(callsFrom(before), Calls{"abortDocument()"});
        EXPECT_EQ(recording.count("endDocument()"), 0);
    }
}

// The page is still open when the printer is destroyed, so its endPage fails inside the
// destructor. No exception comes out of there; the only sign is that the document is aborted and
// not ended.
TEST_F(PrinterTest, FailedLastPageEndAbortsAtDestruction) {
    recording.failCall("endPage", 1, -1);
    auto printer = makePrinter();
    printer->drawImage(*makeImage(2, 2), "a");
    printer.reset();
    EXPECT_EQ(recording.calls.back(), "abortDocument()");
    EXPECT_EQ(recording.count("endDocument()"), 0);
}

TEST_F(PrinterTest, AnExceptionUnwindingThroughThePrinterDiscardsTheDocument) {
    // Whatever stopped the run (no memory, say), an unfinished document must
    // not replace a file or reach the printer.
    try {
        // Lives inside the try block so that the throw destroys it with a page open, which is the
        // situation under test.
        auto printer = makePrinter();
        printer->drawImage(*makeImage(2, 2), "a");
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(recording.calls.back(), "abortDocument()");
    EXPECT_EQ(recording.count("endDocument()"), 0);

    // A printer made and left while an exception is already on its way
    // still ends its document.
    struct EndsWhileUnwinding {
        std::function<void()> print;
        // Destructors are noexcept by default, so an exception escaping from print would end the
        // test program.
        ~EndsWhileUnwinding() { print(); }
    };
    try {
        EndsWhileUnwinding ends{[this] {
            auto printer = makePrinter();
            printer->drawImage(*makeImage(2, 2), "b");
        }};
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(recording.calls.back(), "endDocument()");
}

TEST_F(PrinterTest, AFailureTheSystemExplainedNamesTheFileAndTheReason) {
    class ExplainingDevice : public RecordingPrintDevice {
    public:
        using RecordingPrintDevice::RecordingPrintDevice;
        // The text is expected after the message for the code, separated by a blank line.
        std::string failureDetail() const override { return "/out/sheet.pdf: No space left on device"; }
    };
    recording.failCall("endDocument", 1, -4);
    Printer printer(std::make_unique<ExplainingDevice>(recording, a4At600), settings);
    printer.drawImage(*makeImage(2, 2), "a");
    EXPECT_VREL_ERROR(printer.finish(), PrinterError, -4,
                      "スプールに必要なディスク領域がありません。\n\n/out/sheet.pdf: No space left on device");
}

// finish lets the caller see an endDocument failure as an exception. The document counts as closed
// afterwards: destroying the printer adds no call, neither a second endDocument nor an abort.
TEST_F(PrinterTest, FinishReportsASubmissionThatFails) {
    recording.failCall("endDocument", 1, -4);
    auto printer = makePrinter();
    printer->drawImage(*makeImage(2, 2), "a");
    EXPECT_VREL_ERROR(printer->finish(), PrinterError, -4, "スプールに必要なディスク領域がありません。");
    const size_t after = recording.calls.size();
    printer.reset();
    EXPECT_EQ(recording.calls.size(), after);
    EXPECT_EQ(recording.count("endDocument()"), 1);
    EXPECT_EQ(recording.count("abortDocument()"), 0);
}

TEST_F(PrinterTest, ImageThatCannotBePreparedFailsOnlyItsCell) {
    settings.layoutIndex = 2;
    settings.trimImages = 1;
    // Only the first prepareImage fails; the later valid image gets through.
    recording.failCall("prepareImage", 1, 0);
    auto printer = makePrinter({4000, 6000, 600, 600});
    const auto image = makeImage(10, 10);
    EXPECT_VREL_ERROR(printer->drawImage(*image, "a"), Error, Error::Generic, "データの印刷が出来ませんでした。");
    // An image without pixels is turned down with the same error before the device is asked, as
    // the next line confirms.
    EXPECT_VREL_ERROR(printer->drawImage(Image{}, "empty"), Error, Error::Generic, "データの印刷が出来ませんでした。");
    EXPECT_EQ(recording.count("prepareImage(0x0x0)"), 0);
    printer->drawImage(*image, "b");
    // The failed images keep their cells empty: the third image lands in the third cell, at
    // 0,3000, and does not move up. This way a picture's place on the sheet does not depend on the
    // ones before it.
    EXPECT_EQ(recording.calls.back(), "stretchImage(1,0,7,10 -> 0,3000,2000,3000)");
    EXPECT_EQ(recording.count("stretchImage(1,0,7,10 -> 0,0,2000,3000)"), 0);
    // Unlike a spooler failure, a picture that cannot be prepared leaves the run going.
    EXPECT_EQ(printer->state(), PrinterState::Printing);
}

}  // namespace
}  // namespace vrel
