// Prints sheets of generated 12-megapixel photos into PDFs through the same
// file list and print job as a direct print, and measures in the same run
// what they are compared with:
//
//   64 photos on one 8x8 sheet   against ImageMagick's montage (told the
//                                size it needs, so that it decodes reduced)
//                                and the decode floor;
//   1,000 photos on 4x4 sheets   against the decode floor;
//   64 photos tagged Adobe RGB   against the same photos untagged: what
//                                colour management costs;
//   32 HEIC and 32 WebP photos   on one 8x4 sheet each, against a floor of
//                                their own library decoding the same files
//                                on every core, and against montage;
//   64 SVG drawings              on one 8x8 sheet, against the same job with
//                                the modules asked for whole pictures;
//   81 PNG photos of 2000x1500   on 8x8 sheets spooled for a 1200 dpi
//                                printer, pictures held at 300 ppi against
//                                the same job at the printer's resolution:
//                                the spool's bytes and the time.
//
// The decode floor is a sequential, in-process libjpeg-turbo decode of the
// same files at the scale the sheet needs, and nothing else; the same decode
// shared out among as many threads as there are cores shows what the cores
// allow at best. Every run is a process of its own, so that its peak memory
// is its own; the ratios are what the goals are stated in.
//
// Usage: print_sheet_bench                     the whole benchmark
//        print_sheet_bench jpeg                the JPEG figures alone
//        print_sheet_bench colour              the colour figure alone
//        print_sheet_bench modules             the HEIC, WebP and SVG figures alone
//        print_sheet_bench drawings            the SVG figure alone
//        print_sheet_bench spool               the spool figure alone
//        print_sheet_bench spool-job PPI COUNT THREADS OUT FOLDER
//        print_sheet_bench heif-floor|webp-floor COUNT FOLDER THREADS EXTENSION
//        print_sheet_bench job LAYOUT COUNT THREADS pdf|none OUT FOLDER
//        print_sheet_bench floor EIGHTHS COUNT FOLDER THREADS
#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPrinter>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <webp/decode.h>

#include "app/decode_plan.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"
#include "print/jpeg_writer_lookup.h"
#include "print/print_device.h"
#include "print/printer.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"
#include "vrel/error.h"

extern char** environ;

