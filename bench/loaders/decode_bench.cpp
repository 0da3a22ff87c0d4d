// Decode speed of the PNG, JPEG and GIF loaders against reference decoders
// run on the same files in the same process: stb_image for every format and
// giflib for GIF. Each file is held in memory, so only decoding is timed.
//
// Usage: loaders_decode_bench FILE...   (.png, .jpg/.jpeg, .gif)
// A ratio above 1 means the loader is faster than the reference.

#include <gif_lib.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/image.h"
#include "loaders/gif_loader.h"
#include "loaders/jpeg_loader.h"
#include "loaders/png_loader.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Best time of one call in seconds: rounds of repeated calls, each round long
// enough to swamp the clock, the fastest round kept.
double secondsPerCall(const std::function<void()>& call) {
    call();  // warm caches and allocator
    // The repeat count doubles until one batch takes over 50 ms. A call of 1 ms runs 1, 2, 4 and
    // so on up to 64 times: 32 ms is still too short, 64 ms ends the search.
    int repeat = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < repeat; ++i) call();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > 0.05) break;
        repeat *= 2;
    }
    // The start value lies far above any real timing, so the first round replaces it. The minimum
    // is kept because other work on the machine only adds time.
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeat; ++i) call();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / repeat);
    }
    return best;
}

// The stream lives only for this call, so the loader's pointer must be set afresh before every
// decode. The image is created and destroyed here too, which puts both inside the measured time.
void decodeWith(vrel::ImageLoader& loader, const Bytes& file) {
    vrel::MemoryReadStream stream(file.data(), static_cast<uint32_t>(file.size()));
    loader.stream = &stream;
    vrel::Image image;
    loader.decode(image);
}

void decodeWithStb(const Bytes& file) {
    int width = 0, height = 0, channels = 0;
    // The final 0 asks for the channels the file has, so no conversion to another channel count is
    // timed.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 0);
    if (!pixels) throw std::runtime_error(std::string("stb_image: ") + stbi_failure_reason());
    stbi_image_free(pixels);
}

// Read cursor over bytes it does not own. position never passes the file's size, which keeps the
// subtraction in readMemory from wrapping around.
struct MemoryInput {
    const Bytes* file;
    size_t position;
};

// giflib's read callback, which finds its cursor in UserData. Near the end it returns a short
// count: with 10 bytes, position 8 and a request for 6, it copies 2, and the next call returns 0.
int readMemory(GifFileType* gif, GifByteType* buffer, int count) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(count), input->file->size() - input->position);
    std::memcpy(buffer, input->file->data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

// giflib's first frame onto a canvas of the screen's size, as the loader does.
void decodeWithGiflib(const Bytes& file) {
    // Declared before gif so that it is destroyed after it: giflib holds a pointer to it for as
    // long as the file is open.
    MemoryInput input{&file, 0};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&input, &readMemory, &error),
                                                             [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    if (!gif) throw std::runtime_error("giflib: open failed");
    std::vector<GifPixelType> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight);
    GifRecordType record;
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) throw std::runtime_error("giflib: record");
        // An extension's sub-blocks must be read up to the null that ends them before the next
        // record type can be read.
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            DGifGetExtension(gif.get(), &code, &extension);
            while (extension) DGifGetExtensionNext(gif.get(), &extension);
        }
    } while (record != IMAGE_DESC_RECORD_TYPE);
    // Fills gif->Image, so it has to come before the frame's size and offsets are used.
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) throw std::runtime_error("giflib: descriptor");
    const GifImageDesc& frame = gif->Image;
    for (int y = 0; y < frame.Height; ++y) {
        GifPixelType* row = canvas.data() + static_cast<size_t>(frame.Top + y) * gif->SWidth + frame.Left;
        if (DGifGetLine(gif.get(), row, frame.Width) == GIF_ERROR) throw std::runtime_error("giflib: line");
    }
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The empty braces make the end-of-stream iterator; an empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// "a/Photo.JPG" gives "jpg" and a name without a dot gives "". A dot in a folder name alone, as in
// "a.b/file", gives "b/file", which matches no loader.
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    return extension;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    // One loader per format serves all files, so constructing it is not timed.
    vrel::ImageLoaderPNG png;
    vrel::ImageLoaderJPEG jpeg;
    vrel::ImageLoaderGIF gif;
    std::printf("%-36s %10s %10s %8s %10s %8s\n", "file", "ours ms", "stb ms", "vs stb", "giflib ms", "vs gif");
    // The try surrounds the whole loop: the first file that fails ends the run with status 1,
    // while an unknown extension only skips that file.
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string path = argv[i];
            const std::string extension = extensionOf(path);
            const Bytes file = readAll(path);
            vrel::ImageLoader* loader = nullptr;
            if (extension == "png") loader = &png;
            if (extension == "jpg" || extension == "jpeg") loader = &jpeg;
            if (extension == "gif") loader = &gif;
            if (!loader) {
                std::fprintf(stderr, "skipped %s: not PNG, JPEG or GIF\n", path.c_str());
                continue;
            }
            const double ours = secondsPerCall([&] { decodeWith(*loader, file); });
            const double stb = secondsPerCall([&] { decodeWithStb(file); });
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
            // kept.
            const std::string name = path.substr(path.rfind('/') + 1);
            // The row stays open for the GIF columns. With 2 ms for the loader and 5 ms for
            // stb_image the ratio is 2.50.
            std::printf("%-36s %10.3f %10.3f %8.2f", name.c_str(), ours * 1e3, stb * 1e3, stb / ours);
            if (loader == &gif) {
                const double giflib = secondsPerCall([&] { decodeWithGiflib(file); });
                std::printf(" %10.3f %8.2f", giflib * 1e3, giflib / ours);
            }
            std::printf("\n");
        }
    } catch (const vrel::Error& error) {
        std::fprintf(stderr, "decode failed: %s\n", error.message.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
