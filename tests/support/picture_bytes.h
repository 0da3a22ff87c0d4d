#pragma once

// Pictures made in the test: JPEG and PNG files written by libjpeg and
// libpng from a pixel function, and the EXIF segment of a photo's
// orientation. Tests that include this link JPEG::JPEG and PNG::PNG (which
// brings zlib).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
    uint8_t red, green, blue, alpha;
};

struct JpegOptions {
    bool restartMarkers = false;  // after every MCU row
    bool progressive = false;
    int quality = 75;
};

// A JPEG of width x height in `space` with `components` samples a pixel,
// each row filled by fillRow(y, samples); `profile`, when given, in APP2.
template <class FillRow>
Bytes encodedJpeg(int width, int height, int components, J_COLOR_SPACE space, JpegOptions options,
                  const std::vector<uint8_t>& profile, FillRow fillRow) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    jpeg_mem_dest(&compress, &output, &outputSize);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = components;
    compress.in_color_space = space;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, options.quality, TRUE);
    if (options.restartMarkers) compress.restart_in_rows = 1;
    if (options.progressive) jpeg_simple_progression(&compress);
    jpeg_start_compress(&compress, TRUE);
    if (!profile.empty()) jpeg_write_icc_profile(&compress, profile.data(), static_cast<unsigned>(profile.size()));
    std::vector<JSAMPLE> line(static_cast<size_t>(width) * components);
    while (compress.next_scanline < compress.image_height) {
        fillRow(static_cast<int>(compress.next_scanline), line.data());
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    Bytes file(output, output + outputSize);
    std::free(output);
    return file;
}

// A colour JPEG of width x height with pixel(x, y) as its pixels.
template <class Pixel>
Bytes jpegBytes(int width, int height, Pixel pixel, JpegOptions options = {}) {
    return encodedJpeg(width, height, 3, JCS_RGB, options, {}, [&](int y, JSAMPLE* line) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            line[3 * x] = colour.red;
            line[3 * x + 1] = colour.green;
            line[3 * x + 2] = colour.blue;
        }
    });
}

// A CMYK JPEG of one ink colour (cyan, magenta, yellow, black) throughout,
// stored inverted as Adobe's writers store it (libjpeg marks the file so),
// with `profile` in APP2.
inline Bytes cmykJpegBytes(int width, int height, const std::array<uint8_t, 4>& ink, const Bytes& profile) {
    JpegOptions options;
    options.quality = 100;
    return encodedJpeg(width, height, 4, JCS_CMYK, options, profile, [&](int, JSAMPLE* line) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) line[4 * x + c] = static_cast<JSAMPLE>(255 - ink[c]);
    });
}

// An 8-bit RGB PNG of width x height with pixel(x, y) as its pixels (RGBA
// where those are Rgba), compressed fast.
template <class Pixel>
Bytes pngBytes(int width, int height, Pixel pixel) {
    constexpr bool withAlpha = std::is_same_v<decltype(pixel(0, 0)), Rgba>;
    constexpr int channels = withAlpha ? 4 : 3;
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &file,
        [](png_structp writer, png_bytep data, size_t length) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(writer));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> line(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto colour = pixel(x, y);
            line[channels * x] = colour.red;
            line[channels * x + 1] = colour.green;
            line[channels * x + 2] = colour.blue;
            if constexpr (withAlpha) line[channels * x + 3] = colour.alpha;
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The PNG file with an iCCP chunk of `profile` (deflated as it is, whatever
// it holds) right after its header chunk.
inline Bytes withIccProfile(const Bytes& png, const Bytes& profile) {
    Bytes data{'i', 'C', 'C', 'P', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    uLongf packedLength = compressBound(profile.size());
    Bytes packed(packedLength);
    compress(packed.data(), &packedLength, profile.data(), profile.size());
    data.insert(data.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
    const auto length = static_cast<uint32_t>(data.size() - 4);
    Bytes chunk{static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    chunk.insert(chunk.end(), data.begin(), data.end());
    const auto crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    chunk.insert(chunk.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                               static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    // The signature and the header chunk: 8 + 25 bytes.
    Bytes out(png.begin(), png.begin() + 33);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// An APP1 segment with an EXIF block whose first directory holds only the
// orientation tag, in either byte order.
inline Bytes exifSegment(uint16_t orientation, bool bigEndian = true) {
    // Marker, length (filled in last), then the block.
    Bytes block{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    auto two = [&](uint16_t value) {
        const uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
        block.push_back(bigEndian ? high : low);
        block.push_back(bigEndian ? low : high);
    };
    auto four = [&](uint32_t value) {
        two(static_cast<uint16_t>(bigEndian ? value >> 16 : value));
        two(static_cast<uint16_t>(bigEndian ? value : value >> 16));
    };
    block.push_back(bigEndian ? 'M' : 'I');
    block.push_back(bigEndian ? 'M' : 'I');
    two(42);
    four(8);      // the first directory's offset
    two(1);       // its entry count
    two(0x0112);  // orientation
    two(3);       // SHORT
    four(1);      // one value
    two(orientation);
    two(0);
    four(0);  // no next directory
    const size_t length = block.size() - 2;
    block[2] = static_cast<uint8_t>(length >> 8);
    block[3] = static_cast<uint8_t>(length);
    return block;
}

// A JPEG file with `segments` put right after its start-of-image marker.
inline Bytes withSegments(const Bytes& file, std::initializer_list<Bytes> segments) {
    Bytes out(file.begin(), file.begin() + 2);
    for (const Bytes& segment : segments) out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

}  // namespace testsupport