namespace {

constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;
constexpr int distinctPhotos = 16;
constexpr int sheetPhotos = 64;    // one 8x8 sheet
constexpr int batchPhotos = 1000;  // 4x4 sheets
constexpr int layout8x8 = 6;
constexpr int layout4x4 = 4;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        char pattern[] = "/tmp/velloquin-sheet-bench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// A synthetic photo: smooth light, some texture and a little sensor noise, so
// that it compresses like a real one.
// With `profile`, the photo carries it as a camera that writes Adobe RGB does.
void writePhoto(const std::string& path, int seed, const std::vector<uint8_t>* profile = nullptr) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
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
    if (profile) jpeg_write_icc_profile(&compress, profile->data(), unsigned(profile->size()));
    std::vector<double> across(photoWidth), down(photoHeight);
    for (int x = 0; x < photoWidth; ++x) across[x] = std::sin(x * 0.05 + seed);
    for (int y = 0; y < photoHeight; ++y) down[y] = std::sin(y * 0.07);
    std::vector<JSAMPLE> row(photoWidth * 3);
    uint32_t noise = 2463534242u + static_cast<uint32_t>(seed);
    auto clamp = [](double value) { return JSAMPLE(std::min(255.0, std::max(0.0, value))); };
    for (int y = 0; y < photoHeight; ++y) {
        for (int x = 0; x < photoWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double u = double(x) / photoWidth;
            const double v = double(y) / photoHeight;
            const double texture = 20 * across[x] * down[y];
            const int grain = int(noise % 9) - 4;
            row[3 * x] = clamp(60 + 150 * u + (30 * seed) % 60 + texture + grain);
            row[3 * x + 1] = clamp(40 + 120 * v + texture + grain);
            row[3 * x + 2] = clamp(200 - 120 * u * v + 10 * (seed % 5) + grain);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&compress, &pointer, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

// An Adobe RGB (1998) profile: its primaries, D65 white and a 563/256 gamma.
std::vector<uint8_t> adobeRgbProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile) cmsCloseProfile(profile);
    if (bytes.empty()) throw std::runtime_error("cannot make an Adobe RGB profile");
    return bytes;
}

std::string entryPath(const std::string& folder, int index, const std::string& extension = "jpg") {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.", index);
    return folder + name + extension;
}

uintmax_t fileSize(const std::filesystem::path& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Processor time of the calling thread, in seconds.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Forwards to the PDF device and keeps the processor time the drawing thread
// spends in it: downsampling, Qt's PDF engine compressing each picture, the
// writing.
class TimedDevice : public vrel::PrintDevice {
public:
    explicit TimedDevice(std::unique_ptr<vrel::PrintDevice> inner) : inner(std::move(inner)) {}
    double seconds = 0;

    vrel::DeviceCaps capabilities() override { return inner->capabilities(); }
    int32_t startDocument(const std::string& name) override {
        return timed([&] { return inner->startDocument(name); });
    }
    int32_t startPage() override {
        return timed([&] { return inner->startPage(); });
    }
    int32_t endPage() override {
        return timed([&] { return inner->endPage(); });
    }
    int32_t endDocument() override {
        return timed([&] { return inner->endDocument(); });
    }
    void abortDocument() override { inner->abortDocument(); }
    std::optional<vrel::CaptionFont> selectFont(const std::optional<vrel::CaptionFont>& font) override {
        return inner->selectFont(font);
    }
    vrel::BackgroundMode setBackgroundMode(vrel::BackgroundMode mode) override {
        return inner->setBackgroundMode(mode);
    }
    std::unique_ptr<vrel::DeviceImage> prepareImage(const vrel::Image& image) override {
        return inner->prepareImage(image);
    }
    bool stretchImage(vrel::DeviceImage& image, const vrel::Rect& source, const vrel::Rect& destination,
                      vrel::ImageTurn turn) override {
        bool drawn = false;
        timed([&] {
            drawn = inner->stretchImage(image, source, destination, turn);
            return 0;
        });
        return drawn;
    }
    bool takesFittedPictures() const override { return inner->takesFittedPictures(); }
    void drawText(const std::string& text, const vrel::Rect& box) override { inner->drawText(text, box); }
    void fillRect(const vrel::Rect& box) override { inner->fillRect(box); }

private:
    template <class Call>
    int32_t timed(Call call) {
        const double start = threadSeconds();
        const int32_t result = call();
        seconds += threadSeconds() - start;
        return result;
    }
    std::unique_ptr<vrel::PrintDevice> inner;
};

// The same sheet geometry as the PDF, drawing nothing: the job without Qt.
// It takes pictures fitted to their cells, as the PDF device does, so that
// the job still reduces them.
class NoDevice : public vrel::PrintDevice {
public:
    bool takesFittedPictures() const override { return true; }
    vrel::DeviceCaps capabilities() override { return {2480, 3508, 300, 300}; }
    int32_t startDocument(const std::string&) override { return 1; }
    int32_t startPage() override { return 1; }
    int32_t endPage() override { return 1; }
    int32_t endDocument() override { return 1; }
    void abortDocument() override {}
    std::optional<vrel::CaptionFont> selectFont(const std::optional<vrel::CaptionFont>&) override { return {}; }
    vrel::BackgroundMode setBackgroundMode(vrel::BackgroundMode mode) override { return mode; }
    std::unique_ptr<vrel::DeviceImage> prepareImage(const vrel::Image&) override {
        return std::make_unique<vrel::DeviceImage>();
    }
    bool stretchImage(vrel::DeviceImage&, const vrel::Rect&, const vrel::Rect&, vrel::ImageTurn) override {
        return true;
    }
    void drawText(const std::string&, const vrel::Rect&) override {}
    void fillRect(const vrel::Rect&) override {}
};

// One run in a process of its own: a direct print of COUNT entries (named
// NNNN.jpg, or NNNN.EXTENSION).
int runJob(int layout, int count, size_t threads, const std::string& device, const std::string& out,
           const std::string& folder, const std::string& extension = "jpg") {
    vrel::PrintSettings settings;
    settings.layoutIndex = layout;
    const Clock::time_point start = Clock::now();
    app::StreamHost host(std::cerr);
    app::FileList list(settings, host);
    for (int i = 0; i < count; ++i) list.AddPath(entryPath(folder, i, extension));
    TimedDevice* timed = nullptr;
    std::unique_ptr<vrel::PrintDevice> printDevice;
    if (device == "pdf") {
        auto wrapped = std::make_unique<TimedDevice>(vrel::QtPrintDevice::forPdf(out));
        timed = wrapped.get();
        printDevice = std::move(wrapped);
    } else {
        printDevice = std::make_unique<NoDevice>();
    }
    const app::PrintOutcome outcome =
        app::PrintList(list, settings, host, std::move(printDevice), app::JobKind::Print, threads);
    const double seconds = secondsSince(start);
    if (outcome.stopped || outcome.printed != static_cast<size_t>(count)) {
        std::fprintf(stderr, "print failed\n");
        return 1;
    }
    std::printf("%.4f %.4f\n", seconds, timed ? timed->seconds : 0.0);
    return 0;
}

// A 1200 dpi printer's spool of COUNT PNG entries on 8x8 sheets, its pictures
// held at most at PPI pixels per inch: what Qt's printer writes before CUPS
// gets the job. Writes the seconds and the spool's bytes.
int runSpoolJob(int ppi, int count, size_t threads, const std::string& out, const std::string& folder) {
    vrel::PrintSettings settings;
    settings.layoutIndex = 6;
    settings.sheet.picturePpi = ppi;
    const Clock::time_point start = Clock::now();
    app::StreamHost host(std::cerr);
    app::FileList list(settings, host);
    for (int i = 0; i < count; ++i) list.AddPath(entryPath(folder, i, "png"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(out));
    printer->setResolution(1200);
    printer->setPageSize(QPageSize(QPageSize::A4));
    const app::PrintOutcome outcome = app::PrintList(
        list, settings, host, vrel::QtPrintDevice::forDialogPrinter(std::move(printer)), app::JobKind::Print, threads);
    const double seconds = secondsSince(start);
    if (outcome.stopped || outcome.printed != static_cast<size_t>(count)) {
        std::fprintf(stderr, "print failed\n");
        return 1;
    }
    std::printf("%.4f %.0f\n", seconds, double(fileSize(out)));
    return 0;
}

// The floor: each file decoded by libjpeg-turbo at eighths/8 of its size,
// into a row buffer, and nothing else; in turn, or shared out among
// `threads` threads, which is what the machine's cores allow at best.
int runFloor(unsigned eighths, int count, const std::string& folder, unsigned threads) {
    const Clock::time_point start = Clock::now();
    auto decodeEvery = [&](unsigned first, bool& failed) {
        std::vector<JSAMPLE> row;
        for (int i = int(first); i < count; i += int(threads)) {
            FILE* file = std::fopen(entryPath(folder, i).c_str(), "rb");
            if (!file) {
                failed = true;
                return;
            }
            jpeg_decompress_struct decompress{};
            jpeg_error_mgr errors{};
            decompress.err = jpeg_std_error(&errors);
            jpeg_create_decompress(&decompress);
            jpeg_stdio_src(&decompress, file);
            jpeg_read_header(&decompress, TRUE);
            decompress.scale_num = eighths;
            decompress.scale_denom = 8;
            jpeg_start_decompress(&decompress);
            row.resize(size_t{decompress.output_width} * decompress.output_components);
            JSAMPROW pointer = row.data();
            while (decompress.output_scanline < decompress.output_height) jpeg_read_scanlines(&decompress, &pointer, 1);
            jpeg_finish_decompress(&decompress);
            jpeg_destroy_decompress(&decompress);
            std::fclose(file);
        }
    };
    std::vector<std::thread> workers;
    std::unique_ptr<bool[]> failed(new bool[threads]());
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(decodeEvery, t, std::ref(failed[t]));
    for (std::thread& worker : workers) worker.join();
    for (unsigned t = 0; t < threads; ++t)
        if (failed[t]) return 1;
    std::printf("%.4f 0\n", secondsSince(start));
    return 0;
}

// A module format's floor: each file decoded whole by the format's own
// library with its default options, one file per thread at a time on
// `threads` threads, the pixels thrown away.
bool decodeHeif(const std::string& path) {
    heif_context* context = heif_context_alloc();
    bool done = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    done = done && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    heif_image* image = nullptr;
    done = done && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
                       heif_error_Ok;
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return done;
}

bool decodeWebp(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    int width = 0, height = 0;
    uint8_t* pixels = WebPDecodeRGB(bytes.data(), bytes.size(), &width, &height);
    WebPFree(pixels);
    return pixels != nullptr;
}

int runLibraryFloor(bool heif, int count, const std::string& folder, unsigned threads, const std::string& extension) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    std::unique_ptr<bool[]> failed(new bool[threads]());
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = int(t); i < count; i += int(threads))
                if (!(heif ? decodeHeif : decodeWebp)(entryPath(folder, i, extension))) failed[t] = true;
        });
    for (std::thread& worker : workers) worker.join();
    for (unsigned t = 0; t < threads; ++t)
        if (failed[t]) return 1;
    std::printf("%.4f 0\n", secondsSince(start));
    return 0;
}

