#include "loaders/png_loader.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/memory_budget.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

constexpr uint8_t signatureStart[4] = {0x89, 0x50, 0x4E, 0x47};
// zlib's deflate cannot expand one byte of compressed data into more than 1032.
constexpr uint64_t maxDeflateRatio = 1032;
constexpr png_alloc_size_t maxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 maxCachedChunks = 1000;
// iCCP and sRGB are read here rather than by libpng, which drops a profile
// it finds wrong (damaged, grey on a colour picture) without a word, where
// the user is to be told, and an sRGB chunk that chromaticities beside it
// contradict, where the sRGB chunk wins.
constexpr png_byte iccpName[5] = {'i', 'C', 'C', 'P', 0};
constexpr png_byte srgbName[5] = {'s', 'R', 'G', 'B', 0};
constexpr png_byte storedAsTheyAre[10] = {'i', 'C', 'C', 'P', 0, 's', 'R', 'G', 'B', 0};
// The profile's name: 1 to 79 bytes and a zero byte.
constexpr size_t maxProfileNameBytes = 80;

// The chromaticities that sRGB's own chunk stands for, in 100000ths. A pair
// of cHRM and gAMA chunks that comes this close describes sRGB: nearly every
// writer stores those with a gamma of 1/2.2 whatever the picture is.
constexpr png_fixed_point srgbWhite[2] = {31270, 32900};
constexpr png_fixed_point srgbRed[2] = {64000, 33000};
constexpr png_fixed_point srgbGreen[2] = {30000, 60000};
constexpr png_fixed_point srgbBlue[2] = {15000, 6000};
constexpr png_fixed_point srgbTolerance = 1000;

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
};

// One libpng read session: the read and info structures, destroyed together.
// libpng reports its errors by longjmp to the recovery point of run(). An
// exception of the stream inside the read callback cannot pass through libpng:
// it waits in `pending_` and is rethrown once libpng has been left.
class PngReader {
public:
    explicit PngReader(DataReadStream& stream) : stream_(stream) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &onError, &onWarning);
        if (!png_) throw ImageError(ImageError::DecodeFailed);
        info_ = png_create_info_struct(png_);
        if (!info_) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw ImageError(ImageError::DecodeFailed);
        }
        png_set_read_fn(png_, this, &readData);
        png_set_sig_bytes(png_, 4);
        // libpng's own bounds, whatever it was built with: no ancillary chunk
        // (text, profile) inflated beyond a few megabytes, and not thousands of them.
        png_set_chunk_malloc_max(png_, maxChunkBytes);
        png_set_chunk_cache_max(png_, maxCachedChunks);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, storedAsTheyAre, 2);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

    // Runs libpng calls that may fail. The step holds no object with a
    // destructor, since a longjmp may leave it at any point.
    template <class Step>
    void run(Step&& step) {
        if (!completes(step)) rethrowFailure();
    }

private:
    template <class Step>
    bool completes(Step& step) {
        if (setjmp(png_jmpbuf(png_))) return false;
        step();
        return true;
    }

    [[noreturn]] void rethrowFailure() {
        if (!pending_) throw ImageError(ImageError::DecodeFailed);
        try {
            std::rethrow_exception(std::exchange(pending_, nullptr));
        } catch (const StreamError& error) {
            // A file cut short is bad image data, not a fault of the stream.
            if (error.code == StreamError::InsufficientData) throw ImageError(ImageError::InvalidData);
            throw;
        }
    }

    bool readExactly(png_bytep data, size_t length) noexcept {
        try {
            if (length > std::numeric_limits<uint32_t>::max() ||
                stream_.read(data, static_cast<uint32_t>(length)) != length)
                throw StreamError(StreamError::InsufficientData);
            return true;
        } catch (...) {
            pending_ = std::current_exception();
            return false;
        }
    }

    static void readData(png_structp png, png_bytep data, size_t length) noexcept {
        auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
        if (!reader->readExactly(data, length)) png_error(png, "read failed");
    }
    [[noreturn]] static void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    // Warnings are not shown to the user.
    static void onWarning(png_structp, png_const_charp) {}

    DataReadStream& stream_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::exception_ptr pending_;
};

// Reads the start of the signature and the header up to the image data.
PngHeader prepare(PngReader& reader) {
    PngHeader header;
    reader.run([&] {
        png_read_info(reader.png(), reader.info());
        png_get_IHDR(reader.png(), reader.info(), &header.width, &header.height, &header.bitDepth, &header.colorType,
                     nullptr, nullptr, nullptr);
    });
    if (header.bitDepth != 8) throw ImageError(ImageError::Unsupported);
    if (header.colorType != PNG_COLOR_TYPE_RGB && header.colorType != PNG_COLOR_TYPE_RGB_ALPHA &&
        header.colorType != PNG_COLOR_TYPE_PALETTE)
        throw ImageError(ImageError::Unsupported);
    return header;
}

