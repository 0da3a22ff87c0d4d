#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "loaders/image_loader.h"

namespace vrel {

// Decodes the first frame of a GIF87a/GIF89a file onto a canvas the size of
// the logical screen, with the program's own LZW decoder.
class ImageLoaderGIF : public ImageLoader {
public:
    void decode(Image& image) override;
    ImageInfo readInfo() override;

    // True when the sub-block length byte read last was 0.
    bool sawEmptyBlock = false;
    // Palette index made transparent by a graphic control extension, or -1.
    int32_t transparentIndex = -1;
    // The colour space of the first ICC profile extension before the frame,
    // handed on to the picture.
    ColourSpace colourSpace;

    // Canvases beyond this many pixels are refused before anything is
    // allocated: a 10-byte header could otherwise demand 4 GiB.
    static constexpr int64_t maxCanvasPixels = int64_t{1} << 28;

private:
    class FrameData;

    uint8_t readByte();
    std::vector<RgbQuad> readColorTable(uint32_t count);
    uint32_t readSubBlock(uint8_t* buffer);
    void skipExtension();
    void readProfile();
    void decodeRaster(Image& image, int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced);
};

}  // namespace vrel
