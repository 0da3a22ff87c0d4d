#pragma once

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "coded_colour.h"

namespace velloquin_gdkpixbuf {

// libheif counts its users; each reading is one.
class HeifUse {
public:
    HeifUse() : ready_(heif_init(nullptr).code == heif_error_Ok) {}
    ~HeifUse() {
        if (ready_) heif_deinit();
    }
    HeifUse(const HeifUse&) = delete;
    HeifUse& operator=(const HeifUse&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_;
};

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifNclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImage = std::unique_ptr<heif_image, HeifImageRelease>;
using HeifNclx = std::unique_ptr<heif_color_profile_nclx, HeifNclxFree>;

// Reads a HEIF file's boxes from memory (borrowed: it must outlive the
// context) and finds its primary picture; false when libheif cannot. A
// HeifUse must be held around it and what it gives.
bool openHeifPrimary(const uint8_t* data, size_t length, HeifContext& context, HeifHandle& handle);

// A HEIF or AVIF file's primary picture as its boxes describe it. GdkPixbuf's
// loaders for these formats decode the whole picture before they tell its
// size, so the size is read here first, with the format's own library.
struct ContainerPicture {
    int32_t width = 0;
    int32_t height = 0;
    int16_t depth = 0;  // bits per pixel as stored
    FileColour colour;
};

// Both read the boxes only, decode nothing, and return false when the library
// cannot make sense of them. The colour comes from the file's ICC profile,
// else from its nclx code points.
bool readHeifHeader(const uint8_t* data, size_t length, ContainerPicture& picture);
bool readAvifHeader(const uint8_t* data, size_t length, ContainerPicture& picture);

}  // namespace velloquin_gdkpixbuf
