#include "loaders/jpeg_loader.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "image/colour_space.h"
#include "image/image.h"
#include "loaders/exif_orientation.h"
#include "loaders/memory_budget.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

// Headers are read in small pieces: listing a folder reads little of each
// file. Pixels are read in large ones: the library's Huffman decoder takes
// its fast path only with enough bytes in hand, so each piece's last few
// hundred bytes go the slow way.
constexpr size_t pieceSize = 8192;
constexpr size_t pixelPieceSize = 65536;

struct JpegErrorManager {
    jpeg_error_mgr library;  // first, so that the library's pointer is ours too
    std::jmp_buf recovery;
    // A stream exception raised inside a library call, rethrown once it is left.
    std::exception_ptr pending;
};

// The first EXIF block of the file, in the library's image pool.
struct ExifBlock {
    const JOCTET* bytes = nullptr;
    size_t length = 0;
};

// The pieces of an ICC profile that APP2 segments carry, each in the
// library's image pool. A profile too large to split into 255 segments is
// larger than any that is read.
struct IccPieces {
    struct Piece {
        const JOCTET* bytes;
        size_t length;
        int sequence;  // from 1
        int count;     // of the whole profile
    };
    static constexpr int maxPieces = 255;
    Piece pieces[maxPieces];
    int pieceCount = 0;
    size_t totalLength = 0;
    // More pieces or bytes than a profile that is read may have.
    bool tooLarge = false;
};

// The source manager: the library's record followed by our own fields. It
// lives in the library's permanent pool and holds nothing with a destructor.
struct JpegSource {
    jpeg_source_mgr library;
    DataReadStream* stream;
    JpegErrorManager* errors;
    ExifBlock* exif;
    IccPieces* icc;
    JOCTET* buffer;  // `capacity` bytes, first `small`
    size_t capacity;
    JOCTET small[pieceSize];
};

[[noreturn]] void exitToRecovery(j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(common->err)->recovery, 1);
}

// Warnings would reach stderr, where the user is not meant to see them.
void dropMessage(j_common_ptr) {}

void doNothing(j_decompress_ptr) {}

// Real progressive files have about ten scans. The library accepts repeated
// scans with a warning and redoes its work on every one, so a small hostile
// file could keep it busy for minutes: past this many scans it is refused.
constexpr int maxScans = 500;

void limitScans(j_common_ptr common) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(common);
    if (decompress->input_scan_number > maxScans) exitToRecovery(common);
}

