#include "print/area_downsample.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "image/image.h"

namespace vrel {
namespace {

// The loops below are compiled twice, for the wider vectors of a processor
// with AVX2 and for any x86-64, and each call takes the one the processor
// runs. Not by target_clones: its resolvers run while the program is being
// loaded, before a sanitizer's runtime is ready for them.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#define VELLOQUIN_TWICE(name, params, args)                                     \
    __attribute__((target("avx2"))) void name##Avx2 params { name##Loop args; } \
    void name##Plain params { name##Loop args; }                                \
    void name params {                                                          \
        if (hasAvx2())                                                          \
            name##Avx2 args;                                                    \
        else                                                                    \
            name##Plain args;                                                   \
    }

// The source pixels that one output pixel covers along one axis, with the
// length of each overlap. Lengths are counted in units where a source pixel
// is `outLength` long and an output pixel `sourceLength`, so every overlap is
// a whole number and the weights of one output pixel add up to `sourceLength`.
struct AxisTaps {
    std::vector<int32_t> first;  // per output pixel: first source index
    std::vector<int32_t> count;  // per output pixel: number of source pixels
    std::vector<size_t> offset;  // per output pixel: start in `weights`
    std::vector<uint32_t> weights;
    uint32_t fullWeight = 0;  // a source pixel wholly inside an output pixel
};

AxisTaps makeTaps(int32_t sourceStart, int32_t sourceLength, int32_t outLength) {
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

// Adds one source row, weighed, to the column totals of an output row. The
// bytes are summed as they lie, channel order and all, so the loop is a
// straight run the compiler vectorizes; with 32-bit totals also for the wider
// vectors of the processor it runs on, where it has them.
__attribute__((always_inline)) inline void addRowLoop(const uint8_t* row, uint32_t weight, size_t bytes,
                                                      uint32_t* columns) {
    for (size_t b = 0; b < bytes; ++b) columns[b] += uint32_t{row[b]} * weight;
}
VELLOQUIN_TWICE(addRow, (const uint8_t* row, uint32_t weight, size_t bytes, uint32_t* columns),
                (row, weight, bytes, columns))

void addRow(const uint8_t* row, uint32_t weight, size_t bytes, uint64_t* columns) {
    const uint64_t factor = weight;
    for (size_t b = 0; b < bytes; ++b) columns[b] += uint64_t{row[b]} * factor;
}

// The mean of `total` over `divisor`, rounded to nearest. Below 2^27 the
// division is a multiplication by a 64-bit reciprocal, rounded up: for totals
// of at most 256.5 x divisor its error stays below 1/divisor, the least
// distance from a quotient that is not whole to the next whole number, so
// the result is exact.
class RoundedMean {
public:
    explicit RoundedMean(uint64_t divisor)
        : divisor_(divisor), reciprocal_(divisor > 1 && divisor < (uint64_t{1} << 27) ? UINT64_MAX / divisor + 1 : 0) {}

    uint8_t operator()(uint64_t total) const {
        const uint64_t rounded = total + divisor_ / 2;
        if (reciprocal_ != 0)
            return static_cast<uint8_t>((static_cast<unsigned __int128>(rounded) * reciprocal_) >> 64);
        return static_cast<uint8_t>(rounded / divisor_);
    }

private:
    uint64_t divisor_;
    uint64_t reciprocal_;
};

// The mean of a total of at most 255.5 x divisor, for a divisor below 2^23:
// (total + divisor / 2) x multiplier >> shift, with the multiplier rounded
// up from 2^shift / divisor and 2^shift at least 256 x divisor^2, so that
// the error stays below 1/divisor, as RoundedMean's; the product stays below
// 2^64, so it needs no wider number.
struct ShortMean {
    static constexpr uint64_t largestDivisor = (uint64_t{1} << 23) - 1;

    explicit ShortMean(uint64_t divisor) : half(static_cast<uint32_t>(divisor / 2)) {
        while ((uint64_t{1} << shift) < 256 * divisor * divisor) ++shift;
        multiplier = ((uint64_t{1} << shift) + divisor - 1) / divisor;
    }

    uint32_t half;
    unsigned shift = 0;
    uint64_t multiplier = 0;
};

// Output pixel i of a row, written as the caller asked.
inline void putPixel(uint8_t* outRow, size_t i, uint8_t red, uint8_t green, uint8_t blue, bool rgb32) {
    if (rgb32) {
        const uint32_t word = 0xFF000000u | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
        std::memcpy(outRow + 4 * i, &word, 4);
    } else {
        outRow[3 * i] = red;
        outRow[3 * i + 1] = green;
        outRow[3 * i + 2] = blue;
    }
}

using Lanes = uint32_t __attribute__((vector_size(16)));
using WideLanes = uint64_t __attribute__((vector_size(32)));

// Across one row of 32-bit column totals into output pixels, a pixel's
// channels side by side in one vector (the fourth lane carries whatever
// follows them, and is dropped). `columns` holds one spare total at its end.
__attribute__((always_inline)) inline void reduceAcrossLoop(const uint32_t* columns, size_t bytesPerPixel,
                                                            const AxisTaps& across, const ShortMean& mean, bool rgb32,
                                                            uint8_t* outRow) {
    const size_t outWidth = across.first.size();
    for (size_t i = 0; i < outWidth; ++i) {
        const uint32_t* pixel = columns + static_cast<size_t>(across.first[i]) * bytesPerPixel;
        const uint32_t* weight = across.weights.data() + across.offset[i];
        Lanes total = {mean.half, mean.half, mean.half, mean.half};
        for (int32_t k = 0; k < across.count[i]; ++k, pixel += bytesPerPixel) {
            Lanes lanes;
            std::memcpy(&lanes, pixel, sizeof lanes);
            total += lanes * weight[k];
        }
        const WideLanes quotient = (__builtin_convertvector(total, WideLanes) * mean.multiplier) >> mean.shift;
        // Blue-green-red sums in, red-green-blue out.
        putPixel(outRow, i, static_cast<uint8_t>(quotient[2]), static_cast<uint8_t>(quotient[1]),
                 static_cast<uint8_t>(quotient[0]), rgb32);
    }
}
VELLOQUIN_TWICE(reduceAcross,
                (const uint32_t* columns, size_t bytesPerPixel, const AxisTaps& across, const ShortMean& mean,
                 bool rgb32, uint8_t* outRow),
                (columns, bytesPerPixel, across, mean, rgb32, outRow))

// The taps of one output pixel along a row, kept together so that the
// loop across a row reads one record per pixel.
struct PixelTaps {
    int32_t first;  // in pixels from the rectangle's left edge
    int32_t count;
    uint32_t offset;  // into the weights
};

// Sets `columns` to the weighed sum of `count` rows, two rows a pass.
__attribute__((always_inline)) inline void sumRowsLoop(const uint8_t* const* rows, const uint32_t* weights,
                                                       int32_t count, size_t bytes, uint32_t* columns) {
    if (count == 1) {
        const uint8_t* row = rows[0];
        const uint32_t weight = weights[0];
        for (size_t b = 0; b < bytes; ++b) columns[b] = uint32_t{row[b]} * weight;
        return;
    }
    {
        const uint8_t* a = rows[0];
        const uint8_t* b2 = rows[1];
        const uint32_t wa = weights[0];
        const uint32_t wb = weights[1];
        for (size_t b = 0; b < bytes; ++b) columns[b] = uint32_t{a[b]} * wa + uint32_t{b2[b]} * wb;
    }
    int32_t k = 2;
    for (; k + 1 < count; k += 2) {
        const uint8_t* a = rows[k];
        const uint8_t* b2 = rows[k + 1];
        const uint32_t wa = weights[k];
        const uint32_t wb = weights[k + 1];
        for (size_t b = 0; b < bytes; ++b) columns[b] += uint32_t{a[b]} * wa + uint32_t{b2[b]} * wb;
    }
    if (k < count) {
        const uint8_t* a = rows[k];
        const uint32_t wa = weights[k];
        for (size_t b = 0; b < bytes; ++b) columns[b] += uint32_t{a[b]} * wa;
    }
}
VELLOQUIN_TWICE(sumRows,
                (const uint8_t* const* rows, const uint32_t* weights, int32_t count, size_t bytes, uint32_t* columns),
                (rows, weights, count, bytes, columns))

// Across a row of column totals: each output pixel's channels, summed side by
// side in one vector, go to four totals of their own (the fourth carries
// whatever follows the channels and is dropped later). `columns` holds
// spare totals of 0 past the row, as many as the taps may reach.
__attribute__((always_inline)) inline void sumAcrossLoop(const uint32_t* columns, size_t bytesPerPixel,
                                                         const PixelTaps* taps, const uint32_t* weights,
                                                         size_t outWidth, uint32_t* totals) {
    for (size_t i = 0; i < outWidth; ++i) {
        const PixelTaps tap = taps[i];
        const uint32_t* pixel = columns + static_cast<size_t>(tap.first) * bytesPerPixel;
        const uint32_t* weight = weights + tap.offset;
        Lanes total = {0, 0, 0, 0};
        for (int32_t k = 0; k < tap.count; ++k, pixel += bytesPerPixel) {
            Lanes lanes;
            std::memcpy(&lanes, pixel, sizeof lanes);
            total += lanes * weight[k];
        }
        std::memcpy(totals + 4 * i, &total, sizeof total);
    }
}
VELLOQUIN_TWICE(sumAcross,
                (const uint32_t* columns, size_t bytesPerPixel, const PixelTaps* taps, const uint32_t* weights,
                 size_t outWidth, uint32_t* totals),
                (columns, bytesPerPixel, taps, weights, outWidth, totals))

// The same where every pixel has `Taps` weights (padded with 0 where it
// covers fewer columns), unrolled: a reduction by less than half, the usual
// case after a JPEG is decoded at a fraction of its size, has three at most.
template <int Taps>
__attribute__((always_inline)) inline void sumAcrossFixedBody(const uint32_t* columns, size_t bytesPerPixel,
                                                              const int32_t* firsts, const uint32_t* weights,
                                                              size_t outWidth, uint32_t* totals) {
    for (size_t i = 0; i < outWidth; ++i, weights += Taps) {
        const uint32_t* pixel = columns + static_cast<size_t>(firsts[i]) * bytesPerPixel;
        Lanes total = {0, 0, 0, 0};
        for (int k = 0; k < Taps; ++k, pixel += bytesPerPixel) {
            Lanes lanes;
            std::memcpy(&lanes, pixel, sizeof lanes);
            total += lanes * weights[k];
        }
        std::memcpy(totals + 4 * i, &total, sizeof total);
    }
}

#define VELLOQUIN_FIXED_TAPS(taps)                                                                                   \
    __attribute__((always_inline)) inline void sumAcross##taps##Loop(const uint32_t* columns, size_t bytesPerPixel,  \
                                                                     const int32_t* firsts, const uint32_t* weights, \
                                                                     size_t outWidth, uint32_t* totals) {            \
        sumAcrossFixedBody<taps>(columns, bytesPerPixel, firsts, weights, outWidth, totals);                         \
    }                                                                                                                \
    VELLOQUIN_TWICE(sumAcross##taps,                                                                                 \
                    (const uint32_t* columns, size_t bytesPerPixel, const int32_t* firsts, const uint32_t* weights,  \
                     size_t outWidth, uint32_t* totals),                                                             \
                    (columns, bytesPerPixel, firsts, weights, outWidth, totals))
VELLOQUIN_FIXED_TAPS(2)
VELLOQUIN_FIXED_TAPS(3)
VELLOQUIN_FIXED_TAPS(4)
#undef VELLOQUIN_FIXED_TAPS

// Across and divided at once for Qt's RGB32, two output pixels a step where
// the processor has 256-bit integer vectors: each tap's two column groups
// side by side in one vector, weighed by `pairWeights` (per pair of pixels
// and tap, four lanes of the first pixel's weight and four of the second's),
// then the means by 32 x 32 -> 64-bit products, packed to bytes. `starts`
// holds each output pixel's first column total.
template <int Taps, size_t bytesPerPixel>
__attribute__((target("avx2"))) void acrossToRgb32Avx2(const uint32_t* columns, const uint32_t* starts,
                                                       const uint32_t* paddedWeights, const uint32_t* pairWeights,
                                                       size_t outWidth, const ShortMean& mean, uint8_t* out) {
    const __m256i halves = _mm256_set1_epi32(static_cast<int>(mean.half));
    const __m256i multiplier = _mm256_set1_epi64x(static_cast<int64_t>(mean.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(mean.shift));
    // Per 128-bit half: the low bytes of the blue, green and red totals, then alpha.
    const __m256i pack = _mm256_setr_epi8(0, 4, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                          0, 4, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i alpha =
        _mm256_setr_epi32(static_cast<int>(0xFF000000u), 0, 0, 0, static_cast<int>(0xFF000000u), 0, 0, 0);
    const __m256i gather = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
    size_t i = 0;
    for (; i + 2 <= outWidth; i += 2, pairWeights += 8 * Taps) {
        const uint32_t* first = columns + starts[i];
        const uint32_t* second = columns + starts[i + 1];
        __m256i total = halves;
        for (int k = 0; k < Taps; ++k) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k * bytesPerPixel));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + k * bytesPerPixel));
            const __m256i lanes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairWeights + 8 * k));
            total = _mm256_add_epi32(total, _mm256_mullo_epi32(lanes, weight));
        }
        // Each quotient is below 256: the even lanes' land in the low words,
        // the odd lanes' are moved up beside them.
        const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(total, multiplier), shift);
        const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(total, 32), multiplier), shift);
        const __m256i means = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
        const __m256i pixels = _mm256_or_si256(_mm256_shuffle_epi8(means, pack), alpha);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pixels, gather)));
    }
    for (; i < outWidth; ++i) {
        const uint32_t* pixel = columns + starts[i];
        const uint32_t* weight = paddedWeights + i * Taps;
        uint32_t sums[3] = {mean.half, mean.half, mean.half};
        for (int k = 0; k < Taps; ++k, pixel += bytesPerPixel)
            for (int c = 0; c < 3; ++c) sums[c] += pixel[c] * weight[k];
        for (int c = 0; c < 3; ++c)
            out[4 * i + c] = static_cast<uint8_t>((uint64_t{sums[c]} * mean.multiplier) >> mean.shift);
        out[4 * i + 3] = 255;
    }
}

