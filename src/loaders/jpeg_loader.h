#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace vrel {

class ImageLoaderJPEG : public ImageLoader {
public:
    void decode(Image& image) override;
    ImageInfo readInfo() override;

    // Pictures beyond this many pixels are refused before anything is
    // allocated: a few header bytes may claim 65500x65500, and the library
    // fills whatever the data leaves out, touching every byte.
    static constexpr int64_t maxPixels = int64_t{1} << 28;
};

}  // namespace vrel
