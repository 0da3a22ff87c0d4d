#include "tiff_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/colour_space.h"
#include "loaders/memory_budget.h"
#include "plugins/profile_fit.h"

namespace velloquin_tiff {

namespace {

// The largest pixel block the module hands out; a header that asks for more
// is refused before anything is allocated.

// How the picture is read.
enum class Route {
    Palette,  // palette indices of 1 to 8 bits, read row by row
    Grey,     // grey levels of 1 to 8 bits, read row by row as a grey palette
    Rgb,      // 8-bit red, green, blue (and alpha), read row by row, plane by plane
    General,  // anything else libtiff can turn into RGBA
};

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t alpha = EXTRASAMPLE_UNSPECIFIED;  // kind of the first extra sample, if it is alpha
    bool separatePlanes = false;
    Route route = Route::General;
    uint16_t outputBits = 24;
    uint64_t outputStride = 0;
};

struct BlockFree {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, BlockFree>;

Block allocateBlock(uint64_t size) {
    return Block(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<uint64_t>(size, 1)))));
}

bool isSmallDepth(uint16_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

enum class LayoutRead { Readable, Unreadable, BeyondBudget };

// Reads the first directory and picks the route: Unreadable when the module
// cannot deliver the picture, BeyondBudget when it could but the picture would
// not fit the memory budget (its size is known all the same).
LayoutRead readLayout(TIFF* tiff, Layout& layout) {
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height)) {
        return LayoutRead::Unreadable;
    }
    if (layout.width == 0 || layout.height == 0 || layout.width > INT32_MAX || layout.height > INT32_MAX) {
        return LayoutRead::Unreadable;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    const bool hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alpha = extraTypes[0];
    }

    layout.separatePlanes = planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    const bool rowByRow = hasPhotometric && !TIFFIsTiled(tiff) && orientation == ORIENTATION_TOPLEFT;
    const uint16_t photometric = layout.photometric;
    if (rowByRow && photometric == PHOTOMETRIC_PALETTE && layout.samplesPerPixel == 1 &&
        isSmallDepth(layout.bitsPerSample)) {
        layout.route = Route::Palette;
    } else if (rowByRow && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
               layout.samplesPerPixel == 1 && isSmallDepth(layout.bitsPerSample)) {
        layout.route = Route::Grey;
    } else if (rowByRow && photometric == PHOTOMETRIC_RGB && layout.bitsPerSample == 8 && layout.samplesPerPixel >= 3) {
        layout.route = Route::Rgb;
    } else {
        char message[1024];
        if (!TIFFRGBAImageOK(tiff, message)) {
            return LayoutRead::Unreadable;
        }
        layout.route = Route::General;
    }

    if (layout.route == Route::Palette || layout.route == Route::Grey) {
        layout.outputBits = 8;
    } else {
        const bool alphaSampleThere = layout.route == Route::General || layout.samplesPerPixel >= 4;
        layout.outputBits = layout.alpha != EXTRASAMPLE_UNSPECIFIED && alphaSampleThere ? 32 : 24;
    }
    layout.outputStride = (uint64_t(layout.outputBits) / 8 * layout.width + 3) & ~uint64_t(3);
    // The picture and, on the general route, a 4-byte RGBA raster of its own
    // are held at once.
    const uint64_t picture = vrel::pictureBytes(layout.width, layout.height, static_cast<int32_t>(layout.outputBits));
    const uint64_t raster = layout.route == Route::General ? vrel::workingBytes(layout.width, layout.height, 4) : 0;
    const bool fits = vrel::withinMemoryBudget(picture) && vrel::withinMemoryBudget(raster) &&
                      vrel::withinMemoryBudget(picture + raster);
    return fits ? LayoutRead::Readable : LayoutRead::BeyondBudget;
}

// Sample x of a row of packed samples, most significant bits first.
uint8_t packedSample(const uint8_t* row, uint32_t x, uint16_t bits) {
    if (bits == 8) {
        return row[x];
    }
    const uint64_t bit = uint64_t(x) * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    return static_cast<uint8_t>((row[bit / 8] >> shift) & ((1u << bits) - 1));
}

// Writers disagree on whether colour map entries are 16-bit or 8-bit; a map
// with no value above 255 is taken as 8-bit.
bool colorMapIs8Bit(const uint16_t* red, const uint16_t* green, const uint16_t* blue, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) {
            return false;
        }
    }
    return true;
}

