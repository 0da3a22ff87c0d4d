/*
 * Copies and blends pixel rectangles between images held as 8-bit indexed, 24-bit or 32-bit rows,
 * and flattens whole images to 24 bits. Both rectangle operations pass their coordinates through
 * one clipping routine first, so the row loops start from offsets that lie inside both images. The
 * whole-image operations create the destination themselves, then fill it by blending over a plain
 * background or by taking the stored colours, and carry over the source's descriptive fields.
 * Indexed pixels are resolved through a 256-entry table built once per call, which spares the
 * inner loops a bounds check.
 */
#include "image/alpha.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "image/image.h"
#include "vrel/error.h"

namespace vrel {

namespace {

struct PaletteColor {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 255;
};

// Colour and opacity for every possible index byte. An index at or beyond the
// palette size reads neither the palette nor the opacity table: it is opaque black.
std::array<PaletteColor, 256> paletteColors(const Image& image, bool withAlpha) {
    std::array<PaletteColor, 256> colors{};
    // An index byte reaches at most 255, so a larger biClrUsed is cut to 256. With 16 colours,
    // entries 0 to 15 are filled and index 200 keeps the defaults.
    const uint32_t count = std::min<uint32_t>(image.palette ? image.header->biClrUsed : 0, 256);
    for (uint32_t i = 0; i < count; ++i) {
        const RgbQuad& entry = image.palette[i];
        colors[i] = {entry.rgbBlue, entry.rgbGreen, entry.rgbRed,
                     withAlpha && image.alphaTable ? image.alphaTable[i] : uint8_t{255}};
    }
    return colors;
}

// Weighted mean, rounded down: background 200, colour 100 and alpha 128 give (127 * 200 + 128 *
// 100) / 255 = 149. Alpha 0 returns the background and 255 the colour, both exactly.
uint8_t blend(uint8_t background, uint8_t color, uint32_t alpha) {
    return static_cast<uint8_t>(((255 - alpha) * background + alpha * color) / 255);
}

void requireBitmap(const Image& image) {
    if (!image.bitmap || !image.header) throw ImageError(ImageError::InvalidImage);
}

int32_t saturated(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool clipRect(int32_t& dstX, int32_t& dstY, int32_t& width, int32_t& height, int32_t& srcX, int32_t& srcY,
              const Image& src, const Image& dst) {
    // 64-bit throughout: the moves below may leave the 32-bit range.
    int64_t dx = dstX, dy = dstY, w = width, h = height, sx = srcX, sy = srcY;
    const int64_t srcWidth = src.width(), srcHeight = src.height();
    const int64_t dstWidth = dst.width(), dstHeight = dst.height();
    // Writes the six values back on failure too, so callers must go by the result. Saturation
    // matters only then: a width of -2147483648 negated no longer fits 32 bits.
    const auto store = [&](bool left) {
        dstX = saturated(dx);
        dstY = saturated(dy);
        width = saturated(w);
        height = saturated(h);
        srcX = saturated(sx);
        srcY = saturated(sy);
        return left;
    };

    // A negative width is turned into a positive one from the left edge: dstX 10 with width -4
    // becomes dstX 6 with width 4, and srcX moves along.
    if (w < 0) {
        dx += w;
        sx += w;
        w = -w;
    }
    if (h < 0) {
        dy += h;
        sy += h;
        h = -h;
    }
    if (sx >= srcWidth || sy >= srcHeight || dx >= dstWidth || dy >= dstHeight) return store(false);
    // Trimming one side moves the other by the same amount, so sx - dx stays constant and pixels
    // keep their partners. With sx -3, dx -5, w 20, this step gives 0, -2, 17 and the next gives
    // 2, 0, 15.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    if (w <= 0 || h <= 0) return store(false);
    // The trimming above can push a start beyond its image; the remainder is then negative and the
    // final test reports nothing left.
    w = std::min(w, srcWidth - sx);
    w = std::min(w, dstWidth - dx);
    h = std::min(h, srcHeight - sy);
    h = std::min(h, dstHeight - dy);
    return store(w > 0 && h > 0);
}

void copyRect(Image& dst, const Image& src, int32_t dstX, int32_t dstY, int32_t width, int32_t height, int32_t srcX,
              int32_t srcY) {
    requireBitmap(dst);
    requireBitmap(src);
    // Only the palette sizes are compared. Index bytes are copied as they are, so they take on the
    // colours of dst's palette.
    if (dst.bitCount() != src.bitCount() || (src.bitCount() == 8 && dst.header->biClrUsed != src.header->biClrUsed))
        throw ImageError(ImageError::FormatMismatch);
    if (!clipRect(dstX, dstY, width, height, srcX, srcY, src, dst)) return;

    const size_t pixelBytes = static_cast<size_t>(src.bitCount() / 8);
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    for (int32_t y = 0; y < height; ++y) {
        // memmove: source and destination may be the same image.
        std::memmove(dst.row(dstY + y) + static_cast<size_t>(dstX) * pixelBytes,
                     src.row(srcY + y) + static_cast<size_t>(srcX) * pixelBytes, rowBytes);
    }
}

void blendRect(Image& dst, const Image& src, int32_t dstX, int32_t dstY, int32_t width, int32_t height, int32_t srcX,
               int32_t srcY) {
    // Opaque pixels need no blending; copyRect makes its own checks and refuses a dst that is not
    // 24-bit.
    if (src.bitCount() == 24) {
        copyRect(dst, src, dstX, dstY, width, height, srcX, srcY);
        return;
    }
    requireBitmap(dst);
    requireBitmap(src);
    if (dst.bitCount() != 24) throw ImageError(ImageError::FormatMismatch);
    if (!clipRect(dstX, dstY, width, height, srcX, srcY, src, dst)) return;

    if (src.bitCount() == 32) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = src.row(srcY + y) + static_cast<size_t>(srcX) * 4;
            uint8_t* out = dst.row(dstY + y) + static_cast<size_t>(dstX) * 3;
            for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                // The fourth byte weighs colours that are stored unmultiplied; blend does the
                // multiplication.
                const uint32_t alpha = in[3];
                out[0] = blend(out[0], in[0], alpha);
                out[1] = blend(out[1], in[1], alpha);
                out[2] = blend(out[2], in[2], alpha);
            }
        }
        return;
    }
    const bool withAlpha = src.alphaTable != nullptr;
    const std::array<PaletteColor, 256> colors = paletteColors(src, withAlpha);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src.row(srcY + y) + srcX;
        uint8_t* out = dst.row(dstY + y) + static_cast<size_t>(dstX) * 3;
        for (int32_t x = 0; x < width; ++x, ++in, out += 3) {
            const PaletteColor& color = colors[*in];
            // Without an opacity table every entry has alpha 255, where blending would give the
            // same colour, so it is stored directly.
            if (!withAlpha) {
                out[0] = color.blue;
                out[1] = color.green;
                out[2] = color.red;
                continue;
            }
            out[0] = blend(out[0], color.blue, color.alpha);
            out[1] = blend(out[1], color.green, color.alpha);
            out[2] = blend(out[2], color.red, color.alpha);
        }
    }
}

