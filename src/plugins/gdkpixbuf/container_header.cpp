/*
 * Reads size, bit depth and colour of a HEIF or AVIF picture from its container, without decoding
 * pixels. Each format has its own reader on top of its own library, but both check the sides with
 * the same test and end in the same structure. An embedded ICC profile takes precedence; otherwise
 * the code points go through colourFromCodePoints. The output structure is written only after the
 * last check that can fail, so a false return leaves it as it was.
 */
#include "container_header.h"

#include <avif/avif.h>
#include <libheif/heif.h>

#include <memory>
#include <vector>

#include "image/colour_space.h"

namespace velloquin_gdkpixbuf {

namespace {

struct AvifDecoderDestroy {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

FileColour heifColour(const heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Either kind of ICC profile settles the matter: the nclx code points are not consulted
    // afterwards, even if the profile turns out to be unusable.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        // An empty profile, or one larger than the host reads, is ignored.
        const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
        // Starts out flagged as unusable, so the early return below already carries the right
        // answer.
        FileColour colour{{}, true};
        if (iccSize == 0 || iccSize > vrel::maxProfileBytes) return colour;
        colour.profile.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle, colour.profile.data()).code != heif_error_Ok)
            colour.profile.clear();
        // Empty here means that the library could not deliver the bytes; otherwise the flag set
        // above is cleared.
        colour.unusable = colour.profile.empty();
        return colour;
    }
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    // Code points it does not know are an error, yet libheif still hands over
    // the profile it made.
    const HeifNclx owned(nclx);
    // No code points is not a fault of the picture: the result has no profile and is not flagged.
    if (error.code != heif_error_Ok || !nclx) return {};
    // clang-format off
    const float xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,   nclx->color_primary_green_x,
                         nclx->color_primary_green_y, nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                         nclx->color_primary_white_x, nclx->color_primary_white_y};
    // clang-format on
    FileColour colour = colourFromCodePoints(static_cast<uint16_t>(nclx->color_primaries), xy,
                                             static_cast<uint16_t>(nclx->transfer_characteristics));
    return colour;
}

FileColour avifColour(const avifImage* image) {
    // Checked before the copy, so an oversized profile is never duplicated in memory.
    if (image->icc.size > vrel::maxProfileBytes) return FileColour{{}, true};
    if (image->icc.size > 0)
        return FileColour{std::vector<uint8_t>(image->icc.data, image->icc.data + image->icc.size), false};
    // The image holds only the code for its primaries, so libavif's table supplies the x, y pairs
    // that heifColour gets from the nclx profile itself.
    float xy[8];
    avifColorPrimariesGetValues(image->colorPrimaries, xy);
    return colourFromCodePoints(static_cast<uint16_t>(image->colorPrimaries), xy,
                                static_cast<uint16_t>(image->transferCharacteristics));
}

// Takes 64-bit values so that HEIF's int and AVIF's unsigned 32-bit sides both arrive unchanged: a
// width of 3000000000 is seen as too large instead of wrapping to a negative number. The narrowing
// casts in readAvifHeader rely on this.
bool sidesAreSane(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX;
}

}  // namespace

bool openHeifPrimary(const uint8_t* data, size_t length, HeifContext& context, HeifHandle& handle) {
    context.reset(heif_context_alloc());
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), data, length, nullptr).code != heif_error_Ok)
        return false;
    // Goes into the owning handle only after success, so a failure leaves the caller's handle
    // alone.
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return false;
    handle.reset(primary);
    return true;
}

bool readHeifHeader(const uint8_t* data, size_t length, ContainerPicture& picture) {
    // Declaration order matters: destruction runs backwards, releasing the handle, then the
    // context, and only then this use of the library.
    HeifUse use;
    if (!use.ready()) return false;
    HeifContext context;
    HeifHandle handle;
    if (!openHeifPrimary(data, length, context, handle)) return false;
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (!sidesAreSane(width, height)) return false;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const int channels = heif_image_handle_has_alpha_channel(handle.get()) ? 4 : 3;
    picture.width = width;
    picture.height = height;
    // Bits per pixel, so 10-bit luma with alpha gives 10 * 4 = 40. A luma depth outside 1 to 16,
    // such as the negative value for unknown, is stored as 0.
    picture.depth = static_cast<int16_t>(bits > 0 && bits <= 16 ? bits * channels : 0);
    picture.colour = heifColour(handle.get());
    return true;
}

bool readAvifHeader(const uint8_t* data, size_t length, ContainerPicture& picture) {
    std::unique_ptr<avifDecoder, AvifDecoderDestroy> decoder(avifDecoderCreate());
    if (!decoder) return false;
    // Neither kind of metadata is used here, so the parser is told to skip both.
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // The decoder reads straight from the caller's bytes, which must stay valid until it is
    // destroyed. Parsing stops short of decoding any frame.
    if (avifDecoderSetIOMemory(decoder.get(), data, length) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return false;
    // Owned by the decoder; the colour read from it below is copied, so the result outlives both.
    const avifImage* image = decoder->image;
    if (!sidesAreSane(image->width, image->height)) return false;
    // A picture without chroma planes counts one channel: 8 bits with alpha gives 8 * (1 + 1) =
    // 16, while 10-bit colour without alpha gives 30.
    const int colours = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
    picture.width = static_cast<int32_t>(image->width);
    picture.height = static_cast<int32_t>(image->height);
    picture.depth = static_cast<int16_t>(image->depth * (colours + (decoder->alphaPresent ? 1 : 0)));
    picture.colour = avifColour(image);
    return true;
}

}  // namespace velloquin_gdkpixbuf