struct Measured {
    double seconds = 0;     // as the run measured itself (montage: its whole process)
    double painting = 0;    // processor time of the drawing thread inside Qt
    double cpuSeconds = 0;  // user and system time of the whole process and its children
    double peakMiB = 0;     // peak resident memory of the process and its children together, sampled
};

// Resident bytes of a process and of every process below it.
uint64_t treeResidentBytes(pid_t pid) {
    uint64_t bytes = 0;
    if (FILE* statm = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r")) {
        unsigned long size = 0, resident = 0;
        if (std::fscanf(statm, "%lu %lu", &size, &resident) == 2)
            bytes += uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        FILE* children = std::fopen((task.path() / "children").c_str(), "r");
        if (!children) continue;
        for (long child; std::fscanf(children, "%ld", &child) == 1;) bytes += treeResidentBytes(pid_t(child));
        std::fclose(children);
    }
    return bytes;
}

// Runs `arguments` as a process of its own, with `environment` added to this
// one's, and takes its measures.
Measured runProcess(const std::vector<std::string>& arguments, bool reportsItself,
                    const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) throw std::runtime_error("cannot run " + arguments[0]);
    // The program's readers are processes of their own: their memory counts.
    std::atomic<bool> ended{false};
    std::atomic<uint64_t> peakBytes{0};
    std::thread sampler([&] {
        while (!ended) {
            const uint64_t now = treeResidentBytes(child);
            if (now > peakBytes) peakBytes = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double wall = secondsSince(start);
    ended = true;
    sampler.join();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed");
    Measured measured;
    measured.seconds = wall;
    if (reportsItself) std::istringstream(output) >> measured.seconds >> measured.painting;
    // wait4 counts the process and the children it waited for: its readers.
    measured.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measured.peakMiB = std::max(double(usage.ru_maxrss) / 1024, double(peakBytes) / 1048576);
    return measured;
}

// `rounds` runs of each command, the commands taking turns: a spell of other
// work on the machine then slows one round of every command rather than all
// the runs of one. The runs of each command, in round order.
std::vector<std::vector<Measured>> rounds(int count, const std::vector<std::vector<std::string>>& commands,
                                          const std::vector<bool>& reportsItself,
                                          const std::vector<std::vector<std::string>>& environments = {}) {
    std::vector<std::vector<Measured>> runs(commands.size());
    for (int round = 0; round < count; ++round)
        for (size_t c = 0; c < commands.size(); ++c)
            runs[c].push_back(runProcess(commands[c], reportsItself[c],
                                         c < environments.size() ? environments[c] : std::vector<std::string>{}));
    return runs;
}

// The fastest run of each command: other work only slows a run down.
std::vector<Measured> fastest(const std::vector<std::vector<Measured>>& runs) {
    std::vector<Measured> result;
    for (const std::vector<Measured>& each : runs)
        result.push_back(*std::min_element(each.begin(), each.end(),
                                           [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; }));
    return result;
}

std::vector<Measured> best(int count, const std::vector<std::vector<std::string>>& commands,
                           const std::vector<bool>& reportsItself,
                           const std::vector<std::vector<std::string>>& environments = {}) {
    return fastest(rounds(count, commands, reportsItself, environments));
}

// A ratio of two commands run one after the other in every round: the median
// of the rounds' ratios, with the lowest and highest. This machine's speed
// drifts by a tenth from minute to minute; two runs of one round see the
// same spell of it.
struct PairedRatio {
    double median, lowest, highest;
};

PairedRatio pairedRatio(const std::vector<Measured>& ours, const std::vector<Measured>& theirs,
                        double Measured::*measure) {
    std::vector<double> ratios;
    for (size_t round = 0; round < ours.size(); ++round)
        ratios.push_back(ours[round].*measure / (theirs[round].*measure));
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios.front(), ratios.back()};
}

// The scale the job decodes a photo at for a layout: the smallest of 1/8,
// 1/4, 1/2 and 1 that keeps the pixels the sheet needs, as the JPEG decoder
// chooses it.
unsigned eighthsFor(int layout, const std::filesystem::path& scratch, int32_t& cellWidth, int32_t& cellHeight) {
    vrel::PrintSettings settings;
    settings.layoutIndex = layout;
    vrel::Printer printer(vrel::QtPrintDevice::forPdf((scratch / "unused.pdf").string()), settings);
    cellWidth = printer.areaWidth() / printer.columns();
    cellHeight = printer.areaHeight() / printer.rows();
    const vrel::PixelSize needed = app::DecodePlan(printer, settings).sufficientSize(photoWidth, photoHeight);
    for (unsigned eighths : {1u, 2u, 4u}) {
        const auto scaled = [&](int side) { return (side * int(eighths) + 7) / 8; };
        if (scaled(photoWidth) >= needed.width && scaled(photoHeight) >= needed.height) return eighths;
    }
    return 8;
}

// The median of `rounds` runs of each command, the commands taking turns,
// by processor time (user and system), which other work on the machine
// disturbs less than the time on the clock.
std::vector<Measured> medianByProcessorTime(int rounds, const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::vector<Measured>> runs(commands.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t c = 0; c < commands.size(); ++c) runs[c].push_back(runProcess(commands[c], true));
    std::vector<Measured> medians;
    for (std::vector<Measured>& each : runs) {
        std::sort(each.begin(), each.end(),
                  [](const Measured& a, const Measured& b) { return a.cpuSeconds < b.cpuSeconds; });
        medians.push_back(each[each.size() / 2]);
    }
    return medians;
}

// The cores this process may run on, as the program counts them.
unsigned usableCores() { return static_cast<unsigned>(app::defaultDecodeThreads()); }

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// 64 photos on an 8x8 sheet, every one tagged Adobe RGB, beside the same
// photos untagged: the tagged job converts each picture to sRGB.
void runColour(const std::filesystem::path& scratch, const std::string& threads) {
    const std::string tagged = (scratch / "tagged").string();
    const std::string untagged = (scratch / "untagged").string();
    std::filesystem::create_directories(tagged);
    std::filesystem::create_directories(untagged);
    const std::vector<uint8_t> profile = adobeRgbProfile();
    for (int i = 0; i < distinctPhotos; ++i) {
        writePhoto(tagged + "/photo" + std::to_string(i) + ".jpg", i, &profile);
        writePhoto(untagged + "/photo" + std::to_string(i) + ".jpg", i);
    }
    for (const std::string& folder : {tagged, untagged})
        for (int i = 0; i < sheetPhotos; ++i)
            std::filesystem::create_hard_link(folder + "/photo" + std::to_string(i % distinctPhotos) + ".jpg",
                                              entryPath(folder, i));
    const std::string program = self();
    const std::string pdf = (scratch / "colour.pdf").string();
    const std::string count = std::to_string(sheetPhotos);
    std::printf("\n64 photos tagged Adobe RGB on one 8x8 sheet, beside the same photos untagged\n");
    std::fflush(stdout);
    const std::vector<Measured> runs =
        medianByProcessorTime(3, {{program, "job", "6", count, threads, "pdf", pdf, tagged},
                                  {program, "job", "6", count, threads, "pdf", pdf, untagged}});
    std::printf("  tagged Adobe RGB     %7.2f s  peak %6.1f MiB  (cpu %.2f s)\n", runs[0].seconds, runs[0].peakMiB,
                runs[0].cpuSeconds);
    std::printf("  untagged             %7.2f s  peak %6.1f MiB  (cpu %.2f s)\n", runs[1].seconds, runs[1].peakMiB,
                runs[1].cpuSeconds);
    std::printf("  tagged / untagged processor time  %6.3f   (goal <= 1.05; medians of three)\n",
                runs[0].cpuSeconds / runs[1].cpuSeconds);
    std::fflush(stdout);
}

// 32 phone-sized photos in a module format on one 8x4 sheet, against their
// library's floor on every core and against montage.
void runModuleFormat(const std::filesystem::path& scratch, const std::string& threads, const std::string& extension,
                     const std::string& encode) {
    constexpr int count = 32;
    constexpr int distinct = 8;
    const std::string folder = (scratch / extension).string();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < distinct; ++i) {
        const std::string jpeg = folder + "/photo" + std::to_string(i) + ".jpg";
        writePhoto(jpeg, i);
        std::string command = encode;
        command.replace(command.find("{in}"), 4, jpeg);
        command.replace(command.find("{out}"), 5, folder + "/photo" + std::to_string(i) + "." + extension);
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            std::printf("\n%s: cannot make the photos (%s)\n", extension.c_str(), encode.c_str());
            return;
        }
    }
    for (int i = 0; i < count; ++i)
        std::filesystem::create_hard_link(folder + "/photo" + std::to_string(i % distinct) + "." + extension,
                                          entryPath(folder, i, extension));
    const std::string program = self();
    const std::string pdf = (scratch / (extension + ".pdf")).string();
    std::printf("\n%d %s photos of %dx%d on one 8x4 sheet\n", count, extension.c_str(), photoWidth, photoHeight);
    std::fflush(stdout);
    std::vector<std::string> montage{"montage"};
    for (int i = 0; i < count; ++i) montage.push_back(entryPath(folder, i, extension));
    for (const char* argument : {"-tile", "8x4", "-geometry", "438x310+0+0", "-quality", "90"})
        montage.push_back(argument);
    montage.push_back((scratch / (extension + "-montage.jpg")).string());
    const std::string floorMode = extension == "webp" ? "webp-floor" : "heif-floor";
    const std::vector<Measured> runs =
        best(2,
             {{program, "job", "5", std::to_string(count), threads, "pdf", pdf, folder, extension},
              {program, floorMode, std::to_string(count), folder, threads, extension}},
             {true, true});
    std::printf("  velloquin            %7.2f s  peak %6.1f MiB  (cpu %.2f s)\n", runs[0].seconds, runs[0].peakMiB,
                runs[0].cpuSeconds);
    std::printf("  library floor, %s threads %6.2f s  (cpu %.2f s)\n", threads.c_str(), runs[1].seconds,
                runs[1].cpuSeconds);
    const bool heic = extension == "heic";
    std::printf("  velloquin / floor     %6.2f   (goal <= %s)\n", runs[0].seconds / runs[1].seconds,
                heic ? "1.3" : "1.2");
    if (heic) std::printf("  peak memory           %6.1f MiB (goal <= 256)\n", runs[0].peakMiB);
    try {
        const Measured theirs = runProcess(montage, false);
        std::printf("  montage              %7.2f s  peak %6.1f MiB\n", theirs.seconds, theirs.peakMiB);
        std::printf("  montage / velloquin   %6.2f%s\n", theirs.seconds / runs[0].seconds,
                    heic ? "   (goal >= 2.5)" : "");
    } catch (const std::exception&) {
        std::printf("  montage gave up\n");
    }
    std::fflush(stdout);
}

