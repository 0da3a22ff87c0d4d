#include "loaders/jpeg_loader.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <utility>

#include <jpeglib.h>

#include "image/image.h"
#include "vrel/error.h"
#include "vrel/stream.h"

namespace vrel {

namespace {

constexpr size_t pieceSize = 8192;

struct JpegErrorManager {
    jpeg_error_mgr library;  // first, so that the library's pointer is ours too
    std::jmp_buf recovery;
    // A stream exception raised inside a library call, rethrown once it is left.
    std::exception_ptr pending;
};

// The source manager: the library's record followed by our own fields. It
// lives in the library's permanent pool and holds nothing with a destructor.
struct JpegSource {
    jpeg_source_mgr library;
    DataReadStream* stream;
    JpegErrorManager* errors;
    JOCTET buffer[pieceSize];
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
        count = source.stream->read(source.buffer, pieceSize);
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

    // Runs library calls that may fail. The step holds no object with a
    // destructor, since a longjmp may leave it at any point.
    template <class Step>
    void run(Step&& step) {
        if (!completes(step)) rethrowFailure();
    }

    // Reads the header and starts decompression with the library's defaults;
    // only three-component (colour) output is accepted. An oversized picture
    // is refused before starting whenever starting would buffer all of it:
    // for a whole decode, and for a file of several scans, whose coefficients
    // are all held (and zeroed) before the first line comes out.
    void start(bool wholePicture, int32_t sufficientSide = 0) {
        bool multipleScans = false;
        run([&] {
            jpeg_read_header(&decompress_, TRUE);
            multipleScans = jpeg_has_multiple_scans(&decompress_) != 0;
        });
        const JDIMENSION width = decompress_.image_width;
        const JDIMENSION height = decompress_.image_height;
        if ((wholePicture || multipleScans) &&
            static_cast<int64_t>(width) * height > ImageLoaderJPEG::maxPixels)
            throw ImageError(ImageError::InvalidSize, static_cast<int32_t>(width), static_cast<int32_t>(height));
        if (sufficientSide > 0) reduceTo(static_cast<JDIMENSION>(sufficientSide));
        run([&] { jpeg_start_decompress(&decompress_); });
        if (decompress_.output_components != 3) throw ImageError(ImageError::Unsupported);
    }

private:
    // Decoding at 1/2, 1/4 or 1/8 of the size skips most of the inverse DCT
    // and colour work: a sheet of photos needs far fewer pixels than a camera
    // takes. The smallest scale that keeps each side long enough wins.
    void reduceTo(JDIMENSION sufficientSide) {
        const JDIMENSION width = decompress_.image_width;
        const JDIMENSION height = decompress_.image_height;
        const auto longEnough = [&](JDIMENSION side, unsigned eighths) {
            const uint64_t scaled = (static_cast<uint64_t>(side) * eighths + 7) / 8;
            return scaled >= std::min(side, sufficientSide);
        };
        for (unsigned eighths : {1u, 2u, 4u}) {
            if (longEnough(width, eighths) && longEnough(height, eighths)) {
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
        void* memory = decompress_.mem->alloc_small(reinterpret_cast<j_common_ptr>(&decompress_),
                                                    JPOOL_PERMANENT, sizeof(JpegSource));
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
        throw ImageError(ImageError::DecodeFailed);
    }

    // Zeroed, so that destroying it is safe however far creation came.
    jpeg_decompress_struct decompress_{};
    JpegErrorManager errors_{};
    jpeg_progress_mgr progress_{};
};

}  // namespace

ImageInfo ImageLoaderJPEG::readInfo() {
    JpegReader reader(checkedStream());
    reader.start(false);
    ImageInfo info;
    info.width = static_cast<int32_t>(reader.decompress().output_width);
    info.height = static_cast<int32_t>(reader.decompress().output_height);
    info.bitCount = 24;
    return info;
}

void ImageLoaderJPEG::decode(Image& image) {
    JpegReader reader(checkedStream());
    reader.start(true, sufficientSide);
    jpeg_decompress_struct& decompress = reader.decompress();
    const JDIMENSION width = decompress.output_width;
    image.createRgb24(static_cast<int32_t>(width), static_cast<int32_t>(decompress.output_height));
    image.lossyCompressionAllowed = true;

    reader.run([&] {
        JSAMPARRAY line = decompress.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&decompress),
                                                       JPOOL_IMAGE, width * 3, 1);
        while (decompress.output_scanline < decompress.output_height) {
            uint8_t* row = image.row(static_cast<int32_t>(decompress.output_scanline));
            // A short count leaves lines missing, which finishing reports.
            if (jpeg_read_scanlines(&decompress, line, 1) != 1) break;
            const JSAMPLE* rgb = line[0];
            for (JDIMENSION x = 0; x < width; ++x, rgb += 3, row += 3) {
                row[0] = rgb[2];
                row[1] = rgb[1];
                row[2] = rgb[0];
            }
        }
        jpeg_finish_decompress(&decompress);
    });
}

}  // namespace vrel