// Every total divided as ShortMean says, into bytes in the totals' order;
// the fourth byte of each pixel is 255, which makes the words Qt's RGB32.
__attribute__((always_inline)) inline void divideTotalsLoop(const uint32_t* totals, size_t count, uint32_t half,
                                                            uint32_t multiplier, unsigned shift, uint8_t* out) {
    for (size_t n = 0; n < count; ++n) {
        const uint64_t quotient = (uint64_t{totals[n] + half} * multiplier) >> shift;
        out[n] = (n & 3) == 3 ? uint8_t{255} : static_cast<uint8_t>(quotient);
    }
}
VELLOQUIN_TWICE(divideTotals,
                (const uint32_t* totals, size_t count, uint32_t half, uint32_t multiplier, unsigned shift,
                 uint8_t* out),
                (totals, count, half, multiplier, shift, out))

// The usual case, 24- or 32-bit pixels whose totals fit 32 bits and whose
// means ShortMean takes: three passes per output row, each a straight run
// over contiguous memory but the one across, which touches each covered
// column once per output pixel.
template <OutputPixels pixels>
void reduceAreaFast(const Image& image, const Rect& source, const AxisTaps& across, const AxisTaps& down,
                    const ShortMean& mean, uint8_t* out, ptrdiff_t outStride) {
    const size_t bytesPerPixel = image.bitCount() == 32 ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(source.width) * bytesPerPixel;
    const size_t outWidth = across.first.size();
    const auto outHeight = static_cast<int32_t>(down.first.size());
    std::vector<PixelTaps> taps(outWidth);
    for (size_t i = 0; i < outWidth; ++i)
        taps[i] = {across.first[i], across.count[i], static_cast<uint32_t>(across.offset[i])};
    const int32_t mostTaps = *std::max_element(across.count.begin(), across.count.end());
    // Up to four taps a pixel, each pixel gets as many, the missing ones of weight 0.
    const int32_t fixedTaps = mostTaps >= 1 && mostTaps <= 4 ? mostTaps : 0;
    std::vector<uint32_t> paddedWeights(static_cast<size_t>(fixedTaps) * outWidth, 0);
    for (size_t i = 0; fixedTaps > 0 && i < outWidth; ++i)
        std::copy_n(across.weights.begin() + static_cast<ptrdiff_t>(across.offset[i]), across.count[i],
                    paddedWeights.begin() + static_cast<ptrdiff_t>(i * static_cast<size_t>(fixedTaps)));
    // The spare totals past the row stay 0: the fourth lane of the last
    // pixel reads one, padded taps the rest.
    std::vector<uint32_t> columns(rowBytes + 1 + static_cast<size_t>(std::max(fixedTaps - 1, 0)) * bytesPerPixel, 0);
    std::vector<uint32_t> totals(4 * outWidth);
    std::vector<uint8_t> words(pixels == OutputPixels::Rgb32 ? 0 : 4 * outWidth);
    // Qt's pixels straight from the column totals, where the processor allows.
    const bool fused = pixels == OutputPixels::Rgb32 && hasAvx2() && fixedTaps > 0;
    std::vector<uint32_t> starts(fused ? outWidth : 0);
    for (size_t i = 0; i < starts.size(); ++i)
        starts[i] = static_cast<uint32_t>(static_cast<size_t>(across.first[i]) * bytesPerPixel);
    std::vector<uint32_t> pairWeights(fused ? outWidth / 2 * static_cast<size_t>(fixedTaps) * 8 : 0);
    for (size_t pair = 0; fused && pair < outWidth / 2; ++pair)
        for (int32_t k = 0; k < fixedTaps; ++k)
            for (size_t lane = 0; lane < 8; ++lane)
                pairWeights[(pair * static_cast<size_t>(fixedTaps) + static_cast<size_t>(k)) * 8 + lane] =
                    paddedWeights[(2 * pair + lane / 4) * static_cast<size_t>(fixedTaps) + static_cast<size_t>(k)];
    std::vector<const uint8_t*> rows;
    const ptrdiff_t left = static_cast<ptrdiff_t>(source.left) * static_cast<ptrdiff_t>(bytesPerPixel);
    // ShortMean's multiplier is below 2^32 for every divisor it takes.
    const auto multiplier = static_cast<uint32_t>(mean.multiplier);
    for (int32_t j = 0; j < outHeight; ++j) {
        const int32_t count = down.count[j];
        rows.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) rows[static_cast<size_t>(k)] = image.row(down.first[j] + k) + left;
        sumRows(rows.data(), down.weights.data() + down.offset[j], count, rowBytes, columns.data());
        uint8_t* outRow = out + static_cast<ptrdiff_t>(j) * outStride;
        if (fused) {
            const auto acrossBy = [&]<int Taps>() {
                const auto run = bytesPerPixel == 4 ? acrossToRgb32Avx2<Taps, 4> : acrossToRgb32Avx2<Taps, 3>;
                run(columns.data(), starts.data(), paddedWeights.data(), pairWeights.data(), outWidth, mean, outRow);
            };
            switch (fixedTaps) {
            case 1: acrossBy.template operator()<1>(); break;
            case 2: acrossBy.template operator()<2>(); break;
            case 3: acrossBy.template operator()<3>(); break;
            default: acrossBy.template operator()<4>(); break;
            }
            continue;
        }
        switch (fixedTaps) {
        case 2:
            sumAcross2(columns.data(), bytesPerPixel, across.first.data(), paddedWeights.data(), outWidth,
                       totals.data());
            break;
        case 3:
            sumAcross3(columns.data(), bytesPerPixel, across.first.data(), paddedWeights.data(), outWidth,
                       totals.data());
            break;
        case 4:
            sumAcross4(columns.data(), bytesPerPixel, across.first.data(), paddedWeights.data(), outWidth,
                       totals.data());
            break;
        default: sumAcross(columns.data(), bytesPerPixel, taps.data(), across.weights.data(), outWidth, totals.data());
        }
        if constexpr (pixels == OutputPixels::Rgb32) {
            divideTotals(totals.data(), totals.size(), mean.half, multiplier, mean.shift, outRow);
        } else {
            divideTotals(totals.data(), totals.size(), mean.half, multiplier, mean.shift, words.data());
            // Blue-green-red in, red-green-blue out.
            for (size_t i = 0; i < outWidth; ++i) {
                outRow[3 * i] = words[4 * i + 2];
                outRow[3 * i + 1] = words[4 * i + 1];
                outRow[3 * i + 2] = words[4 * i];
            }
        }
    }
}

