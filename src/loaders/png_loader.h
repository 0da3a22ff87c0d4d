/*
 * Decodes 8-bit RGB, RGBA and palette PNGs through libpng.
 */
#pragma once

#include "loaders/image_loader.h"

namespace vrel {

class ImageLoaderPNG : public ImageLoader {
public:
    void decode(Image& image) override;
    // Stops before the pixel data.
    ImageInfo readInfo() override;
};

}  // namespace vrel