bool fillPalette(TIFF* tiff, const Layout& layout, SpiRgbQuad* palette, uint32_t count) {
    if (layout.route == Route::Grey) {
        const uint32_t top = count - 1;
        for (uint32_t i = 0; i < count; ++i) {
            auto level = static_cast<uint8_t>((i * 255 + top / 2) / top);
            if (layout.photometric == PHOTOMETRIC_MINISWHITE) {
                level = static_cast<uint8_t>(255 - level);
            }
            palette[i] = SpiRgbQuad{level, level, level, 0};
        }
        return true;
    }
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        return false;
    }
    const unsigned shift = colorMapIs8Bit(red, green, blue, count) ? 0 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        palette[i] = SpiRgbQuad{static_cast<uint8_t>(blue[i] >> shift), static_cast<uint8_t>(green[i] >> shift),
                                static_cast<uint8_t>(red[i] >> shift), 0};
    }
    return true;
}

// Straight alpha from premultiplied components.
uint8_t unpremultiply(uint8_t component, uint8_t alpha) {
    if (alpha == 0) {
        return 0;
    }
    return static_cast<uint8_t>(std::min<unsigned>(255, (component * 255u + alpha / 2u) / alpha));
}

// Palette and grey pictures: one packed sample per pixel, stored as indices.
int32_t readIndexRows(TIFF* tiff, const Layout& layout, uint8_t* pixels) {
    const uint64_t scanlineSize = TIFFScanlineSize64(tiff);
    if (scanlineSize < (uint64_t(layout.width) * layout.bitsPerSample + 7) / 8) {
        return SPI_BROKEN_DATA;
    }
    Block scanline = allocateBlock(scanlineSize);
    if (!scanline) {
        return SPI_NO_MEMORY;
    }
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (TIFFReadScanline(tiff, scanline.get(), y, 0) < 0) {
            return SPI_BROKEN_DATA;
        }
        uint8_t* out = pixels + y * layout.outputStride;
        for (uint32_t x = 0; x < layout.width; ++x) {
            out[x] = packedSample(scanline.get(), x, layout.bitsPerSample);
        }
    }
    return SPI_SUCCESS;
}

// 8-bit red, green, blue (and alpha), samples side by side or in planes of
// their own; a plane is read whole before the next, as its strips demand.
int32_t readColourRows(TIFF* tiff, const Layout& layout, uint8_t* pixels) {
    const uint64_t scanlineSize = TIFFScanlineSize64(tiff);
    const uint32_t samplesInRow = layout.separatePlanes ? 1 : layout.samplesPerPixel;
    if (scanlineSize < uint64_t(layout.width) * samplesInRow) {
        return SPI_BROKEN_DATA;
    }
    Block scanline = allocateBlock(scanlineSize);
    if (!scanline) {
        return SPI_NO_MEMORY;
    }
    const unsigned outputSamples = layout.outputBits / 8;
    // Red, green and blue land in reverse order; alpha stays last.
    const unsigned target[4] = {2, 1, 0, 3};
    const unsigned passes = layout.separatePlanes ? outputSamples : 1;
    for (unsigned plane = 0; plane < passes; ++plane) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            if (TIFFReadScanline(tiff, scanline.get(), y, static_cast<uint16_t>(plane)) < 0) {
                return SPI_BROKEN_DATA;
            }
            const uint8_t* in = scanline.get();
            uint8_t* out = pixels + y * layout.outputStride;
            for (uint32_t x = 0; x < layout.width; ++x, in += samplesInRow, out += outputSamples) {
                if (layout.separatePlanes) {
                    out[target[plane]] = in[0];
                    continue;
                }
                for (unsigned sample = 0; sample < outputSamples; ++sample) {
                    out[target[sample]] = in[sample];
                }
            }
        }
    }
    if (layout.outputBits == 32 && layout.alpha == EXTRASAMPLE_ASSOCALPHA) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            uint8_t* out = pixels + y * layout.outputStride;
            for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
                for (unsigned sample = 0; sample < 3; ++sample) {
                    out[sample] = unpremultiply(out[sample], out[3]);
                }
            }
        }
    }
    return SPI_SUCCESS;
}

int32_t readGeneral(TIFF* tiff, const Layout& layout, uint8_t* pixels) {
    Block raster = allocateBlock(uint64_t(4) * layout.width * layout.height);
    if (!raster) {
        return SPI_NO_MEMORY;
    }
    auto* rgba = reinterpret_cast<uint32_t*>(raster.get());
    if (!TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, rgba, ORIENTATION_TOPLEFT, 1)) {
        return SPI_BROKEN_DATA;
    }
    // libtiff hands out premultiplied components whichever alpha the file has.
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint32_t* in = rgba + uint64_t(y) * layout.width;
        uint8_t* out = pixels + y * layout.outputStride;
        for (uint32_t x = 0; x < layout.width; ++x) {
            const uint32_t pixel = in[x];
            const auto red = static_cast<uint8_t>(TIFFGetR(pixel));
            const auto green = static_cast<uint8_t>(TIFFGetG(pixel));
            const auto blue = static_cast<uint8_t>(TIFFGetB(pixel));
            if (layout.outputBits == 24) {
                out[0] = blue;
                out[1] = green;
                out[2] = red;
                out += 3;
                continue;
            }
            const auto alpha = static_cast<uint8_t>(TIFFGetA(pixel));
            out[0] = unpremultiply(blue, alpha);
            out[1] = unpremultiply(green, alpha);
            out[2] = unpremultiply(red, alpha);
            out[3] = alpha;
            out += 4;
        }
    }
    return SPI_SUCCESS;
}

