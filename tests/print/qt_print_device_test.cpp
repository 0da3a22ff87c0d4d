/*
 * Prints small generated pictures through the Qt print device, mostly into PDF files, and judges
 * the result from outside with command-line PDF tools. The helpers build pictures with known
 * pixels, run a tool and turn its output back into page pixels, word boxes or embedded pictures.
 * The tests drive the device either through Printer or by its own calls, in the order
 * startDocument, startPage, drawing, endPage, endDocument. Files are examined once the document
 * has ended or the device is gone, and folder entries are counted to show that no temporary file
 * stays behind. The remaining tests cover refused targets, job options and a write that fails.
 */
#include "print/qt_print_device.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/bitmap_header.h"
#include "print/cups_spool_device.h"
#include "print/printer.h"
#include "settings/print_settings.h"
#include "support/error_assert.h"
#include "support/qt_application.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace vrel {
namespace {

// Initialising this namespace-scope constant registers the environment before main runs the tests,
// which is when GoogleTest needs it. GoogleTest takes ownership of the object, so nothing here
// deletes it.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtApplicationEnvironment("print_test"));

struct Rgb {
    int red, green, blue;
};

// Returns only what the command writes to standard output. The exit status is dropped, so a tool
// that fails or is not installed shows up as empty or short output in the caller's checks.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

// A 24-, 32- or 8-bit (two-entry palette) picture of one colour.
std::unique_ptr<Image> solidImage(int32_t width, int32_t height, int32_t bitCount, Rgb colour) {
    const BitmapInfoHeader header = testsupport::bitmapHeader(width, height, bitCount, bitCount == 8 ? 2 : 0);
    // RgbQuad is filled in the order blue, green, red. Entry 0 stays black, so a reader that
    // ignores the palette index shows the wrong colour.
    const RgbQuad palette[2] = {{0, 0, 0, 0}, {uint8_t(colour.blue), uint8_t(colour.green), uint8_t(colour.red), 0}};
    auto image = std::make_unique<Image>(&header, bitCount == 8 ? palette : nullptr);
    const int32_t bytes = bitCount / 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = image->row(y) + x * bytes;
            if (bitCount == 8) {
                // Index 1 selects the requested colour; an 8-bit pixel is a palette index and not
                // a colour value.
                pixel[0] = 1;
                continue;
            }
            pixel[0] = uint8_t(colour.blue);
            pixel[1] = uint8_t(colour.green);
            pixel[2] = uint8_t(colour.red);
            if (bytes == 4) pixel[3] = 0;
        }
    return image;
}

// A page rasterised by pdftoppm.
struct Raster {
    int width = 0;
    int height = 0;
    // Packed rows of red, green and blue bytes from the top of the page, without padding.
    std::vector<unsigned char> bytes;

    // The caller must stay inside the page, as nothing checks the range. With a width of 413,
    // pixel (10, 2) starts at byte (2 * 413 + 10) * 3 = 2508.
    Rgb at(int x, int y) const {
        const size_t offset = (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{bytes[offset], bytes[offset + 1], bytes[offset + 2]};
    }
};

// Leaves page.ppm in the folder, overwriting one from an earlier call, so a test that counts
// folder entries has to do so before calling this. Pages are numbered from 1, and -singlefile
// keeps the page number out of the file name.
Raster rasterise(const testsupport::TempDir& folder, const std::string& pdf, int dpi, int page = 1) {
    const std::string prefix = folder.file("page");
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -singlefile '" + pdf + "' '" + prefix +
        "'");
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Left unread, it would
    // shift every colour by one byte.
    in.get();
    raster.bytes.resize(static_cast<size_t>(raster.width) * raster.height * 3);
    in.read(reinterpret_cast<char*>(raster.bytes.data()), static_cast<std::streamsize>(raster.bytes.size()));
    // A non-fatal check, because GoogleTest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(magic, "P6");
    return raster;
}

// Vertical positions count down from the top of the page, as device coordinates do, so a scale
// factor is enough to compare the two.
struct Word {
    double xMin, yMin, xMax, yMax;  // points
};

