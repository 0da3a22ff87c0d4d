/*
 * Decodes the primary picture of a HEIF file held in memory and shrinks it by a whole block factor
 * into a ReducedPicture. A picture without alpha that shrinks by 2 or more is first decoded to
 * YCbCr planes, which are averaged block by block and converted to RGB once per block. When that
 * path refuses the planes, or was not open to the picture, libheif decodes to interleaved RGB or
 * RGBA and reduceByBlocks does the reduction. The planar path makes its checks before it touches
 * the result, so falling back starts from an unchanged ReducedPicture.
 */
#include "heif_picture.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "container_header.h"
#include "reader_reply.h"

namespace velloquin_gdkpixbuf {

namespace {

// How libheif turns the picture's YCbCr into RGB: its matrix and range, as
// the picture's colour box gives them (BT.601 and full range without one).
struct YcbcrToRgb {
    // These factors apply to chroma already centred on zero and stretched to full range. With the
    // default weights they come to about 1.402, -0.344, -0.714 and 1.772, in the order declared.
    float redFromCr = 0;
    float greenFromCb = 0;
    float greenFromCr = 0;
    float blueFromCb = 0;
    bool fullRange = true;
};

// Only the matrices whose conversion is known here; any other picture is
// converted by libheif itself.
std::optional<YcbcrToRgb> conversionOf(const heif_image* image) {
    double kr = 0.299;
    double kb = 0.114;
    bool fullRange = true;
    heif_color_profile_nclx* given = nullptr;
    const heif_error error = heif_image_get_nclx_color_profile(image, &given);
    const HeifNclx nclx(given);
    if (error.code == heif_error_Ok && nclx) {
        fullRange = nclx->full_range_flag != 0;
        switch (nclx->matrix_coefficients) {
        case heif_matrix_coefficients_ITU_R_BT_709_5:
            kr = 0.2126;
            kb = 0.0722;
            break;
        // These keep the BT.601 weights set at the top, so an unspecified matrix is treated like a
        // picture without a colour box.
        case heif_matrix_coefficients_unspecified:
        case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
        case heif_matrix_coefficients_ITU_R_BT_601_6: break;
        case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
            kr = 0.2627;
            kb = 0.0593;
            break;
        // No value makes reduceYcbcr420 refuse the picture, which sends decodeHeifReduced to the
        // RGB decoding.
        default: return std::nullopt;
        }
    }
    // The three weights add up to 1, so green takes the rest: 1 - 0.299 - 0.114 = 0.587.
    const double kg = 1 - kr - kb;
    YcbcrToRgb conversion;
    conversion.redFromCr = static_cast<float>(2 * (1 - kr));
    conversion.greenFromCb = static_cast<float>(-2 * kb * (1 - kb) / kg);
    conversion.greenFromCr = static_cast<float>(-2 * kr * (1 - kr) / kg);
    conversion.blueFromCb = static_cast<float>(2 * (1 - kb));
    conversion.fullRange = fullRange;
    return conversion;
}

// Clamped before the cast, which would otherwise wrap: 260 would become 4 instead of 255. Both
// limits are long because lround returns long and clamp takes a single type.
uint8_t toByte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// An 8-bit 4:2:0 picture reduced by `factor` from its planes, the mean of
// each block converted to RGB: the conversion is linear, so this is the mean
// of the converted pixels but where they clip. The planes are a third of
// the RGB picture that libheif would make of them.
bool reduceYcbcr420(const heif_image* image, int factor, ReducedPicture& picture) {
    if (heif_image_get_colorspace(image) != heif_colorspace_YCbCr ||
        heif_image_get_chroma_format(image) != heif_chroma_420)
        return false;
    // The loops below read one byte per sample, so each plane must be 8 bits deep.
    for (const heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr})
        if (heif_image_get_bits_per_pixel_range(image, channel) != 8) return false;
    const std::optional<YcbcrToRgb> conversion = conversionOf(image);
    if (!conversion) return false;
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    const int chromaWidth = heif_image_get_width(image, heif_channel_Cb);
    const int chromaHeight = heif_image_get_height(image, heif_channel_Cb);
    int lumaStride = 0;
    int blueStride = 0;
    int redStride = 0;
    const uint8_t* luma = heif_image_get_plane_readonly(image, heif_channel_Y, &lumaStride);
    const uint8_t* blue = heif_image_get_plane_readonly(image, heif_channel_Cb, &blueStride);
    const uint8_t* red = heif_image_get_plane_readonly(image, heif_channel_Cr, &redStride);
    // Chroma sides are rounded up, as an odd last pixel still needs a sample: at width 5, column 4
    // reads chroma column 2, so 3 columns must exist. The strides must cover a row, or the loops
    // would read into the next one.
    if (!luma || !blue || !red || width < 1 || height < 1 || chromaWidth < (width + 1) / 2 ||
        chromaHeight < (height + 1) / 2 || heif_image_get_width(image, heif_channel_Cr) != chromaWidth ||
        heif_image_get_height(image, heif_channel_Cr) != chromaHeight || lumaStride < width ||
        blueStride < chromaWidth || redStride < chromaWidth)
        return false;