// The ICC profile the file embeds, where it describes the pixels as they
// are delivered: RGB pictures (read from YCbCr and palettes too) under an
// RGB profile. CMYK pixels reach the host already turned into RGB by
// libtiff's own rule, so their profile no longer applies; a grey picture's,
// a Lab or LogLuv picture's, and one that does not fit, is ignored.
struct EmbeddedProfile {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    bool ignored = false;
};

StoredColours storedColours(uint16_t photometric) {
    switch (photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_PALETTE: return StoredColours::Rgb;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: return StoredColours::Grey;
    case PHOTOMETRIC_SEPARATED: return StoredColours::Cmyk;
    default: return StoredColours::Other;
    }
}

EmbeddedProfile embeddedProfile(TIFF* tiff, const Layout& layout, const PageProfile* fallback = nullptr) {
    uint32_t size = 0;
    void* bytes = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &bytes)) {
        if (fallback && fallback->ignored) return {nullptr, 0, true};
        if (fallback && !fallback->bytes.empty())
            return {fallback->bytes.data(), static_cast<uint32_t>(fallback->bytes.size())};
        return {};
    }
    const auto* profile = static_cast<const uint8_t*>(bytes);
    if (!profileFits(profile, size, storedColours(layout.photometric))) return {nullptr, 0, true};
    return {profile, size};
}

// The classic header when the picture's colours are not described, the V5
// header when they are or when its profile was ignored.
size_t headerSizeFor(const EmbeddedProfile& profile) {
    return profile.size != 0 || profile.ignored ? sizeof(SpiBitmapV5Header) : sizeof(SpiBitmapInfoHeader);
}

// The header block, with the palette and then the profile after the header.
Block headerBlockFor(const Layout& layout, uint32_t colorCount, const EmbeddedProfile& profile) {
    const size_t headerSize = headerSizeFor(profile);
    const uint64_t paletteBytes = uint64_t(sizeof(SpiRgbQuad)) * colorCount;
    Block header = allocateBlock(headerSize + paletteBytes + profile.size);
    if (!header) {
        return header;
    }
    SpiBitmapV5Header bitmapHeader{};
    bitmapHeader.bV5Size = static_cast<uint32_t>(headerSize);
    bitmapHeader.bV5Width = static_cast<int32_t>(layout.width);
    bitmapHeader.bV5Height = -static_cast<int32_t>(layout.height);
    bitmapHeader.bV5Planes = 1;
    bitmapHeader.bV5BitCount = layout.outputBits;
    bitmapHeader.bV5SizeImage = static_cast<uint32_t>(layout.outputStride * layout.height);
    bitmapHeader.bV5ClrUsed = colorCount;
    // The host never opens a linked profile: it prints the picture as stored
    // and says that its profile was ignored.
    if (profile.ignored) bitmapHeader.bV5CSType = SPI_PROFILE_LINKED;
    if (profile.size != 0) {
        bitmapHeader.bV5CSType = SPI_PROFILE_EMBEDDED;
        bitmapHeader.bV5ProfileData = static_cast<uint32_t>(headerSize + paletteBytes);
        bitmapHeader.bV5ProfileSize = profile.size;
        std::memcpy(header.get() + headerSize + paletteBytes, profile.bytes, profile.size);
    }
    std::memcpy(header.get(), &bitmapHeader, headerSize);
    return header;
}

}  // namespace

int32_t describePicture(TIFF* tiff, SpiPictureInfo& info) {
    Layout layout;
    // A picture too large to decode still has the size its header declares.
    if (readLayout(tiff, layout) == LayoutRead::Unreadable) {
        return SPI_UNKNOWN_FORMAT;
    }
    info = SpiPictureInfo{};
    info.width = static_cast<int32_t>(layout.width);
    info.height = static_cast<int32_t>(layout.height);
    info.colorDepth =
        static_cast<int16_t>(std::min(uint32_t(layout.bitsPerSample) * layout.samplesPerPixel, uint32_t(INT16_MAX)));
    return SPI_SUCCESS;
}