// A drawing of the kind a sheet of diagrams holds: overlapping shapes with
// gradients and strokes, a few hundred of them.
std::string drawing(int seed) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">)"
                      R"(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">)"
                      R"(<stop offset="0" stop-color="#2060c0"/><stop offset="1" stop-color="#f0a030"/>)"
                      R"svg(</linearGradient></defs><rect width="800" height="600" fill="url(#g)"/>)svg";
    uint32_t noise = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    const auto next = [&](uint32_t range) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise % range;
    };
    for (int i = 0; i < 300; ++i) {
        char shape[256];
        std::snprintf(
            shape, sizeof shape,
            R"(<circle cx="%u" cy="%u" r="%u" fill="#%02x%02x%02x" fill-opacity="0.6" stroke="#203040" stroke-width="2"/>)",
            next(800), next(600), 5 + next(60), next(256), next(256), next(256));
        svg += shape;
    }
    return svg + "</svg>";
}

// 64 drawings on one 8x8 sheet: rendered at the size their cells need,
// against the same job with the modules asked for whole pictures (the
// drawings then rendered at the longer side of an A4 page at 300 dpi).
void runDrawings(const std::filesystem::path& scratch, const std::string& threads) {
    constexpr int distinct = 8;
    const std::string folder = (scratch / "svg").string();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < distinct; ++i) {
        FILE* file = std::fopen((folder + "/drawing" + std::to_string(i) + ".svg").c_str(), "wb");
        if (!file) throw std::runtime_error("cannot write a drawing");
        const std::string svg = drawing(i);
        std::fwrite(svg.data(), 1, svg.size(), file);
        std::fclose(file);
    }
    for (int i = 0; i < sheetPhotos; ++i)
        std::filesystem::create_hard_link(folder + "/drawing" + std::to_string(i % distinct) + ".svg",
                                          entryPath(folder, i, "svg"));
    const std::string program = self();
    const std::string pdf = (scratch / "svg.pdf").string();
    const std::string count = std::to_string(sheetPhotos);
    std::printf("\n%d SVG drawings on one 8x8 sheet\n", sheetPhotos);
    std::fflush(stdout);
    const std::vector<std::string> job{program, "job", "6", count, threads, "pdf", pdf, folder, "svg"};
    const std::vector<Measured> runs = best(2, {job, job}, {true, true}, {{}, {"VELLOQUIN_MODULES_WHOLE_PICTURES=1"}});
    std::printf("  at the cells' size   %7.2f s  peak %6.1f MiB  (cpu %.2f s)\n", runs[0].seconds, runs[0].peakMiB,
                runs[0].cpuSeconds);
    std::printf("  whole pictures       %7.2f s  peak %6.1f MiB  (cpu %.2f s)\n", runs[1].seconds, runs[1].peakMiB,
                runs[1].cpuSeconds);
    std::printf("  cells' size / whole   %6.2f   (goal <= 0.25)\n", runs[0].seconds / runs[1].seconds);
    std::fflush(stdout);
}

