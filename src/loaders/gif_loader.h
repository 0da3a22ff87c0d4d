#pragma once

#include <cstdint>

#include "loaders/image_loader.h"

namespace vrel {

class ImageLoaderGIF : public ImageLoader {
public:
    void decode(Image& image) override;
    ImageInfo readInfo() override;

    bool sawEmptyBlock = false;
    int32_t transparentIndex = -1;
};

}  // namespace vrel
