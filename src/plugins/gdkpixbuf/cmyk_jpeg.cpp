#include "cmyk_jpeg.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <lcms2.h>

#include <memory>

namespace velloquin_gdkpixbuf {

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void failed(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

void quiet(j_common_ptr, int) {}

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// The transform from the inks, as stored, to sRGB; Adobe's writers store
// inks inverted (0 is full ink) and mark the file so.
std::unique_ptr<void, TransformDelete> inksToSrgb(const std::vector<uint8_t>& bytes, bool inverted) {
    std::unique_ptr<void, ProfileClose> cmyk(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!cmyk || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) return nullptr;
    std::unique_ptr<void, ProfileClose> srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    const cmsUInt32Number intent = cmsIsIntentSupported(cmyk.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
                                       ? INTENT_PERCEPTUAL
                                       : INTENT_RELATIVE_COLORIMETRIC;
    return std::unique_ptr<void, TransformDelete>(
        cmsCreateTransform(cmyk.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(), TYPE_RGB_8, intent,
                           cmsFLAGS_BLACKPOINTCOMPENSATION));
}

// Decodes into `picture`, made once the size is known; false on any failure.
// Kept apart from the caller so that nothing with a destructor lives across
// the jump back from libjpeg's error handler.
bool decodeInks(jpeg_decompress_struct& info, Failure& failure, const uint8_t* data, size_t length,
                const std::vector<uint8_t>& profile, Pixbuf& picture, std::vector<uint8_t>& inks,
                std::unique_ptr<void, TransformDelete>& transform) {
    if (setjmp(failure.jump)) return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK) return false;
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    transform = inksToSrgb(profile, info.saw_Adobe_marker);
    if (!transform) return false;
    picture.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(info.output_width),
                                 static_cast<int>(info.output_height)));
    if (!picture) return false;
    inks.resize(static_cast<size_t>(info.output_width) * 4);
    guchar* rows = gdk_pixbuf_get_pixels(picture.get());
    const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(picture.get()));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = inks.data();
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
        cmsDoTransform(transform.get(), inks.data(), rows + y * stride, info.output_width);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool isCmykProfile(const std::vector<uint8_t>& profile) {
    // The data colour space of an ICC header, at byte 16.
    return profile.size() >= 20 && profile[16] == 'C' && profile[17] == 'M' && profile[18] == 'Y' && profile[19] == 'K';
}

Pixbuf cmykJpegInSrgb(const uint8_t* data, size_t length, const std::vector<uint8_t>& profile) {
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.emit_message = quiet;
    jpeg_create_decompress(&info);
    Pixbuf picture;
    std::vector<uint8_t> inks;
    std::unique_ptr<void, TransformDelete> transform;
    const bool done = decodeInks(info, failure, data, length, profile, picture, inks, transform);
    jpeg_destroy_decompress(&info);
    if (!done) picture.reset();
    return picture;
}

}  // namespace velloquin_gdkpixbuf