// Loads the next piece; at the end of the data an end-of-image marker stands
// in for it, so that a file cut short ends like a complete one.
bool loadPiece(JpegSource& source) noexcept {
    uint32_t count = 0;
    try {
        count = source.stream->read(source.buffer, static_cast<uint32_t>(source.capacity));
    } catch (...) {
        source.errors->pending = std::current_exception();
        return false;
    }
    if (count == 0) {
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.library.next_input_byte = source.buffer;
    source.library.bytes_in_buffer = count;
    return true;
}

boolean fillInputBuffer(j_decompress_ptr decompress) noexcept {
    auto& source = *reinterpret_cast<JpegSource*>(decompress->src);
    if (!loadPiece(source)) std::longjmp(source.errors->recovery, 1);
    return TRUE;
}

void skipInputData(j_decompress_ptr decompress, long count) noexcept {
    if (count <= 0) return;
    auto& source = *reinterpret_cast<JpegSource*>(decompress->src);
    auto remaining = static_cast<size_t>(count);
    while (remaining > source.library.bytes_in_buffer) {
        remaining -= source.library.bytes_in_buffer;
        if (!loadPiece(source)) std::longjmp(source.errors->recovery, 1);
    }
    source.library.next_input_byte += remaining;
    source.library.bytes_in_buffer -= remaining;
}

// Copies `count` bytes of the data to `out`, refilling as needed.
void readInputData(j_decompress_ptr decompress, JOCTET* out, size_t count) noexcept {
    auto& source = *reinterpret_cast<JpegSource*>(decompress->src);
    while (count > 0) {
        if (source.library.bytes_in_buffer == 0) fillInputBuffer(decompress);
        const size_t piece = std::min(count, source.library.bytes_in_buffer);
        std::memcpy(out, source.library.next_input_byte, piece);
        source.library.next_input_byte += piece;
        source.library.bytes_in_buffer -= piece;
        out += piece;
        count -= piece;
    }
}

// APP1 segments: the first that holds an EXIF block is kept for its
// orientation, every other one (XMP and the like) is skipped unread, so that
// a file of many segments costs no memory.
boolean keepExifBlock(j_decompress_ptr decompress) noexcept {
    auto& source = *reinterpret_cast<JpegSource*>(decompress->src);
    JOCTET lengthBytes[2];
    readInputData(decompress, lengthBytes, 2);
    const long length = ((long{lengthBytes[0]} << 8) | lengthBytes[1]) - 2;
    static constexpr JOCTET exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (source.exif->bytes || length < static_cast<long>(sizeof exifHeader)) {
        skipInputData(decompress, length);
        return TRUE;
    }
    auto* block = static_cast<JOCTET*>(decompress->mem->alloc_small(reinterpret_cast<j_common_ptr>(decompress),
                                                                    JPOOL_IMAGE, static_cast<size_t>(length)));
    readInputData(decompress, block, sizeof exifHeader);
    if (std::memcmp(block, exifHeader, sizeof exifHeader) != 0) {
        skipInputData(decompress, length - static_cast<long>(sizeof exifHeader));
        return TRUE;
    }
    readInputData(decompress, block + sizeof exifHeader, static_cast<size_t>(length) - sizeof exifHeader);
    source.exif->bytes = block;
    source.exif->length = static_cast<size_t>(length);
    return TRUE;
}

// APP2 segments: the pieces of an ICC profile are kept, up to the largest
// profile that is read; every other segment (FlashPix and the like) is
// skipped unread.
boolean keepIccPiece(j_decompress_ptr decompress) noexcept {
    auto& source = *reinterpret_cast<JpegSource*>(decompress->src);
    JOCTET lengthBytes[2];
    readInputData(decompress, lengthBytes, 2);
    const long length = ((long{lengthBytes[0]} << 8) | lengthBytes[1]) - 2;
    // The name, then the piece's sequence number and the count of pieces.
    static constexpr JOCTET iccHeader[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    constexpr long headerLength = sizeof iccHeader + 2;
    if (length < headerLength) {
        skipInputData(decompress, length);
        return TRUE;
    }
    JOCTET header[headerLength];
    readInputData(decompress, header, headerLength);
    const auto dataLength = static_cast<size_t>(length - headerLength);
    if (std::memcmp(header, iccHeader, sizeof iccHeader) != 0) {
        skipInputData(decompress, static_cast<long>(dataLength));
        return TRUE;
    }
    IccPieces& icc = *source.icc;
    if (icc.tooLarge || icc.pieceCount == IccPieces::maxPieces || icc.totalLength + dataLength > maxProfileBytes) {
        icc.tooLarge = true;
        skipInputData(decompress, static_cast<long>(dataLength));
        return TRUE;
    }
    JOCTET* bytes = nullptr;
    if (dataLength > 0) {
        bytes = static_cast<JOCTET*>(
            decompress->mem->alloc_large(reinterpret_cast<j_common_ptr>(decompress), JPOOL_IMAGE, dataLength));
        readInputData(decompress, bytes, dataLength);
    }
    icc.pieces[icc.pieceCount++] = {bytes, dataLength, header[sizeof iccHeader], header[sizeof iccHeader + 1]};
    icc.totalLength += dataLength;
    return TRUE;
}

// The profile that the pieces make up in the order of their sequence
// numbers, each of 1 to the count there once; ignored when they do not make
// one whole.
ColourSpace assembledProfile(const IccPieces& icc) {
    if (icc.tooLarge) return ColourSpace::ignored();
    if (icc.pieceCount == 0) return {};
    const int count = icc.pieces[0].count;
    if (count != icc.pieceCount) return ColourSpace::ignored();
    std::array<const IccPieces::Piece*, IccPieces::maxPieces + 1> bySequence{};
    for (int i = 0; i < icc.pieceCount; ++i) {
        const IccPieces::Piece& piece = icc.pieces[i];
        if (piece.count != count || piece.sequence < 1 || piece.sequence > count || bySequence[piece.sequence])
            return ColourSpace::ignored();
        bySequence[piece.sequence] = &piece;
    }
    std::vector<uint8_t> profile;
    profile.reserve(icc.totalLength);
    for (int sequence = 1; sequence <= count; ++sequence)
        profile.insert(profile.end(), bySequence[sequence]->bytes,
                       bySequence[sequence]->bytes + bySequence[sequence]->length);
    if (profile.empty()) return ColourSpace::ignored();
    return ColourSpace::iccProfile(std::move(profile));
}

// The orientation that stands a picture upright and then turns it a quarter
// clockwise.
Orientation turnedQuarterClockwise(Orientation orientation) {
    switch (orientation) {
    case Orientation::Upright: return Orientation::QuarterClockwise;
    case Orientation::Mirrored: return Orientation::Transversed;
    case Orientation::HalfTurn: return Orientation::QuarterAnticlockwise;
    case Orientation::MirroredHalfTurn: return Orientation::Transposed;
    case Orientation::Transposed: return Orientation::Mirrored;
    case Orientation::QuarterClockwise: return Orientation::HalfTurn;
    case Orientation::Transversed: return Orientation::MirroredHalfTurn;
    case Orientation::QuarterAnticlockwise: return Orientation::Upright;
    }
    return Orientation::QuarterClockwise;
}

// Where decoded pixels go: stored pixel x of stored row y lands at
// origin + y * rowStep + x * pixelStep, so that the picture comes out as the
// orientation puts it without a copy.
struct Placement {
    ptrdiff_t origin = 0;
    ptrdiff_t rowStep = 0;
    ptrdiff_t pixelStep = 0;
};

// For a stored picture of width x height pixels put into an image whose
// rows are `stride` bytes apart.
Placement placementFor(Orientation orientation, ptrdiff_t width, ptrdiff_t height, ptrdiff_t stride) {
    const ptrdiff_t lastColumn = (width - 1) * 3;
    const ptrdiff_t lastRow = (height - 1) * stride;
    switch (orientation) {
    case Orientation::Upright: return {0, stride, 3};
    case Orientation::Mirrored: return {lastColumn, stride, -3};
    case Orientation::HalfTurn: return {lastRow + lastColumn, -stride, -3};
    case Orientation::MirroredHalfTurn: return {lastRow, -stride, 3};
    // The placed picture is height x width: stored rows become its columns.
    case Orientation::Transposed: return {0, 3, stride};
    case Orientation::QuarterClockwise: return {(height - 1) * 3, -3, stride};
    case Orientation::Transversed: return {(width - 1) * stride + (height - 1) * 3, -3, -stride};
    case Orientation::QuarterAnticlockwise: return {(width - 1) * stride, 3, -stride};
    }
    return {0, stride, 3};
}

// Lines decoded at once where they are not stored as they come: a stored
// row that becomes a column is written a band at a time, so that each row
// of the image gets a few whole cache lines per band rather than a pixel.
constexpr JDIMENSION bandLines = 128;

// Puts `count` decoded blue-green-red lines, the first being stored row y,
// where `placement` says. Each line holds one spare byte past its pixels.
void placeBand(const JSAMPARRAY lines, JDIMENSION count, JDIMENSION y, JDIMENSION width, const Placement& placement,
               uint8_t* bits) {
    uint8_t* const bandOrigin = bits + placement.origin + static_cast<ptrdiff_t>(y) * placement.rowStep;
    const bool rowsAreRows = placement.pixelStep == 3 || placement.pixelStep == -3;
    if (rowsAreRows) {
        for (JDIMENSION line = 0; line < count; ++line) {
            const JSAMPLE* bgr = lines[line];
            uint8_t* target = bandOrigin + static_cast<ptrdiff_t>(line) * placement.rowStep;
            for (JDIMENSION x = 0; x < width; ++x, bgr += 3, target += placement.pixelStep) {
                target[0] = bgr[0];
                target[1] = bgr[1];
                target[2] = bgr[2];
            }
        }
        return;
    }
    if (count == 0) return;
    // Stored rows become columns: for each stored column, the band's pixels
    // land side by side in one row of the image. They are written in rising
    // order four bytes at a time, each spare byte overwritten by the next
    // pixel, and the last one three bytes, so nothing past it is touched.
    const bool rising = placement.rowStep > 0;
    const JDIMENSION last = count - 1;
    for (JDIMENSION x = 0; x < width; ++x) {
        uint8_t* target = bandOrigin + static_cast<ptrdiff_t>(x) * placement.pixelStep +
                          (rising ? 0 : static_cast<ptrdiff_t>(last) * placement.rowStep);
        const size_t column = size_t{3} * x;
        for (JDIMENSION k = 0; k < last; ++k, target += 3)
            std::memcpy(target, lines[rising ? k : last - k] + column, 4);
        std::memcpy(target, lines[rising ? last : 0] + column, 3);
    }
}

// One decompression: the decompress object with its error manager, reading
// from the stream through JpegSource. Library errors leave by longjmp to the
// recovery point of run() and end the call as DecodeFailed.
class JpegReader {
public:
    explicit JpegReader(DataReadStream& stream) {
        decompress_.err = jpeg_std_error(&errors_.library);
        errors_.library.error_exit = &exitToRecovery;
        errors_.library.output_message = &dropMessage;
        try {
            run([&] { install(stream); });
        } catch (...) {
            jpeg_destroy_decompress(&decompress_);
            throw;
        }
    }
    // Also frees the source manager and the line buffer.
    ~JpegReader() { jpeg_destroy_decompress(&decompress_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    jpeg_decompress_struct& decompress() { return decompress_; }
    Orientation orientation() const { return orientation_; }
    // What the ICC profile's pieces take in the library's memory.
    size_t profileBytes() const { return icc_.totalLength; }
    // The embedded profile, when keepProfile() was called before readHeader().
    ColourSpace profile() const { return assembledProfile(icc_); }

    // Reading the header keeps the ICC profile's pieces as well.
    void keepProfile() {
        reinterpret_cast<JpegSource*>(decompress_.src)->icc = &icc_;
        run([&] { jpeg_set_marker_processor(&decompress_, JPEG_APP0 + 2, &keepIccPiece); });
    }

    // Runs library calls that may fail. The step holds no object with a
    // destructor, since a longjmp may leave it at any point.
    template <class Step>
    void run(Step&& step) {
        if (!completes(step)) rethrowFailure();
    }

    // Reads the header with the EXIF block, and works out the output size at
    // the smallest scale that keeps `sufficient` (upright) pixels. Only
    // three-component (colour) output is accepted.
    void readHeader(PixelSize sufficient = {}) {
        run([&] {
            jpeg_set_marker_processor(&decompress_, JPEG_APP0 + 1, &keepExifBlock);
            jpeg_read_header(&decompress_, TRUE);
        });
        orientation_ = exifOrientation(exif_.bytes, exif_.length);
        if (swapsSides(orientation_)) std::swap(sufficient.width, sufficient.height);
        if (sufficient.width > 0 || sufficient.height > 0) reduceTo(sufficient);
        // Rows come out in the image's own blue-green-red order; other
        // colour spaces keep the library's output and are refused below.
        if (decompress_.out_color_space == JCS_RGB) decompress_.out_color_space = JCS_EXT_BGR;
        run([&] { jpeg_calc_output_dimensions(&decompress_); });
        if (decompress_.output_components != 3) throw ImageError(ImageError::Unsupported);
    }

    // Starts decompression. An oversized picture is refused before anything
    // is allocated for it; the library's own memory is bounded by what the
    // picture and `otherBytes` (the colour profile) leave of the budget, so
    // a file of several scans whose coefficients would not fit fails instead
    // of taking them.
    void start(uint64_t otherBytes) {
        const JDIMENSION width = decompress_.output_width;
        const JDIMENSION height = decompress_.output_height;
        if (static_cast<int64_t>(width) * height > ImageLoaderJPEG::maxPixels)
            throw ImageError(ImageError::InvalidSize, static_cast<int32_t>(width), static_cast<int32_t>(height));
        // The library's working memory (above all the coefficients of every
        // block, which a file of several scans holds whole) gets what the
        // decoded picture leaves of the budget.
        const uint64_t picture = pictureBytes(width, height, 24) + otherBytes;
        checkMemoryBudget(picture);
        decompress_.mem->max_memory_to_use = static_cast<long>(memoryBudget - picture);
        run([&] {
            // What is left of the header's piece is read first, from where it lies.
            auto* source = reinterpret_cast<JpegSource*>(decompress_.src);
            source->buffer = static_cast<JOCTET*>(decompress_.mem->alloc_large(
                reinterpret_cast<j_common_ptr>(&decompress_), JPOOL_PERMANENT, pixelPieceSize));
            source->capacity = pixelPieceSize;
            jpeg_start_decompress(&decompress_);
        });
    }

private:
    // Decoding at 1/2, 1/4 or 1/8 of the size skips most of the inverse DCT
    // and colour work: a sheet of photos needs far fewer pixels than a camera
    // takes. The smallest scale that keeps each side long enough wins.
    void reduceTo(PixelSize sufficient) {
        const JDIMENSION width = decompress_.image_width;
        const JDIMENSION height = decompress_.image_height;
        const auto longEnough = [](JDIMENSION side, int32_t needed, unsigned eighths) {
            const uint64_t scaled = (static_cast<uint64_t>(side) * eighths + 7) / 8;
            return scaled >= std::min<uint64_t>(side, static_cast<uint64_t>(std::max(needed, 0)));
        };
        for (unsigned eighths : {1u, 2u, 4u}) {
            if (longEnough(width, sufficient.width, eighths) && longEnough(height, sufficient.height, eighths)) {
                decompress_.scale_num = eighths;
                decompress_.scale_denom = 8;
                return;
            }
        }
    }

    // Creates the decompress object and gives it a source over the stream.
    void install(DataReadStream& stream) {
        jpeg_create_decompress(&decompress_);
        // After creation, which clears every field but the error manager.
        progress_.progress_monitor = &limitScans;
        decompress_.progress = &progress_;
        void* memory = decompress_.mem->alloc_small(reinterpret_cast<j_common_ptr>(&decompress_), JPOOL_PERMANENT,
                                                    sizeof(JpegSource));
        auto* source = static_cast<JpegSource*>(memory);
        source->library.next_input_byte = nullptr;
        source->library.bytes_in_buffer = 0;
        source->library.init_source = &doNothing;
        source->library.fill_input_buffer = &fillInputBuffer;
        source->library.skip_input_data = &skipInputData;
        source->library.resync_to_restart = &jpeg_resync_to_restart;
        source->library.term_source = &doNothing;
        source->stream = &stream;
        source->errors = &errors_;
        source->exif = &exif_;
        source->icc = nullptr;
        source->buffer = source->small;
        source->capacity = pieceSize;
        decompress_.src = &source->library;
    }

    template <class Step>
    bool completes(Step& step) {
        if (setjmp(errors_.recovery)) return false;
        step();
        return true;
    }

    [[noreturn]] void rethrowFailure() {
        if (errors_.pending) std::rethrow_exception(std::exchange(errors_.pending, nullptr));
        // Without backing store, the library's memory limit ends in this error.
        if (errors_.library.msg_code == JERR_NO_BACKING_STORE) throw ImageError(ImageError::TooLarge);
        throw ImageError(ImageError::DecodeFailed);
    }

    // Zeroed, so that destroying it is safe however far creation came.
    jpeg_decompress_struct decompress_{};
    JpegErrorManager errors_{};
    jpeg_progress_mgr progress_{};
    ExifBlock exif_;
    IccPieces icc_{};
    Orientation orientation_ = Orientation::Upright;
};

// The colour samples' spacing of a YCbCr picture, as pixels across and down
// per sample (4:2:0 is 2 x 2, 4:4:4 is 1 x 1); 2 x 2 where the file has no
// such thing or an unusual one.
std::pair<uint8_t, uint8_t> chromaSampling(const jpeg_decompress_struct& decompress) {
    if (decompress.jpeg_color_space != JCS_YCbCr || decompress.num_components != 3) return {2, 2};
    const jpeg_component_info* components = decompress.comp_info;
    const int across = components[0].h_samp_factor;
    const int down = components[0].v_samp_factor;
    for (int index = 1; index < 3; ++index) {
        if (components[index].h_samp_factor != 1 || components[index].v_samp_factor != 1) return {2, 2};
    }
    if (across < 1 || across > 2 || down < 1 || down > 2) return {2, 2};
    return {static_cast<uint8_t>(across), static_cast<uint8_t>(down)};
}

}  // namespace

ImageInfo ImageLoaderJPEG::readInfo() {
    JpegReader reader(checkedStream());
    reader.readHeader();
    const jpeg_decompress_struct& decompress = reader.decompress();
    const bool swapped = swapsSides(reader.orientation());
    ImageInfo info;
    info.width = static_cast<int32_t>(swapped ? decompress.output_height : decompress.output_width);
    info.height = static_cast<int32_t>(swapped ? decompress.output_width : decompress.output_height);
    info.bitCount = 24;
    return info;
}

void ImageLoaderJPEG::decode(Image& image) {
    JpegReader reader(checkedStream());
    reader.keepProfile();
    reader.readHeader(request.sufficientSize);
    ColourSpace colourSpace = reader.profile();
    // The pieces in the library's pool and the profile made of them.
    reader.start(reader.profileBytes() + colourSpace.profile.size());
    jpeg_decompress_struct& decompress = reader.decompress();
    const JDIMENSION width = decompress.output_width;
    const JDIMENSION height = decompress.output_height;
    // Asked for a turn, the picture is turned as it is placed where its own
    // orientation already moves stored rows into columns: the turn then
    // makes them rows again, which costs less. Otherwise the page turns it,
    // and no pixel has to move across.
    Orientation placed = reader.orientation();
    bool turnedOnPage = false;
    if (request.quarterTurn) {
        if (swapsSides(placed))
            placed = turnedQuarterClockwise(placed);
        else
            turnedOnPage = true;
    }
    const bool swapped = swapsSides(placed);
    image.createRgb24(static_cast<int32_t>(swapped ? height : width), static_cast<int32_t>(swapped ? width : height));
    image.lossyCompressionAllowed = true;
    const auto [across, down] = chromaSampling(decompress);
    image.chromaAcross = swapped ? down : across;
    image.chromaDown = swapped ? across : down;
    image.turnedOnPage = turnedOnPage;
    image.colourSpace = std::move(colourSpace);
    if (width != decompress.image_width || height != decompress.image_height) {
        image.fullWidth = static_cast<int32_t>(swapped ? decompress.image_height : decompress.image_width);
        image.fullHeight = static_cast<int32_t>(swapped ? decompress.image_width : decompress.image_height);
    }

    const Placement placement = placementFor(placed, width, height, image.stride);
    reader.run([&] {
        if (placed == Orientation::Upright) {
            // Rows go straight into the image.
            while (decompress.output_scanline < height) {
                JSAMPROW row = image.row(static_cast<int32_t>(decompress.output_scanline));
                // A short count leaves lines missing, which finishing reports.
                if (jpeg_read_scanlines(&decompress, &row, 1) != 1) break;
            }
        } else {
            // A spare byte past each line lets placeBand move pixels four bytes at a time.
            JSAMPARRAY lines = decompress.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&decompress), JPOOL_IMAGE,
                                                            width * 3 + 1, bandLines);
            while (decompress.output_scanline < height) {
                const JDIMENSION first = decompress.output_scanline;
                JDIMENSION count = 0;
                while (count < bandLines && decompress.output_scanline < height) {
                    const JDIMENSION got = jpeg_read_scanlines(&decompress, lines + count, bandLines - count);
                    if (got == 0) break;
                    count += got;
                }
                placeBand(lines, count, first, width, placement, image.bits);
                if (count < bandLines && decompress.output_scanline < height) break;
            }
        }
        jpeg_finish_decompress(&decompress);
    });
}

}  // namespace vrel
