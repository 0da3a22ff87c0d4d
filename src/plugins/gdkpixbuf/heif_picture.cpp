#include "heif_picture.h"

#include <libheif/heif.h>

#include <memory>

#include "container_header.h"

namespace velloquin_gdkpixbuf {

namespace {

struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

}  // namespace

// Read straight from libheif's own picture: GdkPixbuf's loader would copy
// the whole picture once more before it could be reduced.
bool decodeHeifReduced(const uint8_t* data, size_t length, Size wanted, ReducedPicture& picture) {
    const HeifUse library;
    if (!library.ready()) return false;
    HeifContext context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), data, length, nullptr).code != heif_error_Ok)
        return false;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return false;
    const HeifHandle handle(primary);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* decoded = nullptr;
    // Photos of 10 or 12 bits a sample come as 8, as the host takes them.
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (!options) return false;
    options->convert_hdr_to_8bit = 1;
    const heif_error failure =
        heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    heif_decoding_options_free(options);
    if (failure.code != heif_error_Ok) return false;
    const std::unique_ptr<heif_image, HeifImageRelease> image(decoded);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width < 1 || height < 1 || stride < width * (alpha ? 4 : 3) ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return false;
    reduceByBlocks(pixels, width, height, alpha ? 4 : 3, static_cast<size_t>(stride),
                   blockFactor(width, height, wanted), picture);
    return true;
}

}  // namespace velloquin_gdkpixbuf