void checkSignatureStart(DataReadStream& stream) {
    uint8_t bytes[4];
    // Too short to be a PNG is bad data like any other.
    if (stream.read(bytes, 4) != 4) throw ImageError(ImageError::InvalidData);
    if (std::memcmp(bytes, signatureStart, 4) != 0) throw ImageError(ImageError::InvalidData);
}

int32_t bitCountOf(int colorType) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) return 8;
    if (colorType == PNG_COLOR_TYPE_RGB) return 24;
    return 32;
}

// The picture, its row pointers, libpng's two rows of working memory and
// `otherBytes` besides (the colour profile).
void checkBudget(const PngHeader& header, uint64_t otherBytes) {
    const int32_t bitCount = bitCountOf(header.colorType);
    const uint64_t rowBytes = static_cast<uint64_t>(header.width) * (bitCount / 8) + 1;
    const uint64_t bytes = pictureBytes(header.width, header.height, bitCount) +
                           uint64_t{header.height} * sizeof(png_bytep) + 2 * rowBytes + otherBytes;
    checkMemoryBudget(bytes);
}

// Refuses a header whose pixels the rest of the stream could not hold even at
// deflate's best ratio, before gigabytes are allocated for them.
void checkDataCanHold(DataReadStream& stream, const PngHeader& header) {
    uint64_t remaining = 0;
    try {
        const uint32_t size = stream.size();
        const uint32_t position = stream.tell();
        remaining = size > position ? size - position : 0;
    } catch (const StreamError&) {
        return;  // a stream that cannot be measured is not bounded here
    }
    const uint64_t rowBytes = 1 + static_cast<uint64_t>(header.width) * (bitCountOf(header.colorType) / 8);
    const uint64_t rawBytes = rowBytes * header.height;
    if (rawBytes / maxDeflateRatio > remaining) throw ImageError(ImageError::InvalidData);
}

// The profile of an iCCP chunk (name, zero byte, method 0, zlib stream), or
// none when the chunk is damaged or the profile too large to be read.
std::vector<uint8_t> inflateProfile(const png_byte* data, size_t size) {
    if (size == 0) return {};
    const auto* nameEnd = static_cast<const png_byte*>(std::memchr(data, 0, std::min(size, maxProfileNameBytes)));
    if (!nameEnd || nameEnd == data || size - static_cast<size_t>(nameEnd - data) < 2 || nameEnd[1] != 0) return {};
    z_stream zlib{};
    if (inflateInit(&zlib) != Z_OK) return {};
    zlib.next_in = const_cast<png_byte*>(nameEnd + 2);
    zlib.avail_in = static_cast<uInt>(size - static_cast<size_t>(nameEnd + 2 - data));
    std::vector<uint8_t> profile;
    constexpr size_t piece = 65536;
    int status = Z_OK;
    // One byte past the largest profile tells a too large one apart.
    while (status == Z_OK && profile.size() <= vrel::maxProfileBytes) {
        const size_t done = profile.size();
        profile.resize(done + piece);
        zlib.next_out = profile.data() + done;
        zlib.avail_out = static_cast<uInt>(piece);
        status = inflate(&zlib, Z_NO_FLUSH);
        profile.resize(done + piece - zlib.avail_out);
        // A stream cut short stops making progress.
        if (status == Z_BUF_ERROR) break;
    }
    inflateEnd(&zlib);
    if (status != Z_STREAM_END || profile.empty() || profile.size() > vrel::maxProfileBytes) return {};
    return profile;
}

bool near(const png_fixed_point (&point)[2], png_fixed_point x, png_fixed_point y) {
    return std::abs(point[0] - x) <= srgbTolerance && std::abs(point[1] - y) <= srgbTolerance;
}

Chromaticity chromaticity(png_fixed_point x, png_fixed_point y) { return {x / 100000.0, y / 100000.0}; }

