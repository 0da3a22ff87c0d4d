// Prints 64 photos of 12 megapixels on one 8x8 sheet into a PDF through the
// same file list and print job as a direct print, and has ImageMagick's montage make the
// same sheet from the same files in the same run.
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"
#include "print/printer.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"
#include "vrel/error.h"

namespace {

constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;
constexpr int distinctPhotos = 8;
constexpr int photosOnSheet = 64;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        char pattern[] = "/tmp/velloquin-sheet-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// A synthetic photo: smooth light, some texture and a little sensor noise, so
// that it compresses like a real one.
bool writePhoto(const std::string& path, int seed)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    jpeg_stdio_dest(&compress, file);
    compress.image_width = photoWidth;
    compress.image_height = photoHeight;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 90, TRUE);
    jpeg_start_compress(&compress, TRUE);
    std::vector<JSAMPLE> row(photoWidth * 3);
    uint32_t noise = 2463534242u + seed;
    for (int y = 0; y < photoHeight; ++y) {
        for (int x = 0; x < photoWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double u = double(x) / photoWidth;
            const double v = double(y) / photoHeight;
            const double texture = 20 * std::sin(x * 0.05 + seed) * std::sin(y * 0.07);
            const int grain = int(noise % 9) - 4;
            auto clamp = [](double value) { return JSAMPLE(std::min(255.0, std::max(0.0, value))); };
            row[3 * x] = clamp(60 + 150 * u + (30 * seed) % 60 + texture + grain);
            row[3 * x + 1] = clamp(40 + 120 * v + texture + grain);
            row[3 * x + 2] = clamp(200 - 120 * u * v + 10 * seed + grain);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&compress, &pointer, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    return std::fclose(file) == 0;
}

uintmax_t fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ScratchFolder scratch;

    std::printf("making %d photos of %dx%d...\n", distinctPhotos, photoWidth, photoHeight);
    std::fflush(stdout);
    const Clock::time_point makeStart = Clock::now();
    std::vector<std::string> photos;
    for (int i = 0; i < distinctPhotos; ++i) {
        photos.push_back((scratch.path / ("photo" + std::to_string(i) + ".jpg")).string());
        if (!writePhoto(photos.back(), i)) {
            std::fprintf(stderr, "cannot write %s\n", photos.back().c_str());
            return 1;
        }
    }

    std::printf("made in %.2f s\n", secondsSince(makeStart));

    vrel::PrintSettings settings;
    settings.layoutIndex = 6;
    const std::filesystem::path ourPdf = scratch.path / "velloquin.pdf";
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    try {
        // The sheet's geometry, from a printer that starts no document.
        vrel::Printer geometry(vrel::QtPrintDevice::forPdf((scratch.path / "unused.pdf").string()), settings);
        cellWidth = geometry.areaWidth() / geometry.columns();
        cellHeight = geometry.areaHeight() / geometry.rows();
    } catch (const vrel::Error& error) {
        std::fprintf(stderr, "printer failed: %s\n", error.message.c_str());
        return 1;
    }

    // The whole direct-print path: file list, decoding, flattening, turning,
    // scaling and the PDF.
    const Clock::time_point ourStart = Clock::now();
    app::StreamHost host(std::cerr);
    app::FileList list(settings, host);
    for (int i = 0; i < photosOnSheet; ++i) list.AddPath(photos[i % distinctPhotos]);
    const app::PrintOutcome outcome =
        app::PrintList(list, settings, host, vrel::QtPrintDevice::forPdf(ourPdf.string()));
    if (outcome.stopped || outcome.printed != photosOnSheet) {
        std::fprintf(stderr, "print failed\n");
        return 1;
    }
    const double ourSeconds = secondsSince(ourStart);

    const double ourSize = double(fileSize(ourPdf));
    std::printf("sheet: %d photos of %dx%d on 8x8, cells %dx%d at 300 dpi\n", photosOnSheet, photoWidth,
                photoHeight, cellWidth, cellHeight);
    std::printf("velloquin: %.2f s, PDF %.0f KiB\n", ourSeconds, ourSize / 1024);
    std::fflush(stdout);

    // montage decodes with libjpeg's own scaling when told the size needed.
    // ImageMagick's usual security policy refuses to write PDF, so its sheet
    // is a JPEG: the form in which a PDF of photos carries them anyway.
    const std::filesystem::path theirSheet = scratch.path / "montage.jpg";
    std::string command = "montage -define jpeg:size=" + std::to_string(cellWidth) + "x" +
                          std::to_string(cellHeight);
    for (int i = 0; i < photosOnSheet; ++i)
        command += " '" + photos[i % distinctPhotos] + "'";
    command += " -tile 8x8 -geometry " + std::to_string(cellWidth) + "x" + std::to_string(cellHeight) +
               "+0+0 -units PixelsPerInch -density 300 -quality 90 '" + theirSheet.string() + "'";
    const Clock::time_point theirStart = Clock::now();
    const int status = std::system(command.c_str());
    const double theirSeconds = secondsSince(theirStart);
    if (status != 0) {
        std::fprintf(stderr, "montage failed (%d)\n", status);
        return 1;
    }

    const double theirSize = double(fileSize(theirSheet));
    std::printf("montage:   %.2f s, JPEG sheet %.0f KiB\n", theirSeconds, theirSize / 1024);
    std::printf("ratio velloquin/montage: time %.2f, size %.2f\n", ourSeconds / theirSeconds, ourSize / theirSize);
    return 0;
}