void runModules(const std::filesystem::path& scratch, const std::string& threads) {
    runModuleFormat(scratch, threads, "heic", "heif-enc -q 80 {in} -o {out}");
    runModuleFormat(scratch, threads, "webp", "cwebp -quiet -q 80 {in} -o {out}");
    runDrawings(scratch, threads);
}

// The JPEG figures: the 8x8 sheet against montage and the floors, and the
// 1,000 photos on 4x4 sheets against the floors.
void runJpeg(const ScratchFolder& scratch) {
    constexpr int roundsBeyondDecoding = 5;
    const std::string photos = (scratch.path / "photos").string();
    const std::string entries = (scratch.path / "entries").string();
    std::filesystem::create_directories(photos);
    std::filesystem::create_directories(entries);
    const unsigned cores = usableCores();
    std::printf("machine: %u cores\n", cores);
    std::printf("making %d photos of %dx%d, listed %d times...\n", distinctPhotos, photoWidth, photoHeight,
                batchPhotos);
    std::fflush(stdout);
    for (int i = 0; i < distinctPhotos; ++i) writePhoto(photos + "/photo" + std::to_string(i) + ".jpg", i);
    // Entries are links to the photos: 1,000 files to register and open.
    for (int i = 0; i < batchPhotos; ++i)
        std::filesystem::create_hard_link(photos + "/photo" + std::to_string(i % distinctPhotos) + ".jpg",
                                          entryPath(entries, i));

    int32_t cellWidth = 0, cellHeight = 0, cell4Width = 0, cell4Height = 0;
    const unsigned eighths8x8 = eighthsFor(layout8x8, scratch.path, cellWidth, cellHeight);
    const unsigned eighths4x4 = eighthsFor(layout4x4, scratch.path, cell4Width, cell4Height);
    const std::string program = self();
    const std::string threads = std::to_string(cores);
    const std::string sheetPdf = (scratch.path / "sheet.pdf").string();
    const std::string batchPdf = (scratch.path / "batch.pdf").string();
    const std::string count64 = std::to_string(sheetPhotos), count1000 = std::to_string(batchPhotos);

    std::printf("\n64 photos on one 8x8 A4 sheet at 300 dpi (cells %dx%d, decoded at %u/8)\n", cellWidth, cellHeight,
                eighths8x8);
    std::fflush(stdout);
    std::vector<std::string> montage{"montage", "-define",
                                     "jpeg:size=" + std::to_string(cellWidth) + "x" + std::to_string(cellHeight)};
    for (int i = 0; i < sheetPhotos; ++i) montage.push_back(entryPath(entries, i));
    const std::string montageSheet = (scratch.path / "montage.jpg").string();
    for (const char* argument : {"-tile", "8x8", "-geometry"}) montage.push_back(argument);
    montage.push_back(std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + "+0+0");
    for (const char* argument : {"-units", "PixelsPerInch", "-density", "300", "-quality", "90"})
        montage.push_back(argument);
    montage.push_back(montageSheet);
    const std::string eighths8 = std::to_string(eighths8x8);
    // The job and the floor on every core run one after the other in each round.
    const std::vector<std::vector<Measured>> sheetRuns =
        rounds(roundsBeyondDecoding,
               {{program, "job", "6", count64, threads, "pdf", sheetPdf, entries},
                {program, "floor", eighths8, count64, entries, threads},
                {program, "job", "6", count64, "0", "pdf", sheetPdf, entries},
                {program, "floor", eighths8, count64, entries, "1"},
                montage},
               {true, true, true, true, false});
    const std::vector<Measured> sheet = fastest(sheetRuns);
    const Measured &ours = sheet[0], &floor8All = sheet[1], &sequential = sheet[2], &floor8 = sheet[3],
                   &theirs = sheet[4];
    const double ourPdf = double(fileSize(sheetPdf));
    const double theirSheet = double(fileSize(montageSheet));

    std::printf(
        "  velloquin, %s workers  %7.2f s  peak %6.1f MiB  PDF %6.0f KiB  (cpu %.2f s, of which the drawing thread in "
        "Qt %.2f s)\n",
        threads.c_str(), ours.seconds, ours.peakMiB, ourPdf / 1024, ours.cpuSeconds, ours.painting);
    std::printf("  velloquin, sequential %7.2f s  peak %6.1f MiB                 (drawing thread in Qt %.2f s cpu)\n",
                sequential.seconds, sequential.peakMiB, sequential.painting);
    std::printf("  decode floor at %u/8   %7.2f s  (cpu %.2f s)\n", eighths8x8, floor8.seconds, floor8.cpuSeconds);
    std::printf("  the floor on %u cores  %7.2f s  (cpu %.2f s)\n", cores, floor8All.seconds, floor8All.cpuSeconds);
    std::printf("  montage               %7.2f s  peak %6.1f MiB  JPEG %5.0f KiB  (cpu %.2f s)\n", theirs.seconds,
                theirs.peakMiB, theirSheet / 1024, theirs.cpuSeconds);
    std::printf("  montage / velloquin time        %6.2f   (goal >= 25)\n", theirs.seconds / ours.seconds);
    std::printf("  montage / the floor on %u cores  %6.2f   (what any program decoding these files could reach)\n",
                cores, theirs.seconds / floor8All.seconds);
    std::printf("  velloquin / decode floor time   %6.2f   (goal <= 1.0)\n", ours.seconds / floor8.seconds);
    std::printf("  the floor on %u cores / floor    %6.2f   (what the cores allow)\n", cores,
                floor8All.seconds / floor8.seconds);
    std::printf("  at best on %u cores / floor     %6.2f   (processor time / cores)\n", cores,
                std::max(ours.cpuSeconds / cores, ours.painting) / floor8.cpuSeconds);
    std::printf("  montage / velloquin peak memory %6.2f\n", theirs.peakMiB / ours.peakMiB);
    std::printf("  velloquin PDF / montage JPEG    %6.2f   (goal: no larger than 1.26)\n", ourPdf / theirSheet);
    std::fflush(stdout);

    std::printf("\n1,000 photos on 4x4 A4 sheets at 300 dpi (cells %dx%d, decoded at %u/8)\n", cell4Width, cell4Height,
                eighths4x4);
    std::fflush(stdout);
    const std::string eighths4 = std::to_string(eighths4x4);
    const std::vector<std::vector<Measured>> batchRuns =
        rounds(roundsBeyondDecoding,
               {{program, "job", "4", count1000, threads, "pdf", batchPdf, entries},
                {program, "floor", eighths4, count1000, entries, threads},
                {program, "job", "4", count1000, threads, "none", batchPdf, entries},
                {program, "floor", eighths4, count1000, entries, "1"}},
               {true, true, true, true});
    const std::vector<Measured> batches = fastest(batchRuns);
    const Measured &batch = batches[0], &floor4All = batches[1], &withoutQt = batches[2], &floor4 = batches[3];
    const double batchPdfSize = double(fileSize(batchPdf));
    std::printf(
        "  velloquin, %s workers  %7.2f s  peak %6.1f MiB  PDF %6.1f MiB  (cpu %.2f s, of which the drawing thread in "
        "Qt %.2f s)\n",
        threads.c_str(), batch.seconds, batch.peakMiB, batchPdfSize / 1048576, batch.cpuSeconds, batch.painting);
    std::printf("  the same without a PDF %6.2f s  peak %6.1f MiB  (cpu %.2f s)\n", withoutQt.seconds,
                withoutQt.peakMiB, withoutQt.cpuSeconds);
    std::printf("  decode floor at %u/8   %7.2f s  (cpu %.2f s)\n", eighths4x4, floor4.seconds, floor4.cpuSeconds);
    std::printf("  the floor on %u cores  %7.2f s  (cpu %.2f s)\n", cores, floor4All.seconds, floor4All.cpuSeconds);
    std::printf("  velloquin / decode floor time   %6.2f   (goal <= 0.6)\n", batch.seconds / floor4.seconds);
    std::printf("  without a PDF / decode floor    %6.2f\n", withoutQt.seconds / floor4.seconds);
    std::printf("  the floor on %u cores / floor    %6.2f   (what the cores allow)\n", cores,
                floor4All.seconds / floor4.seconds);
    // What no schedule can beat: all the processor time spread over every
    // core, or the drawing thread's share of it, whichever is longer.
    std::printf("  at best on %u cores / floor     %6.2f   (processor time / cores)\n", cores,
                std::max(batch.cpuSeconds / cores, batch.painting) / floor4.cpuSeconds);
    std::printf("  peak memory                     %6.1f MiB (goal <= 64)\n", batch.peakMiB);
    std::printf(
        "\nJPEG work beyond decoding, against the floor on %u cores run right after it (medians of %d "
        "rounds, lowest and highest)\n",
        cores, roundsBeyondDecoding);
    for (const auto& [name, job, floor, peak] :
         {std::tuple{"8x8 sheet ", &sheetRuns[0], &sheetRuns[1], ours.peakMiB},
          std::tuple{"4x4 sheets", &batchRuns[0], &batchRuns[1], batch.peakMiB}}) {
        const PairedRatio processor = pairedRatio(*job, *floor, &Measured::cpuSeconds);
        const PairedRatio clock = pairedRatio(*job, *floor, &Measured::seconds);
        std::printf("  %s processor time / floor's %6.3f   (%.3f to %.3f; goal <= 1.08)\n", name, processor.median,
                    processor.lowest, processor.highest);
        std::printf("  %s time / floor's           %6.3f   (%.3f to %.3f; goal <= 1.08)\n", name, clock.median,
                    clock.lowest, clock.highest);
        std::printf("  %s peak memory          %6.1f MiB (goal <= 64)\n", name, peak);
    }
    std::fflush(stdout);
}

