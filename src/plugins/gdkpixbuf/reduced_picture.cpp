/*
 * Shrinks a decoded picture by a whole factor, averaging square blocks of pixels into one.
 * blockFactor picks the factor from the size the caller wants, and reduceByBlocks applies it,
 * gathering one output row of blocks at a time in running sums before writing that row in the
 * reply's layout.
 */
#include "reduced_picture.h"

#include <algorithm>

#include "reader_reply.h"

namespace velloquin_gdkpixbuf {

int blockFactor(int32_t width, int32_t height, Size wanted) {
    if (!isWanted(wanted)) return 1;
    // The tighter side decides: 1000 x 500 with 300 x 200 wanted gives min(3, 2) = 2, hence 500 x
    // 250.
    return std::max(1, std::min(width / wanted.width, height / wanted.height));
}

void reduceByBlocks(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, size_t stride, int factor,
                    ReducedPicture& picture) {
    factor = std::max(factor, 1);
    // Rounded up so that leftover pixels get a block: width 10 by factor 4 gives 3 columns, the
    // last 2 pixels wide.
    picture.width = (width + factor - 1) / factor;
    picture.height = (height + factor - 1) / factor;
    picture.channels = channels;
    const uint64_t outStride = replyStride(picture.width, channels * 8);
    // Zero filling also defines the padding at the row ends.
    picture.pixels.assign(static_cast<size_t>(outStride * static_cast<uint64_t>(picture.height)), 0);
    std::vector<uint64_t> sums(static_cast<size_t>(picture.width) * 4);
    std::vector<uint32_t> counts(static_cast<size_t>(picture.width));
    for (int32_t outY = 0; outY < picture.height; ++outY) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        const int32_t lastY = std::min(height, (outY + 1) * factor);
        for (int32_t y = outY * factor; y < lastY; ++y) {
            const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
            uint64_t* sum = sums.data();
            uint32_t* count = counts.data();
            for (int32_t x = 0; x < width; x += factor, sum += 4, ++count) {
                const int32_t end = std::min(width, x + factor);
                for (int32_t column = x; column < end; ++column, in += channels) {
                    // Without alpha the constant weight 255 makes this a plain mean.
                    const uint32_t alpha = channels == 4 ? in[3] : 255;
                    sum[0] += uint64_t{in[0]} * alpha;
                    sum[1] += uint64_t{in[1]} * alpha;
                    sum[2] += uint64_t{in[2]} * alpha;
                    sum[3] += alpha;
                }
                *count += static_cast<uint32_t>(end - x);
            }
        }
        uint8_t* out = picture.pixels.data() + static_cast<size_t>(outY) * outStride;
        for (int32_t x = 0; x < picture.width; ++x, out += channels) {
            const uint64_t* sum = &sums[static_cast<size_t>(x) * 4];
            const uint64_t alphaSum = sum[3];
            const auto colour = [&](uint64_t weighted) {
                // Dividing by the alpha sum keeps transparent pixels from tinting the block; a
                // wholly transparent one becomes black.
                return static_cast<uint8_t>(alphaSum == 0 ? 0 : (weighted + alphaSum / 2) / alphaSum);
            };
            out[0] = colour(sum[2]);
            out[1] = colour(sum[1]);
            out[2] = colour(sum[0]);
            if (channels == 4) {
                const uint32_t count = counts[static_cast<size_t>(x)];
                // Alpha is averaged over the block's real pixel count, which is smaller at the
                // edges but at least 1.
                out[3] = static_cast<uint8_t>((alphaSum + count / 2) / count);
            }
        }
    }
}

}  // namespace velloquin_gdkpixbuf
