#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace vrel {

// Decodes colour JPEGs to 24 bits, turned the way their EXIF orientation
// says; readInfo reports the size so turned. With a sufficientSize set, a
// picture is decoded at 1/2, 1/4 or 1/8 of its size where that keeps
// enough pixels, and the image then carries its whole size.
class ImageLoaderJPEG : public ImageLoader {
public:
    void decode(Image& image) override;
    ImageInfo readInfo() override;

    // Decoded pictures beyond this many pixels are refused before anything
    // is allocated: a few header bytes may claim 65500x65500, and the
    // library fills whatever the data leaves out, touching every byte. The
    // bound applies to the picture as decoded, after any reduction.
    static constexpr int64_t maxPixels = int64_t{1} << 28;
};

}  // namespace vrel