// Positions of `text` on the first page, from pdftotext's word boxes.
std::vector<Word> findWord(const std::string& pdf, const std::string& text) {
    const std::string html = run("pdftotext -bbox '" + pdf + "' -");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    // The word boxes are HTML: "&" arrives as "&amp;".
    const std::string escaped = std::regex_replace(text, std::regex("&"), "&amp;");
    std::vector<Word> found;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        if ((*it)[5] == escaped)
            found.push_back(Word{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return found;
}

// Each channel may differ by up to 40 inclusive: for an expected 230, a seen 190 passes and 189
// does not.
bool near(Rgb a, Rgb b) {
    return std::abs(a.red - b.red) <= 40 && std::abs(a.green - b.green) <= 40 && std::abs(a.blue - b.blue) <= 40;
}

TEST(QtPrintDevice, PrintsASheetIntoAPdf) {
    testsupport::TempDir folder;
    const std::string pdf = folder.file("sheet.pdf");
    PrintSettings settings;
    // This layout has two columns and two rows, so the four pictures below fill exactly one sheet.
    settings.layoutIndex = 2;
    settings.printFileNames = 1;
    settings.fontSize = 12;
    settings.marginLeftMm = settings.marginRightMm = settings.marginTopMm = settings.marginBottomMm = 10;

    struct Cell {
        const char* caption;
        std::unique_ptr<Image> image;
        Rgb colour;
    };
    // The cells vary depth, size and caption together: 24, 8 and 32 bits, one picture larger than
    // its cell, one far smaller, one caption outside ASCII and one with a character that HTML
    // escapes.
    Cell cells[] = {
        {"red.bmp", solidImage(300, 200, 24, {230, 20, 20}), {230, 20, 20}},
        {"緑の葉.gif", solidImage(120, 160, 8, {20, 200, 40}), {20, 200, 40}},
        {"blue&co.png", solidImage(2000, 1500, 32, {30, 40, 220}), {30, 40, 220}},
        {"yellow.jpg", solidImage(50, 50, 24, {240, 220, 30}), {240, 220, 30}},
    };
    Rect imageAreas[4];
    Rect bands[4];
    {
        // The inner scope destroys the printer, and the device it was given, before the file is
        // examined.
        Printer printer(QtPrintDevice::forPdf(pdf), settings);
        ASSERT_EQ(printer.columns(), 2);
        for (int i = 0; i < 4; ++i) {
            printer.drawImage(*cells[i].image, cells[i].caption);
            // The column and row are read after drawImage, when they describe the cell just
            // filled. Multiplying before dividing makes neighbours share an edge: a width of 2361
            // splits into 0 to 1180 and 1180 to 2361, with no gap or overlap.
            const int32_t x0 = printer.originX() + printer.areaWidth() * printer.column() / 2;
            const int32_t x1 = printer.originX() + printer.areaWidth() * (printer.column() + 1) / 2;
            const int32_t y0 = printer.originY() + printer.areaHeight() * printer.row() / 2;
            const int32_t y1 = printer.originY() + printer.areaHeight() * (printer.row() + 1) / 2;
            // The caption band takes the bottom of the cell, and the picture gets what is left
            // above it.
            imageAreas[i] = Rect{x0, y0, x1 - x0, y1 - y0 - printer.captionHeight()};
            bands[i] = Rect{x0, y1 - printer.captionHeight(), x1 - x0, printer.captionHeight()};
        }
        printer.finish();
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Has to come before rasterise, which adds its own file to the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary left";

    const std::string info = run("pdfinfo '" + pdf + "'");
    // The document has a single title although it holds four pictures; it carries the caption of
    // the first.
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Velloquin - red\\.bmp\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;

    const int dpi = 50;
    const Raster page = rasterise(folder, pdf, dpi);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cells[i].caption);
        const Rect& area = imageAreas[i];
        // Device coordinates are 300 to the inch and the raster has 50, so a cell centre at x =
        // 590 is looked up in pixel 590 * 50 / 300 = 98. The centre is picture whatever margin the
        // aspect ratio leaves around it.
        const Rgb seen = page.at((area.left + area.width / 2) * dpi / 300, (area.top + area.height / 2) * dpi / 300);
        EXPECT_TRUE(near(seen, cells[i].colour)) << seen.red << "," << seen.green << "," << seen.blue;

        const std::vector<Word> words = findWord(pdf, cells[i].caption);
        ASSERT_EQ(words.size(), 1u);
        // A point is 1/72 inch, giving 0.24 points per device unit: an edge at 1180 lies at 283.2
        // points.
        const double toPoints = 72.0 / 300.0;
        const double centreX = (words[0].xMin + words[0].xMax) / 2;
        const double centreY = (words[0].yMin + words[0].yMax) / 2;
        EXPECT_GT(centreX, bands[i].left * toPoints);
        EXPECT_LT(centreX, (bands[i].left + bands[i].width) * toPoints);
        EXPECT_GT(centreY, bands[i].top * toPoints);
        EXPECT_LT(centreY, (bands[i].top + bands[i].height) * toPoints);
    }

    // Pixel data never exceeds the destination, and small pictures are not enlarged.
    const std::string list = run("pdfimages -list '" + pdf + "'");
    std::istringstream lines(list);
    std::string line;
    // The first two lines are the column titles and a rule of dashes.
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<std::pair<int, int>> sizes;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int pageNumber, number, width, height;
        std::string type, colour;
        if (fields >> pageNumber >> number >> type >> width >> height >> colour) {
            sizes.emplace_back(width, height);
            // Stated as sRGB through the embedded profile, not left to the reader's RGB.
            EXPECT_EQ(colour, "icc") << line;
        }
    }
    ASSERT_EQ(sizes.size(), 4u) << list;
    // The order of the redirections matters: standard error is first tied to the pipe, then
    // standard output alone is discarded. The result is therefore just the warnings, and it must
    // be empty.
    EXPECT_EQ(run("pdfinfo '" + pdf + "' 2>&1 >/dev/null"), "") << "the update reads cleanly";
    // The raw bytes are searched, so both keys have to stand in the file as plain text, outside
    // any compressed stream.
    const std::string bytes = run("cat '" + pdf + "'");
    EXPECT_NE(bytes.find("/OutputIntents [<<"), std::string::npos);
    EXPECT_NE(bytes.find("/DestOutputProfile"), std::string::npos);
    for (const auto& [width, height] : sizes) {
        EXPECT_LE(width, imageAreas[0].width);
        EXPECT_LE(height, imageAreas[0].height);
    }
    EXPECT_EQ(sizes[0], std::make_pair(300, 200));
    EXPECT_EQ(sizes[3], std::make_pair(50, 50));
    // The 2000-pixel picture is reduced to one pixel per device unit across its cell. Its width is
    // the limiting side.
    EXPECT_EQ(sizes[2].first, imageAreas[2].width);
}