// Down the columns first, over whole rows of bytes, then across each summed
// row: the costly part runs on contiguous memory, and the part that follows
// the taps only on the output's rows. `Column` holds 255 x the rectangle's
// height, `Sum` 255 x its area; 32 bits where they fit, which is faster.
template <typename Column, typename Sum, OutputPixels pixels>
void reduceArea(const Image& image, const Rect& source, const AxisTaps& across, const AxisTaps& down,
                const std::array<uint8_t, 256 * 3>& colours, uint8_t* out, ptrdiff_t outStride) {
    const int32_t bitCount = image.bitCount();
    const size_t bytesPerPixel = bitCount == 32 ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(source.width) * bytesPerPixel;
    const auto outWidth = static_cast<int32_t>(across.first.size());
    const auto outHeight = static_cast<int32_t>(down.first.size());
    // One spare total past the row, for reduceAcross's fourth lane.
    std::vector<Column> columns(rowBytes + 1);
    std::vector<uint8_t> expanded(bitCount == 8 ? rowBytes : 0);
    auto rowBytesAt = [&](int32_t y) -> const uint8_t* {
        const uint8_t* row = image.row(y);
        if (bitCount != 8) return row + static_cast<ptrdiff_t>(source.left) * static_cast<ptrdiff_t>(bytesPerPixel);
        // Palette rows are expanded; indices past the stored entries read
        // as black rather than past the table.
        const uint8_t* index = row + source.left;
        for (int32_t x = 0; x < source.width; ++x)
            std::copy_n(&colours[3 * size_t{index[x]}], 3, &expanded[3 * size_t(x)]);
        return expanded.data();
    };

    const uint64_t divisor = uint64_t(source.width) * uint64_t(source.height);
    const RoundedMean mean(divisor);
    const Sum full = across.fullWeight;
    // With 32-bit totals and a divisor that allows it, each pixel's channels
    // are summed and divided side by side.
    constexpr bool narrow = std::is_same_v<Column, uint32_t> && std::is_same_v<Sum, uint32_t>;
    const bool sideBySide = narrow && divisor <= ShortMean::largestDivisor;
    const ShortMean shortMean(sideBySide ? divisor : 1);
    if constexpr (narrow) {
        if (sideBySide && bitCount != 8) {
            reduceAreaFast<pixels>(image, source, across, down, shortMean, out, outStride);
            return;
        }
    }
    for (int32_t j = 0; j < outHeight; ++j) {
        std::fill(columns.begin(), columns.end(), Column{0});
        const uint32_t* weight = down.weights.data() + down.offset[j];
        for (int32_t k = 0; k < down.count[j]; ++k)
            addRow(rowBytesAt(down.first[j] + k), weight[k], rowBytes, columns.data());

        uint8_t* outRow = out + static_cast<ptrdiff_t>(j) * outStride;
        if constexpr (narrow) {
            if (sideBySide) {
                reduceAcross(columns.data(), bytesPerPixel, across, shortMean, pixels == OutputPixels::Rgb32, outRow);
                continue;
            }
        }
        for (int32_t i = 0; i < outWidth; ++i) {
            const Column* pixel = columns.data() + static_cast<size_t>(across.first[i]) * bytesPerPixel;
            const uint32_t* acrossWeight = across.weights.data() + across.offset[i];
            const int32_t last = across.count[i] - 1;
            // Only the two end columns are partly covered: the ones between
            // carry the full weight, so they are summed first and weighed once.
            Sum blue = 0;
            Sum green = 0;
            Sum red = 0;
            const Column* middle = pixel + bytesPerPixel;
            for (int32_t k = 1; k < last; ++k, middle += bytesPerPixel) {
                blue += middle[0];
                green += middle[1];
                red += middle[2];
            }
            blue = blue * full + Sum{pixel[0]} * acrossWeight[0];
            green = green * full + Sum{pixel[1]} * acrossWeight[0];
            red = red * full + Sum{pixel[2]} * acrossWeight[0];
            if (last > 0) {
                const Column* end = pixel + static_cast<size_t>(last) * bytesPerPixel;
                blue += Sum{end[0]} * acrossWeight[last];
                green += Sum{end[1]} * acrossWeight[last];
                red += Sum{end[2]} * acrossWeight[last];
            }
            // Blue-green-red sums in, red-green-blue out.
            putPixel(outRow, static_cast<size_t>(i), mean(red), mean(green), mean(blue), pixels == OutputPixels::Rgb32);
        }
    }
}