// dst is recreated and filled before src's pixels are read, so the two must be different images.
void compositeOver(Image& dst, const Image& src, uint8_t background) {
    dst.createRgb24(src.width(), src.height());
    // blendRect reads what is already in dst, so the background has to be there first.
    std::memset(dst.bits, background, dst.bitmap->byteCount());
    blendRect(dst, src, 0, 0, src.width(), src.height(), 0, 0);
    dst.lossyCompressionAllowed = src.lossyCompressionAllowed;
    dst.chromaAcross = src.chromaAcross;
    dst.chromaDown = src.chromaDown;
    dst.fullWidth = src.fullWidth;
    dst.fullHeight = src.fullHeight;
    dst.turnedOnPage = src.turnedOnPage;
    // Blending leaves the numbers in src's colour space, so its description must go with them.
    dst.colourSpace = src.colourSpace;
}

// As dst is created first, it has already been replaced when src turns out to have no bitmap or an
// unsupported depth.
void dropAlpha(Image& dst, const Image& src) {
    const int32_t width = src.width();
    const int32_t height = src.height();
    dst.createRgb24(width, height);
    requireBitmap(src);
    dst.lossyCompressionAllowed = src.lossyCompressionAllowed;
    dst.chromaAcross = src.chromaAcross;
    dst.chromaDown = src.chromaDown;
    dst.fullWidth = src.fullWidth;
    dst.fullHeight = src.fullHeight;
    dst.turnedOnPage = src.turnedOnPage;
    dst.colourSpace = src.colourSpace;
    switch (src.bitCount()) {
    case 8: {
        // Passing false leaves the opacity table unread, so transparent entries come out in their
        // full stored colour.
        const std::array<PaletteColor, 256> colors = paletteColors(src, false);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = src.row(y);
            uint8_t* out = dst.row(y);
            for (int32_t x = 0; x < width; ++x, ++in, out += 3) {
                const PaletteColor& color = colors[*in];
                out[0] = color.blue;
                out[1] = color.green;
                out[2] = color.red;
            }
        }
        break;
    }
    case 24: copyRect(dst, src, 0, 0, width, height, 0, 0); break;
    case 32:
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = src.row(y);
            uint8_t* out = dst.row(y);
            for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
        break;
    default: throw ImageError(ImageError::FormatMismatch);
    }
}

}  // namespace vrel