TEST(QtPrintDevice, StartsAPageForEachSheet) {
    testsupport::TempDir folder;
    const std::string pdf = folder.file("pages.pdf");
    PrintSettings settings;
    settings.layoutIndex = 2;
    const auto image = solidImage(8, 8, 24, {0, 0, 0});
    {
        Printer printer(QtPrintDevice::forPdf(pdf), settings);
        // Four pictures fill the first sheet of the two by two layout, and the fifth has to open a
        // second.
        for (int i = 0; i < 5; ++i) printer.drawImage(*image, "a");
        printer.finish();
    }
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Pages: +2\n")));
    // Masking leaves the group-read bit alone, so the other permission bits do not influence the
    // check.
    EXPECT_EQ(std::filesystem::status(pdf).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::group_read)
        << "the finished PDF keeps the private mode of its temporary file";
}

TEST(QtPrintDevice, OpaqueBackgroundPaintsWhiteBehindText) {
    struct Case {
        const char* name;
        BackgroundMode mode;
        bool redBehindText;
    };
    const Case cases[] = {
        {"opaque", BackgroundMode::Opaque, false},
        {"transparent", BackgroundMode::Transparent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        const std::string pdf = folder.file("over.pdf");
        {
            // Drives the device without Printer, because the background mode is what varies here
            // and the text must lie on top of a picture.
            auto device = QtPrintDevice::forPdf(pdf);
            device->selectFont(CaptionFont{-100, 50, 400, 128, "ＭＳ ゴシック"});
            device->setBackgroundMode(c.mode);
            // The device's start and end calls report success with a positive number and failure
            // with zero or less; the tests below rely on this as well.
            ASSERT_GT(device->startDocument("Velloquin - over"), 0);
            ASSERT_GT(device->startPage(), 0);
            const auto red = solidImage(10, 10, 24, {255, 0, 0});
            const auto prepared = device->prepareImage(*red);
            ASSERT_TRUE(prepared);
            // Spreads the red over 2000 by 1000 units, so the text rectangle, from 400 to 600 down
            // the page, lies wholly within it.
            device->stretchImage(*prepared, Rect{0, 0, 10, 10}, Rect{0, 0, 2000, 1000}, ImageTurn::None);
            device->drawText("WWWWWWWW", Rect{0, 400, 2000, 200});
            ASSERT_GT(device->endPage(), 0);
            ASSERT_GT(device->endDocument(), 0);
        }
        const std::vector<Word> words = findWord(pdf, "WWWWWWWW");
        ASSERT_EQ(words.size(), 1u);
        const int dpi = 100;
        const Raster page = rasterise(folder, pdf, dpi);
        // Picks the pixel row through the middle of the word. Points become pixels by 100 / 72: a
        // centre at 120 points falls in row 166.
        const int y = static_cast<int>((words[0].yMin + words[0].yMax) / 2 * dpi / 72);
        // Two pixels in from the ends, where the word box and the painted box may differ.
        int red = 0;
        const int right = static_cast<int>(words[0].xMax * dpi / 72) - 2;
        for (int x = static_cast<int>(words[0].xMin * dpi / 72) + 2; x < right; ++x) {
            const Rgb pixel = page.at(x, y);
            // Counts clearly red pixels only, so blended edges of the black letters do not
            // register.
            red += pixel.red > 200 && pixel.green < 60 && pixel.blue < 60;
        }
        // The opaque case demands not one red pixel along the row, while for the transparent case
        // a single one between the strokes is enough.
        EXPECT_EQ(red > 0, c.redBehindText) << red;
    }
}

TEST(QtPrintDevice, AbortedOrUnfinishedDocumentLeavesNoFile) {
    struct Case {
        const char* name;
        bool abort;
    };
    // The page is still open in both cases. The second has no closing call at all, so the
    // destructor must do the clearing up.
    const Case cases[] = {{"aborted", true}, {"device destroyed mid-document", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        const std::string pdf = folder.file("never.pdf");
        {
            auto device = QtPrintDevice::forPdf(pdf);
            ASSERT_GT(device->startDocument("Velloquin - x"), 0);
            ASSERT_GT(device->startPage(), 0);
            device->drawText("x", Rect{0, 0, 500, 100});
            if (c.abort) device->abortDocument();
        }
        // Zero entries means that neither the PDF nor a temporary file was left.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    }
}

// A run stopped by an exception (no memory, say) after some pages were drawn
// leaves an existing file as it was: a partial document replaces nothing.
TEST(QtPrintDevice, ARunLeftByAnExceptionReplacesNothing) {
    testsupport::TempDir folder;
    const std::string pdf = folder.write("kept.pdf", "old");
    PrintSettings settings;
    settings.layoutIndex = 0;
    const auto image = solidImage(4, 4, 24, {1, 2, 3});
    try {
        Printer printer(QtPrintDevice::forPdf(pdf), settings);
        printer.drawImage(*image, "a");
        printer.drawImage(*image, "b");
        // Thrown by hand after two pictures and without finish(). Unwinding destroys the printer
        // before the handler is entered, so the checks below see its final effect on the folder.
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(testsupport::readFile(pdf), std::vector<unsigned char>({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(QtPrintDevice, PrinterFailureAbortsTheRun) {
    testsupport::TempDir folder;
    PrintSettings settings;
    const auto image = solidImage(4, 4, 24, {1, 2, 3});
    {
        Printer printer(QtPrintDevice::forPdf(folder.file("missing/folder.pdf")), settings);
        // Neither creating the device nor constructing the printer reports the missing directory;
        // the error surfaces with the first picture, which is when the document has to be started.
        EXPECT_VREL_ERROR(printer.drawImage(*image, "a"), PrinterError, -1, "プリンターエラーが発生しました。");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    // An unknown printer name, by contrast, is rejected as soon as the device is requested.
    EXPECT_VREL_ERROR(QtPrintDevice::forPrinter("velloquin-no-such-printer"), PrinterError, -1,
                      "プリンターエラーが発生しました。");
}

// The pictures of a PDF as pdfimages reports them: encoding and pixels.
struct PdfPicture {
    std::string encoding;  // "image" (lossless) or "jpeg"
    // Null when the extracted PNG could not be read; its width is then 0 and the size checks fail.
    QImage pixels;
};

// Runs pdfimages twice, once to list the encodings and once to extract the pixels, and joins the
// results by position, since both runs go through the pictures in the same order.
std::vector<PdfPicture> picturesOf(const testsupport::TempDir& folder, const std::string& pdf) {
    std::vector<PdfPicture> pictures;
    std::istringstream lines(run("pdfimages -list '" + pdf + "'"));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type, width, height, colour, components, bits, encoding;
        // The encoding is the ninth column, so the eight before it are read just to reach it.
        if (fields >> page >> number >> type >> width >> height >> colour >> components >> bits >> encoding)
            pictures.push_back({encoding, QImage()});
    }
    const std::string prefix = folder.file("picture");
    // With -png, JPEG pictures are decoded too, so lossy and lossless ones can be compared in the
    // same way. The files are numbered from zero, picture-000.png being the first.
    run("pdfimages -png '" + pdf + "' '" + prefix + "'");
    for (size_t index = 0; index < pictures.size(); ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03zu.png", index);
        pictures[index].pixels = QImage(QString::fromStdString(prefix + name)).convertToFormat(QImage::Format_RGB888);
    }
    return pictures;
}

// Handles the depths solidImage produces: 8 bits go through the palette, 24 and 32 bits are stored
// as blue, green, red and are turned round here.
Rgb pixelOf(const Image& image, int32_t x, int32_t y) {
    const uint8_t* row = image.row(y);
    if (image.bitCount() == 8) {
        const RgbQuad& colour = image.palette[row[x]];
        return Rgb{colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
    }
    const uint8_t* pixel = row + x * (image.bitCount() / 8);
    return Rgb{pixel[2], pixel[1], pixel[0]};
}

// Signal-to-noise ratio in decibels over all three channels; higher means closer. The printed
// picture must be at least as large as the original, which the caller asserts first.
double psnr(const Image& image, const QImage& printed) {
    double squares = 0;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            const Rgb a = pixelOf(image, x, y);
            const QRgb b = printed.pixel(x, y);
            for (const int difference : {a.red - qRed(b), a.green - qGreen(b), a.blue - qBlue(b)})
                squares += double(difference) * difference;
        }
    const double meanSquare = squares / (3.0 * image.width() * image.height());
    // Identical pictures would divide by zero, so 99 stands for them. The small lossless pictures
    // cannot reach it otherwise: one channel off by one in a 13 by 9 picture gives about 73.6.
    return meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

// 13 x 9 of alternating red and blue columns: JPEG's 4:2:0 blurs it to purple.
std::unique_ptr<Image> columnsImage() {
    auto image = solidImage(13, 9, 24, {0, 0, 0});
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            uint8_t* pixel = image->row(y) + x * 3;
            // Green keeps the zero from solidImage. Even columns become red and odd ones blue, so
            // neighbouring pixels share no colour.
            pixel[0] = x % 2 ? 255 : 0;
            pixel[2] = x % 2 ? 0 : 255;
        }
    return image;
}

// 16 palette colours in diagonal stripes.
std::unique_ptr<Image> paletteImage() {
    const BitmapInfoHeader header = testsupport::bitmapHeader(37, 23, 8, 16);
    RgbQuad palette[16];
    // The factors keep blue and green within a byte without wrapping, and the 16 entries all
    // differ. Entry 15 is blue 255, green 255 - 195 = 60 and red 1455 % 256 = 175.
    for (int i = 0; i < 16; ++i) palette[i] = {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 97) % 256), 0};
    auto image = std::make_unique<Image>(&header, palette);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) image->row(y)[x] = uint8_t((x + y) % 16);
    return image;
}

// A smooth photo-like picture with some grain.
std::unique_ptr<Image> photoImage() {
    auto image = solidImage(160, 120, 24, {0, 0, 0});
    // A fixed seed gives the same grain in every run, so the measured quality is repeatable.
    // Unsigned overflow in the generator wraps by definition.
    uint32_t noise = 12345;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            noise = noise * 1103515245 + 12345;
            // Uses the upper half of the state and yields -4 to 4. The first step gives 54236, and
            // 54236 % 9 - 4 = -2, so the first pixel is blue 58, green 38, red 198.
            const int grain = int((noise >> 16) % 9) - 4;
            uint8_t* pixel = image->row(y) + x * 3;
            pixel[0] = uint8_t(std::clamp(60 + x + grain, 0, 255));
            pixel[1] = uint8_t(std::clamp(40 + y + x / 2 + grain, 0, 255));
            pixel[2] = uint8_t(std::clamp(200 - y + grain, 0, 255));
        }
    // The other two generators leave this flag alone, and their pictures are expected to stay
    // lossless.
    image->lossyCompressionAllowed = true;
    return image;
}

TEST(QtPrintDevice, OnlyPhotosAreCompressedLossily) {
    struct Case {
        const char* name;
        std::unique_ptr<Image> image;
        const char* encoding;
        double minimumPsnr;  // 99: identical
    };
    // A floor of 34 dB allows a mean square error of about 26, or roughly five levels per channel.
    // The value 99 demands every pixel unchanged.
    Case cases[] = {
        {"red and blue columns", columnsImage(), "image", 99},
        {"16-colour palette", paletteImage(), "image", 99},
        {"photo", photoImage(), "jpeg", 34},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        const std::string pdf = folder.file("sheet.pdf");
        PrintSettings settings;
        settings.layoutIndex = 0;
        {
            Printer printer(QtPrintDevice::forPdf(pdf), settings);
            printer.drawImage(*c.image, c.name);
            printer.finish();
        }
        const std::vector<PdfPicture> pictures = picturesOf(folder, pdf);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].encoding, c.encoding);
        // Equal dimensions show that the picture was embedded without resampling; they also keep
        // psnr inside the printed picture.
        ASSERT_EQ(pictures[0].pixels.width(), c.image->width());
        ASSERT_EQ(pictures[0].pixels.height(), c.image->height());
        EXPECT_GE(psnr(*c.image, pictures[0].pixels), c.minimumPsnr);
    }
}

TEST(QtPrintDevice, APrinterWithAnOutputFileWritesThroughTheCheckedPath) {
    struct Case {
        const char* name;
        bool fifo;
    };
    const Case cases[] = {{"link to a file elsewhere", false}, {"FIFO", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        const std::string real = folder.makeDir("elsewhere") + "/real.pdf";
        const std::string target = c.fifo ? folder.file("fifo") : folder.file("link.pdf");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        } else {
            folder.write("elsewhere/real.pdf", "old");
            // An owner-only mode makes it visible whether the finished file takes over the
            // permissions of the one it replaces.
            ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
            std::filesystem::create_symlink(real, target);
        }
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(target));
        const auto device = QtPrintDevice::forDialogPrinter(std::move(printer));
        if (c.fifo) {
            // The refusal has to come from startDocument itself. Opening a FIFO for writing
            // normally blocks until a reader appears, and there is none here.
            EXPECT_LE(device->startDocument("Velloquin - x"), 0);
            EXPECT_TRUE(std::filesystem::is_fifo(target));
            // The two entries are the FIFO and the directory made for the other case.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
            continue;
        }
        ASSERT_GT(device->startDocument("Velloquin - x"), 0);
        ASSERT_GT(device->startPage(), 0);
        device->drawText("x", Rect{0, 0, 500, 100});
        ASSERT_GT(device->endPage(), 0);
        ASSERT_GT(device->endDocument(), 0);
        // The link must survive: its target gets the new content, and the link is not replaced by
        // a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(target));
        EXPECT_TRUE(std::regex_search(run("pdfinfo '" + target + "'"), std::regex("Pages: +1\n")));
        EXPECT_EQ(std::filesystem::status(real).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Looks beside the real file, so a temporary left next to the link's target would be
        // noticed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("elsewhere")), {}), 1);
    }
}

TEST(QtPrintDevice, PdfCopiesRepeatThePagesCollatedOrNot) {
    struct Case {
        int copies;
        bool collated;
        const char* pages;
    };
    // Each page ends in a bar. Collated copies repeat the whole document, uncollated ones repeat
    // each page before moving on.
    const Case cases[] = {
        {1, true, "one|two|"},
        {3, true, "one|two|one|two|one|two|"},
        {2, false, "one|one|two|two|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.copies) + (c.collated ? " collated" : " uncollated"));
        testsupport::TempDir folder;
        const std::string target = folder.file("copies.pdf");
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(target));
        printer->setCopyCount(c.copies);
        printer->setCollateCopies(c.collated);
        const auto device = QtPrintDevice::forDialogPrinter(std::move(printer));
        const auto picture = solidImage(40, 40, 24, {200, 30, 30});
        // Prepared once, before the document starts, and drawn on both pages.
        const auto prepared = device->prepareImage(*picture);
        const DeviceCaps caps = device->capabilities();
        ASSERT_GT(device->startDocument("Velloquin - x"), 0);
        for (const char* text : {"one", "two"}) {
            ASSERT_GT(device->startPage(), 0);
            // The picture fills the middle half of the printable height, so the centre of the
            // page, sampled below, is inside it and clear of the text at the top.
            ASSERT_TRUE(device->stretchImage(
                *prepared, Rect{0, 0, 40, 40},
                Rect{0, caps.printableHeight / 4, caps.printableWidth, caps.printableHeight / 2}, ImageTurn::None));
            device->drawText(text, Rect{0, 0, 1000, 100});
            ASSERT_GT(device->endPage(), 0);
        }
        ASSERT_GT(device->endDocument(), 0);
        // Spaces and newlines are removed before the form feed that ends each page becomes a bar,
        // which leaves strings such as "one|two|".
        std::string pages = run("pdftotext -layout '" + target + "' - | tr -d ' \\n' | tr '\\f' '|'");
        EXPECT_EQ(pages, c.pages);
        // Every copy shows its picture, and the pictures are stored once.
        const Raster last = rasterise(folder, target, 30, c.copies * 2);
        EXPECT_GT(last.at(last.width / 2, last.height / 2).red, 150);
        EXPECT_LT(last.at(last.width / 2, last.height / 2).green, 100);
        // Column 11 is the object number. Three copies list six pictures, yet there must be just
        // two distinct objects, one for each drawn page, however many copies are made.
        EXPECT_EQ(run("pdfimages -list '" + target + "' | tail -n +3 | awk '{print $11}' | sort -u | wc -l"), "2\n");
    }
}

// What the print dialog set reaches a CUPS job as its options. (Sides are
// left out: a printer without a print server refuses two-sided settings.)
TEST(QtPrintDevice, DialogSettingsBecomeCupsJobOptions) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        int copies;
        bool collate;
        QPrinter::DuplexMode duplex;
        QPrinter::ColorMode colour;
        // Compared as a vector, so the order of the options counts. Copies and document handling
        // are expected only above one copy, and the colour mode only for grey.
        Options expected;
    };
    // clang-format off
    const Case cases[] = {
        {"one copy", 1, true, QPrinter::DuplexNone, QPrinter::Color, {{"media", "A4"}, {"sides", "one-sided"}}},
        {"collated copies", 3, true, QPrinter::DuplexNone, QPrinter::Color,
         {{"media", "A4"}, {"copies", "3"}, {"sides", "one-sided"},
          {"multiple-document-handling", "separate-documents-collated-copies"}}},
        {"uncollated grey copies", 2, false, QPrinter::DuplexNone, QPrinter::GrayScale,
         {{"media", "A4"}, {"copies", "2"}, {"sides", "one-sided"}, {"print-color-mode", "monochrome"},
          {"multiple-document-handling", "separate-documents-uncollated-copies"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        printer.setDuplex(c.duplex);
        printer.setColorMode(c.colour);
        EXPECT_EQ(cupsJobOptions(printer), c.expected);
    }
}

TEST(QtPrintDevice, AFailedWriteLeavesTheTargetAsItWas) {
    testsupport::TempDir folder;
    const std::string pdf = folder.write("kept.pdf", "old");
    // Writes beyond a few kilobytes fail (EFBIG) for this process, as on a full disk.
    struct sigaction ignore {
    }, previousAction{};
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with EFBIG
    // instead and the device can report it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previousLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    struct rlimit small = previousLimit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t ended = 0;
    std::string detail;
    {
        auto device = QtPrintDevice::forPdf(pdf);
        // The grain compresses poorly, which helps the document outgrow the 4096 bytes; a smaller
        // one would be written successfully.
        const auto noise = photoImage();
        const auto prepared = device->prepareImage(*noise);
        // A plain condition in place of ASSERT, which would return from the test with the limit
        // and the ignored signal still in force for the tests that follow.
        if (device->startDocument("Velloquin - x") > 0 && device->startPage() > 0) {
            device->stretchImage(*prepared, Rect{0, 0, 160, 120}, Rect{0, 0, 160, 120}, ImageTurn::None);
            device->endPage();
            ended = device->endDocument();
            // Read while the device still exists and after endDocument, so that a failure showing
            // only at the end is included.
            detail = device->failureDetail();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    // Checked after the limit is lifted, so that reports written to a file are not cut off. If the
    // document never started, the initial 0 passes here.
    EXPECT_LE(ended, 0);
    // The message must name the target the caller asked for, even if the failing write went to
    // another file.
    EXPECT_EQ(detail, pdf + ": " + std::strerror(EFBIG));
    EXPECT_EQ(testsupport::readFile(pdf), std::vector<unsigned char>({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace vrel