int32_t decodePicture(TIFF* tiff, void** headerBlock, void** pixelBlock, const PageProfile* fallbackProfile) {
    Layout layout;
    switch (readLayout(tiff, layout)) {
    case LayoutRead::Unreadable: return SPI_UNKNOWN_FORMAT;
    case LayoutRead::BeyondBudget: return SPI_NO_MEMORY;
    case LayoutRead::Readable: break;
    }
    const uint32_t colorCount = layout.outputBits == 8 ? 1u << layout.bitsPerSample : 0;
    const EmbeddedProfile profile = embeddedProfile(tiff, layout, fallbackProfile);
    Block header = headerBlockFor(layout, colorCount, profile);
    Block pixels = allocateBlock(layout.outputStride * layout.height);
    if (!header || !pixels) {
        return SPI_NO_MEMORY;
    }
    if (colorCount > 0) {
        auto* palette = reinterpret_cast<SpiRgbQuad*>(header.get() + headerSizeFor(profile));
        if (!fillPalette(tiff, layout, palette, colorCount)) {
            return SPI_BROKEN_DATA;
        }
    }
    // Padding bytes at the row ends are defined, not left from the allocator.
    std::memset(pixels.get(), 0, layout.outputStride * layout.height);
    const int32_t result = layout.route == Route::General ? readGeneral(tiff, layout, pixels.get())
                           : layout.route == Route::Rgb   ? readColourRows(tiff, layout, pixels.get())
                                                          : readIndexRows(tiff, layout, pixels.get());
    if (result != SPI_SUCCESS) {
        return result;
    }
    *headerBlock = header.release();
    *pixelBlock = pixels.release();
    return SPI_SUCCESS;
}

}  // namespace velloquin_tiff

namespace velloquin_tiff {

namespace {

// Pages beyond this many are not looked at for a reduced one.
constexpr int maxPages = 64;

struct PageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

bool readPageSize(TIFF* tiff, PageSize& size) {
    return TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.width) &&
           TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.height) && size.width > 0 && size.height > 0;
}

bool isReducedPage(TIFF* tiff) {
    uint32_t kind = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind) && (kind & FILETYPE_REDUCEDIMAGE) != 0;
}

// A page that shows the whole first picture at `page`'s size: its
// proportions, up to a pixel of rounding either way.
bool sameProportions(PageSize page, PageSize full) {
    const uint64_t across = uint64_t(page.width) * full.height;
    const uint64_t down = uint64_t(page.height) * full.width;
    const uint64_t difference = across > down ? across - down : down - across;
    return difference <= std::max<uint64_t>(full.width, full.height);
}

// Where a page is found again: its number in the chain, or its offset as a
// SubIFD of the first picture.
struct PagePlace {
    int number = -1;
    uint64_t offset = 0;
};

}  // namespace

int32_t decodePictureSized(TIFF* tiff, int32_t width, int32_t height, void** headerBlock, void** pixelBlock) {
    PageSize full;
    if (!readPageSize(tiff, full)) return SPI_UNKNOWN_FORMAT;
    Layout fullLayout;
    PageProfile fullProfile;
    if (readLayout(tiff, fullLayout) != LayoutRead::Unreadable) {
        const EmbeddedProfile profile = embeddedProfile(tiff, fullLayout);
        fullProfile.bytes.assign(profile.bytes, profile.bytes + profile.size);
        fullProfile.ignored = profile.ignored;
    }
    std::vector<uint64_t> subPages;
    uint16_t subCount = 0;
    uint64_t* subOffsets = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets) && subOffsets)
        subPages.assign(subOffsets, subOffsets + std::min<uint16_t>(subCount, maxPages));

    PagePlace best;
    PageSize bestSize = full;
    const auto consider = [&](PagePlace place) {
        PageSize size;
        if (!isReducedPage(tiff) || !readPageSize(tiff, size)) return;
        if (int64_t{size.width} < width || int64_t{size.height} < height || !sameProportions(size, full)) return;
        if (uint64_t(size.width) * size.height >= uint64_t(bestSize.width) * bestSize.height) return;
        Layout layout;
        if (readLayout(tiff, layout) != LayoutRead::Readable) return;
        best = place;
        bestSize = size;
    };
    for (int number = 1; number < maxPages && TIFFSetDirectory(tiff, static_cast<tdir_t>(number)); ++number)
        consider(PagePlace{number, 0});
    for (uint64_t offset : subPages)
        if (TIFFSetSubDirectory(tiff, offset)) consider(PagePlace{-1, offset});

    const bool found = best.number > 0 || best.offset != 0;
    const bool there = found ? (best.number > 0 ? TIFFSetDirectory(tiff, static_cast<tdir_t>(best.number))
                                                : TIFFSetSubDirectory(tiff, best.offset))
                             : TIFFSetDirectory(tiff, 0);
    if (!there) return SPI_BROKEN_DATA;
    // A reduced page of the same pixels is described by the first page's profile.
    Layout layout;
    const bool sameKind =
        found && readLayout(tiff, layout) != LayoutRead::Unreadable && layout.photometric == fullLayout.photometric;
    return decodePicture(tiff, headerBlock, pixelBlock, sameKind ? &fullProfile : nullptr);
}

}  // namespace velloquin_tiff
