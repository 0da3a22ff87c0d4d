#pragma once

// The memory one picture may take. Plain C++ with no dependency, so that the
// plug-in modules can include it as well as the decoders.

#include <cstdint>

namespace vrel {

// One decoded picture together with the working memory of the decoder that
// makes it may take at most this much; a file that needs more fails its
// entry before the memory is allocated.
inline constexpr uint64_t memoryBudget = uint64_t{1} << 30;

// The bytes of a picture of width x height pixels at bitCount bits per pixel,
// rows padded to 4 bytes as an Image holds them. Sides below 1, a depth
// below 1 and sizes beyond 64 bits give UINT64_MAX, which no budget holds.
constexpr uint64_t pictureBytes(int64_t width, int64_t height, int32_t bitCount) {
    if (width < 1 || height < 1 || bitCount < 1 || width > INT32_MAX || height > INT32_MAX) return UINT64_MAX;
    const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount);
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    if (stride > UINT64_MAX / static_cast<uint64_t>(height)) return UINT64_MAX;
    return stride * static_cast<uint64_t>(height);
}

// `bytesPerPixel` bytes for each of width x height pixels, saturating at
// UINT64_MAX: a decoder's estimate of what it holds at its peak.
constexpr uint64_t workingBytes(int64_t width, int64_t height, uint64_t bytesPerPixel) {
    if (width < 1 || height < 1) return UINT64_MAX;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (bytesPerPixel != 0 && pixels > UINT64_MAX / bytesPerPixel) return UINT64_MAX;
    return pixels * bytesPerPixel;
}

constexpr bool withinMemoryBudget(uint64_t bytes) { return bytes <= memoryBudget; }

// Throws ImageError TooLarge when `bytes` exceeds the budget.
void checkMemoryBudget(uint64_t bytes);

}  // namespace vrel