#undef VELLOQUIN_TWICE

}  // namespace

bool downsampleArea(const Image& image, const Rect& source, int32_t outWidth, int32_t outHeight, uint8_t* out,
                    ptrdiff_t outStride, OutputPixels pixels) {
    const int32_t bitCount = image.bitCount();
    if (!image.header || !image.bits || (bitCount != 8 && bitCount != 24 && bitCount != 32)) return false;
    if (bitCount == 8 && !image.palette) return false;
    if (source.left < 0 || source.top < 0 || source.width <= 0 || source.height <= 0 ||
        source.width > image.width() - source.left || source.height > image.height() - source.top)
        return false;
    if (outWidth < 1 || outHeight < 1 || outWidth > source.width || outHeight > source.height) return false;
    if (outStride < (pixels == OutputPixels::Rgb32 ? 4 : 3) * ptrdiff_t{outWidth}) return false;

    std::array<uint8_t, 256 * 3> colours{};
    if (bitCount == 8) {
        const uint32_t entries = std::min<uint32_t>(image.header->biClrUsed, 256);
        for (uint32_t i = 0; i < entries; ++i) {
            colours[3 * i] = image.palette[i].rgbBlue;
            colours[3 * i + 1] = image.palette[i].rgbGreen;
            colours[3 * i + 2] = image.palette[i].rgbRed;
        }
    }

    // Columns are counted from the rectangle's left edge, rows from the top
    // of the image.
    const AxisTaps across = makeTaps(0, source.width, outWidth);
    const AxisTaps down = makeTaps(source.top, source.height, outHeight);

    // A column total is at most 255 x the rectangle's height, a channel total
    // 255 x its area.
    constexpr uint64_t fits32 = UINT32_MAX / 255;
    const uint64_t area = uint64_t(source.width) * uint64_t(source.height);
    auto reduce = [&]<OutputPixels layout>() {
        if (area <= fits32)
            reduceArea<uint32_t, uint32_t, layout>(image, source, across, down, colours, out, outStride);
        else if (uint64_t(source.height) <= fits32)
            reduceArea<uint32_t, uint64_t, layout>(image, source, across, down, colours, out, outStride);
        else
            reduceArea<uint64_t, uint64_t, layout>(image, source, across, down, colours, out, outStride);
    };
    if (pixels == OutputPixels::Rgb32)
        reduce.template operator()<OutputPixels::Rgb32>();
    else
        reduce.template operator()<OutputPixels::Rgb24>();
    return true;
}

}  // namespace vrel
