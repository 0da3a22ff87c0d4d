#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velloquin_gdkpixbuf {

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

inline bool isWanted(Size wanted) { return wanted.width > 0 && wanted.height > 0; }

// A picture reduced in the reader, in the reply's layout: rows of
// replyStride(width, channels * 8) bytes, top row first, blue-green-red and
// straight alpha for 4 channels.
struct ReducedPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;
    std::vector<uint8_t> pixels;
};

// The largest whole factor by which a width x height picture can be reduced
// and keep `wanted` pixels across and down; 1 when it cannot.
int blockFactor(int32_t width, int32_t height, Size wanted);

// Reduces red-green-blue(-alpha) rows, `stride` bytes apart, by `factor`
// (1 or more): each new pixel is the mean of its block, colours weighed by
// their alpha; blocks at the right and bottom edges are what is left there.
void reduceByBlocks(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, size_t stride, int factor,
                    ReducedPicture& picture);

}  // namespace velloquin_gdkpixbuf