    // Rounded up so that the edge pixels keep a block of their own: width 10 at factor 4 gives 3
    // columns, the last averaged from 2 pixels.
    picture.width = (width + factor - 1) / factor;
    picture.height = (height + factor - 1) / factor;
    picture.channels = 3;
    const uint64_t outStride = replyStride(picture.width, 24);
    picture.pixels.assign(static_cast<size_t>(outStride * static_cast<uint64_t>(picture.height)), 0);
    // One row of blocks is gathered at a time: three sums per output column, and a pixel count
    // because blocks at the right and bottom edges can be smaller.
    std::vector<uint64_t> sums(static_cast<size_t>(picture.width) * 3);
    std::vector<uint32_t> counts(static_cast<size_t>(picture.width));
    // Limited range puts luma in 16 to 235 and chroma in a span of 224 around 128. Luma 235 thus
    // becomes (235 - 16) * 255 / 219 = 255.
    const float lumaScale = conversion->fullRange ? 1.0f : 255.0f / 219.0f;
    const float chromaScale = conversion->fullRange ? 1.0f : 255.0f / 224.0f;
    const float lumaOffset = conversion->fullRange ? 0.0f : 16.0f;
    for (int outY = 0; outY < picture.height; ++outY) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        const int lastY = std::min(height, (outY + 1) * factor);
        for (int y = outY * factor; y < lastY; ++y) {
            // Each pixel takes the chroma sample it lies on, as libheif's
            // own conversion does.
            const uint8_t* lumaRow = luma + static_cast<size_t>(y) * static_cast<size_t>(lumaStride);
            const uint8_t* blueRow = blue + static_cast<size_t>(y / 2) * static_cast<size_t>(blueStride);
            const uint8_t* redRow = red + static_cast<size_t>(y / 2) * static_cast<size_t>(redStride);
            uint64_t* sum = sums.data();
            uint32_t* count = counts.data();
            for (int x = 0; x < width; x += factor, sum += 3, ++count) {
                const int end = std::min(width, x + factor);
                for (int column = x; column < end; ++column) {
                    sum[0] += lumaRow[column];
                    // A chroma sample is added once for each pixel it covers, so one count serves
                    // all three sums. At factor 3 the first block takes chroma columns 0, 0 and 1.
                    sum[1] += blueRow[column / 2];
                    sum[2] += redRow[column / 2];
                }
                *count += static_cast<uint32_t>(end - x);
            }
        }
        uint8_t* out = picture.pixels.data() + static_cast<size_t>(outY) * outStride;
        for (int x = 0; x < picture.width; ++x, out += 3) {
            const uint64_t* sum = &sums[static_cast<size_t>(x) * 3];
            // Never zero: each output column and row starts inside the picture, so its block holds
            // at least one pixel.
            const auto count = static_cast<float>(counts[static_cast<size_t>(x)]);
            const float y = (static_cast<float>(sum[0]) / count - lumaOffset) * lumaScale;
            const float cb = (static_cast<float>(sum[1]) / count - 128.0f) * chromaScale;
            const float cr = (static_cast<float>(sum[2]) / count - 128.0f) * chromaScale;
            // Bytes go out as blue, green, red. In full range BT.601, means of 100, 128 and 178
            // give a cr of 50, hence blue 100, green 64 and red 170.
            out[0] = toByte(y + conversion->blueFromCb * cb);
            out[1] = toByte(y + conversion->greenFromCb * cb + conversion->greenFromCr * cr);
            out[2] = toByte(y + conversion->redFromCr * cr);
        }
    }
    return true;
}

// Gives null when the options cannot be allocated or the decoding fails, so callers only test the
// pointer.
HeifImage decode(heif_image_handle* handle, heif_colorspace colourspace, heif_chroma chroma) {
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (!options) return nullptr;
    // Photos of 10 or 12 bits a sample come as 8, as the host takes them.
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error failure = heif_decode_image(handle, &decoded, colourspace, chroma, options);
    heif_decoding_options_free(options);
    HeifImage image(decoded);
    // The move must be written out, since a conditional expression is not moved from implicitly as
    // a plain returned local is.
    return failure.code == heif_error_Ok ? std::move(image) : nullptr;
}

}  // namespace

// Read straight from libheif's own picture: GdkPixbuf's loader would copy
// the whole picture once more before it could be reduced.
bool decodeHeifReduced(const uint8_t* data, size_t length, Size wanted, ReducedPicture& picture) {
    // Declared first so that it is destroyed last, after the context, the handle and the pictures
    // below.
    const HeifUse library;
    if (!library.ready()) return false;
    HeifContext context;
    HeifHandle handle;
    if (!openHeifPrimary(data, length, context, handle)) return false;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int factor =
        blockFactor(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), wanted);
    // A photo as its decoder delivers it, when it can be reduced from that.
    if (!alpha && factor >= 2) {
        const HeifImage native = decode(handle.get(), heif_colorspace_YCbCr, heif_chroma_420);
        if (!native) return false;
        // On refusal the planes are released at the end of this block, before the RGB picture is
        // decoded, so the two are not held together.
        if (reduceYcbcr420(native.get(), factor, picture)) return true;
    }
    const HeifImage image =
        decode(handle.get(), heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    if (!image) return false;
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A row needs 3 bytes a pixel, or 4 with alpha; a shorter stride or deeper samples would be
    // misread by the reduction.
    if (!pixels || width < 1 || height < 1 || stride < width * (alpha ? 4 : 3) ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return false;
    // The factor is worked out again from the decoded picture's own size, and may be 1 here: the
    // caller takes its pixels from `picture` whenever this succeeds.
    reduceByBlocks(pixels, width, height, alpha ? 4 : 3, static_cast<size_t>(stride),
                   blockFactor(width, height, wanted), picture);
    return true;
}

}  // namespace velloquin_gdkpixbuf
