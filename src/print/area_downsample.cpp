#include "print/area_downsample.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/image.h"

namespace vrel {
namespace {

// The source pixels that one output pixel covers along one axis, with the
// length of each overlap. Lengths are counted in units where a source pixel
// is `outLength` long and an output pixel `sourceLength`, so every overlap is
// a whole number and the weights of one output pixel add up to `sourceLength`.
struct AxisTaps {
    std::vector<int32_t> first;   // per output pixel: first source index
    std::vector<int32_t> count;   // per output pixel: number of source pixels
    std::vector<size_t> offset;   // per output pixel: start in `weights`
    std::vector<uint32_t> weights;
    uint32_t fullWeight = 0;  // a source pixel wholly inside an output pixel
};

AxisTaps makeTaps(int32_t sourceStart, int32_t sourceLength, int32_t outLength)
{
    AxisTaps taps;
    taps.fullWeight = static_cast<uint32_t>(outLength);
    taps.first.resize(outLength);
    taps.count.resize(outLength);
    taps.offset.resize(outLength);
    taps.weights.reserve(static_cast<size_t>(sourceLength) + static_cast<size_t>(outLength));
    for (int32_t i = 0; i < outLength; ++i) {
        const int64_t start = int64_t{i} * sourceLength;
        const int64_t end = start + sourceLength;
        const int64_t first = start / outLength;
        const int64_t last = (end - 1) / outLength;
        taps.first[i] = sourceStart + static_cast<int32_t>(first);
        taps.count[i] = static_cast<int32_t>(last - first + 1);
        taps.offset[i] = taps.weights.size();
        for (int64_t x = first; x <= last; ++x) {
            const int64_t overlap = std::min(end, (x + 1) * outLength) - std::max(start, x * outLength);
            taps.weights.push_back(static_cast<uint32_t>(overlap));
        }
    }
    return taps;
}

// Sums one row of blue-green-red pixels `bytesPerPixel` apart into the
// weighted channel totals of each output column. `Sum` is 32 bits wide when
// 255 x the rectangle's width fits, which is faster.
template <int bytesPerPixel, typename Sum>
void reduceRow(const uint8_t* row, const AxisTaps& taps, uint64_t* totals)
{
    const size_t outWidth = taps.first.size();
    for (size_t i = 0; i < outWidth; ++i) {
        const uint8_t* pixel = row + static_cast<ptrdiff_t>(taps.first[i]) * bytesPerPixel;
        const uint32_t* weight = taps.weights.data() + taps.offset[i];
        const int32_t last = taps.count[i] - 1;
        // Only the two end pixels are partly covered: the ones between carry
        // the full weight, so they are summed first and weighed once.
        Sum blue = 0;
        Sum green = 0;
        Sum red = 0;
        const uint8_t* middle = pixel + bytesPerPixel;
        for (int32_t k = 1; k < last; ++k, middle += bytesPerPixel) {
            blue += middle[0];
            green += middle[1];
            red += middle[2];
        }
        const Sum full = taps.fullWeight;
        blue *= full;
        green *= full;
        red *= full;
        blue += Sum{pixel[0]} * weight[0];
        green += Sum{pixel[1]} * weight[0];
        red += Sum{pixel[2]} * weight[0];
        if (last > 0) {
            const uint8_t* end = pixel + static_cast<ptrdiff_t>(last) * bytesPerPixel;
            blue += Sum{end[0]} * weight[last];
            green += Sum{end[1]} * weight[last];
            red += Sum{end[2]} * weight[last];
        }
        totals[3 * i] = blue;
        totals[3 * i + 1] = green;
        totals[3 * i + 2] = red;
    }
}

template <int bytesPerPixel>
void reduceRow(const uint8_t* row, const AxisTaps& taps, bool narrow, uint64_t* totals)
{
    if (narrow)
        reduceRow<bytesPerPixel, uint32_t>(row, taps, totals);
    else
        reduceRow<bytesPerPixel, uint64_t>(row, taps, totals);
}

// The mean of `total` over `divisor`, rounded to nearest. Below 2^40 a
// double division is exact and much faster than an integer one: a quotient
// under 256 that is not a whole number lies at least 1/divisor from the next
// whole number, far more than the division's rounding error.
uint8_t roundedMean(uint64_t total, uint64_t divisor)
{
    const uint64_t rounded = total + divisor / 2;
    if (divisor < (uint64_t{1} << 40))
        return static_cast<uint8_t>(static_cast<double>(rounded) / static_cast<double>(divisor));
    return static_cast<uint8_t>(rounded / divisor);
}

// The rows of channel totals summed into output rows in `Sum`: 32 bits wide
// when every total of the rectangle fits them, which is faster.
template <typename Sum>
void reduceArea(const Image& image, const Rect& source, const AxisTaps& across, const AxisTaps& down, bool narrow,
                const std::array<uint8_t, 256 * 3>& colours, uint8_t* out, ptrdiff_t outStride)
{
    const int32_t bitCount = image.bitCount();
    const size_t channels = across.first.size() * 3;
    const auto outHeight = static_cast<int32_t>(down.first.size());
    std::vector<uint64_t> rowTotals(channels);
    std::vector<Sum> totals(channels);
    std::vector<uint8_t> expanded(bitCount == 8 ? static_cast<size_t>(source.width) * 3 : 0);
    int32_t reducedRow = -1;
    auto reduce = [&](int32_t y) {
        if (y == reducedRow)
            return;
        const uint8_t* row = image.row(y);
        switch (bitCount) {
        case 8: {
            const uint8_t* index = row + source.left;
            for (int32_t x = 0; x < source.width; ++x)
                std::copy_n(&colours[3 * size_t{index[x]}], 3, &expanded[3 * size_t(x)]);
            reduceRow<3>(expanded.data(), across, narrow, rowTotals.data());
            break;
        }
        case 24:
            reduceRow<3>(row, across, narrow, rowTotals.data());
            break;
        default:
            reduceRow<4>(row, across, narrow, rowTotals.data());
            break;
        }
        reducedRow = y;
    };

    const uint64_t divisor = uint64_t(source.width) * uint64_t(source.height);
    for (int32_t j = 0; j < outHeight; ++j) {
        std::fill(totals.begin(), totals.end(), Sum{0});
        const uint32_t* weight = down.weights.data() + down.offset[j];
        for (int32_t k = 0; k < down.count[j]; ++k) {
            reduce(down.first[j] + k);
            const Sum rowWeight = weight[k];
            for (size_t c = 0; c < channels; ++c)
                totals[c] += static_cast<Sum>(rowTotals[c]) * rowWeight;
        }
        uint8_t* outRow = out + static_cast<ptrdiff_t>(j) * outStride;
        for (size_t i = 0; i < channels; i += 3) {
            // Blue-green-red sums in, red-green-blue bytes out.
            outRow[i] = roundedMean(totals[i + 2], divisor);
            outRow[i + 1] = roundedMean(totals[i + 1], divisor);
            outRow[i + 2] = roundedMean(totals[i], divisor);
        }
    }
}

}  // namespace

bool downsampleArea(const Image& image, const Rect& source, int32_t outWidth, int32_t outHeight,
                    uint8_t* out, ptrdiff_t outStride)
{
    const int32_t bitCount = image.bitCount();
    if (!image.header || !image.bits || (bitCount != 8 && bitCount != 24 && bitCount != 32))
        return false;
    if (bitCount == 8 && !image.palette)
        return false;
    if (source.left < 0 || source.top < 0 || source.width <= 0 || source.height <= 0 ||
        source.width > image.width() - source.left || source.height > image.height() - source.top)
        return false;
    if (outWidth < 1 || outHeight < 1 || outWidth > source.width || outHeight > source.height)
        return false;
    if (outStride < 3 * ptrdiff_t{outWidth})
        return false;

    // Palette pictures are expanded row by row; indices past the stored
    // entries read as black rather than past the table.
    std::array<uint8_t, 256 * 3> colours{};
    if (bitCount == 8) {
        const uint32_t entries = std::min<uint32_t>(image.header->biClrUsed, 256);
        for (uint32_t i = 0; i < entries; ++i) {
            colours[3 * i] = image.palette[i].rgbBlue;
            colours[3 * i + 1] = image.palette[i].rgbGreen;
            colours[3 * i + 2] = image.palette[i].rgbRed;
        }
    }

    // Source x indices in the taps are relative to the row pointer handed to
    // reduceRow: the rectangle's own left edge for palette rows.
    const AxisTaps across = makeTaps(bitCount == 8 ? 0 : source.left, source.width, outWidth);
    const AxisTaps down = makeTaps(source.top, source.height, outHeight);

    const bool narrow = source.width <= int32_t{UINT32_MAX / 255};
    // A channel total is at most 255 x width x height of the rectangle.
    const uint64_t divisor = uint64_t(source.width) * uint64_t(source.height);
    if (divisor <= UINT32_MAX / 255)
        reduceArea<uint32_t>(image, source, across, down, narrow, colours, out, outStride);
    else
        reduceArea<uint64_t>(image, source, across, down, narrow, colours, out, outStride);
    return true;
}

}  // namespace vrel