// 81 lossless photos on two 8x8 sheets for a 1200 dpi printer: each cell
// would hold some 1,880 pixels across at the printer's resolution, 470 at 300 ppi.
void runSpool(const std::filesystem::path& scratch, const std::string& threads) {
    constexpr int count = 81;
    constexpr int distinct = 9;
    const std::string folder = (scratch / "spool").string();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < distinct; ++i) {
        const std::string jpeg = folder + "/photo" + std::to_string(i) + ".jpg";
        writePhoto(jpeg, i);
        QImage photo(QString::fromStdString(jpeg));
        photo = photo.scaled(2000, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!photo.save(QString::fromStdString(folder + "/photo" + std::to_string(i) + ".png")))
            throw std::runtime_error("cannot make the PNG photos");
    }
    for (int i = 0; i < count; ++i)
        std::filesystem::create_hard_link(folder + "/photo" + std::to_string(i % distinct) + ".png",
                                          entryPath(folder, i, "png"));
    const std::string program = self();
    const std::string spool = (scratch / "spool.pdf").string();
    std::printf("\n%d PNG photos of 2000x1500 on 8x8 sheets, spooled for a 1200 dpi printer\n", count);
    std::fflush(stdout);
    const std::vector<Measured> runs =
        medianByProcessorTime(3, {{program, "spool-job", "300", std::to_string(count), threads, spool, folder},
                                  {program, "spool-job", "1200", std::to_string(count), threads, spool, folder}});
    // The second figure each run writes is its spool's bytes.
    std::printf("  pictures at 300 ppi  %7.2f s  spool %8.1f MB  peak %6.1f MiB\n", runs[0].seconds,
                runs[0].painting / 1e6, runs[0].peakMiB);
    std::printf("  at 1200 dpi          %7.2f s  spool %8.1f MB  peak %6.1f MiB\n", runs[1].seconds,
                runs[1].painting / 1e6, runs[1].peakMiB);
    std::printf("  300 ppi / 1200 dpi   time %6.3f  spool bytes %6.3f   (medians of three)\n",
                runs[0].seconds / runs[1].seconds, runs[0].painting / runs[1].painting);
    std::fflush(stdout);
}