// How the file describes its colours, by PNG's precedence: an embedded
// profile, then the sRGB chunk, then chromaticities with a gamma. The second
// value is what libpng holds of the file for it.
std::pair<ColourSpace, size_t> colourSpaceOf(const PngReader& reader) {
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(reader.png(), reader.info(), &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        if (std::memcmp(chunks[i].name, iccpName, 4) != 0) continue;
        std::vector<uint8_t> profile = inflateProfile(chunks[i].data, chunks[i].size);
        if (profile.empty()) return {ColourSpace::ignored(), chunks[i].size};
        return {ColourSpace::iccProfile(std::move(profile)), chunks[i].size};
    }
    for (int i = 0; i < chunkCount; ++i)
        if (std::memcmp(chunks[i].name, srgbName, 4) == 0) return {ColourSpace::srgb(), 0};
    png_fixed_point white[2], red[2], green[2], blue[2], gamma = 0;
    if (!png_get_cHRM_fixed(reader.png(), reader.info(), &white[0], &white[1], &red[0], &red[1], &green[0], &green[1],
                            &blue[0], &blue[1]) ||
        !png_get_gAMA_fixed(reader.png(), reader.info(), &gamma) || gamma <= 0)
        return {};
    if (near(white, srgbWhite[0], srgbWhite[1]) && near(red, srgbRed[0], srgbRed[1]) &&
        near(green, srgbGreen[0], srgbGreen[1]) && near(blue, srgbBlue[0], srgbBlue[1]))
        return {};
    // gAMA holds the exponent that encoded the light; decoding takes its inverse.
    const double exponent = 100000.0 / gamma;
    return {ColourSpace::calibrated(chromaticity(red[0], red[1]), chromaticity(green[0], green[1]),
                                    chromaticity(blue[0], blue[1]), chromaticity(white[0], white[1]),
                                    {exponent, exponent, exponent}),
            0};
}

// libpng passes palette indices beyond the PLTE entries through; such an image
// would make every reader of the palette overrun it.
void checkIndices(const Image& image) {
    const uint32_t colorCount = image.header->biClrUsed;
    if (colorCount >= 256) return;
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            if (row[x] >= colorCount) throw ImageError(ImageError::DecodeFailed);
        }
    }
}

}  // namespace

ImageInfo ImageLoaderPNG::readInfo() {
    DataReadStream& in = checkedStream();
    checkSignatureStart(in);
    PngReader reader(in);
    const PngHeader header = prepare(reader);
    ImageInfo info;
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.bitCount = bitCountOf(header.colorType);
    return info;
}

void ImageLoaderPNG::decode(Image& image) {
    DataReadStream& in = checkedStream();
    checkSignatureStart(in);
    PngReader reader(in);
    const PngHeader png = prepare(reader);
    auto [colourSpace, storedProfileBytes] = colourSpaceOf(reader);
    checkBudget(png, colourSpace.profile.size() + storedProfileBytes);
    checkDataCanHold(in, png);

    BitmapInfoHeader header;
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = static_cast<int32_t>(png.width);
    header.biHeight = static_cast<int32_t>(png.height);
    header.biPlanes = 1;
    header.biCompression = 0;
    header.biBitCount = static_cast<uint16_t>(bitCountOf(png.colorType));
    if (png.colorType != PNG_COLOR_TYPE_PALETTE) {
        image.create(&header, nullptr);
    } else {
        png_colorp entries = nullptr;
        int entryCount = 0;
        png_get_PLTE(reader.png(), reader.info(), &entries, &entryCount);
        // Room for 256 entries whatever PLTE held: create copies 256 for a count of 0.
        std::array<RgbQuad, 256> palette{};
        for (int i = 0; i < entryCount && i < 256; ++i) {
            palette[i].rgbBlue = entries[i].blue;
            palette[i].rgbGreen = entries[i].green;
            palette[i].rgbRed = entries[i].red;
        }
        header.biClrUsed = static_cast<uint32_t>(entryCount);
        image.create(&header, palette.data());

        png_bytep opacities = nullptr;
        int opacityCount = 0;
        if (png_get_tRNS(reader.png(), reader.info(), &opacities, &opacityCount, nullptr) != 0) {
            image.createAlphaTable();
            const auto count = std::min<uint32_t>(static_cast<uint32_t>(opacityCount), image.header->biClrUsed);
            std::memcpy(image.alphaTable.get(), opacities, count);
        }
    }

    image.colourSpace = std::move(colourSpace);

    std::vector<png_bytep> rows(png.height);
    for (png_uint_32 y = 0; y < png.height; ++y) rows[y] = image.row(static_cast<int32_t>(y));
    reader.run([&] {
        png_set_bgr(reader.png());
        png_read_image(reader.png(), rows.data());
        png_read_end(reader.png(), reader.info());
    });
    if (png.colorType == PNG_COLOR_TYPE_PALETTE) checkIndices(image);
}

}  // namespace vrel
