#pragma once

#include <cstdint>

namespace vrel {

class Image;

// Every operation writes a fresh or given destination and leaves the source
// unchanged; failures are ImageError.

// dst becomes a 24-bit image of src's size: src blended onto a plain
// background of the byte `background` (255 white, 0 black).
void compositeOver(Image& dst, const Image& src, uint8_t background);
// dst becomes a 24-bit image of src's stored colours; opacity is discarded.
void dropAlpha(Image& dst, const Image& src);
// Blends a rectangle of src onto a 24-bit dst; a 24-bit src is copied instead.
void blendRect(Image& dst, const Image& src, int32_t dstX, int32_t dstY, int32_t width, int32_t height, int32_t srcX,
               int32_t srcY);
// Copies a rectangle between two images of the same format; palettes stay.
void copyRect(Image& dst, const Image& src, int32_t dstX, int32_t dstY, int32_t width, int32_t height, int32_t srcX,
              int32_t srcY);
// Clips a rectangle to both images, adjusting the six values in place; false
// when nothing is left. A negative width or height extends left or up.
bool clipRect(int32_t& dstX, int32_t& dstY, int32_t& width, int32_t& height, int32_t& srcX, int32_t& srcY,
              const Image& src, const Image& dst);

}  // namespace vrel