int runAll(int argc, char** argv) {
    QApplication application(argc, argv);
    ScratchFolder scratch;
    runJpeg(scratch);
    const std::string threads = std::to_string(usableCores());
    runColour(scratch.path, threads);
    runModules(scratch.path, threads);
    runSpool(scratch.path, threads);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vrel::preferOwnJpegWriter();
    try {
        if ((argc == 8 || argc == 9) && std::string(argv[1]) == "job") {
            QApplication application(argc, argv);
            return runJob(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10), argv[5], argv[6],
                          argv[7], argc == 9 ? argv[8] : "jpg");
        }
        if (argc == 6 && (std::string(argv[1]) == "heif-floor" || std::string(argv[1]) == "webp-floor"))
            return runLibraryFloor(std::string(argv[1]) == "heif-floor", std::atoi(argv[2]), argv[3],
                                   static_cast<unsigned>(std::max(1, std::atoi(argv[4]))), argv[5]);
        if (argc == 7 && std::string(argv[1]) == "spool-job") {
            QApplication application(argc, argv);
            return runSpoolJob(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10), argv[5],
                               argv[6]);
        }
        if (argc == 2 && std::string(argv[1]) == "spool") {
            QApplication application(argc, argv);
            ScratchFolder scratch;
            runSpool(scratch.path, std::to_string(usableCores()));
            return 0;
        }
        if (argc == 6 && std::string(argv[1]) == "floor")
            return runFloor(static_cast<unsigned>(std::atoi(argv[2])), std::atoi(argv[3]), argv[4],
                            std::max(1, std::atoi(argv[5])));
        if (argc == 1) return runAll(argc, argv);
        // The JPEG set alone, to profile one job by hand: photos/ and COUNT entries/ linked to them.
        if (argc == 4 && std::string(argv[1]) == "photos") {
            const std::filesystem::path folder = argv[2];
            std::filesystem::create_directories(folder / "photos");
            std::filesystem::create_directories(folder / "entries");
            for (int i = 0; i < distinctPhotos; ++i)
                writePhoto((folder / "photos" / ("photo" + std::to_string(i) + ".jpg")).string(), i);
            for (int i = 0; i < std::atoi(argv[3]); ++i)
                std::filesystem::create_hard_link(
                    folder / "photos" / ("photo" + std::to_string(i % distinctPhotos) + ".jpg"),
                    entryPath((folder / "entries").string(), i));
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "jpeg") {
            QApplication application(argc, argv);
            ScratchFolder scratch;
            runJpeg(scratch);
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "colour") {
            ScratchFolder scratch;
            runColour(scratch.path, std::to_string(usableCores()));
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "drawings") {
            ScratchFolder scratch;
            runDrawings(scratch.path, std::to_string(usableCores()));
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "modules") {
            QApplication application(argc, argv);
            ScratchFolder scratch;
            runModules(scratch.path, std::to_string(usableCores()));
            return 0;
        }
    } catch (const std::exception& error) {
        // A vrel::Error too: its what() is its message.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: print_sheet_bench [jpeg | colour | modules | drawings | spool | photos FOLDER COUNT]\n");
    return 2;
}
