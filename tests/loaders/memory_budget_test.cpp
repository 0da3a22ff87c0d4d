/*
 * Checks the size arithmetic for pictures and the limit it is held against. Sizes that are invalid
 * or overflow come back as UINT64_MAX, which lies far above the limit, so one comparison refuses
 * them as well.
 */
#include "loaders/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/error_assert.h"
#include "vrel/error.h"

namespace {

TEST(MemoryBudget, PictureBytesPadRowsAndSaturate) {
    struct Case {
        const char* name;
        int64_t width;
        int64_t height;
        int32_t bitCount;
        uint64_t bytes;
    } cases[] = {
        {"1x1 24-bit row padded to 4", 1, 1, 24, 4},
        {"3x2 24-bit", 3, 2, 24, 24},
        {"33x1 1-bit", 33, 1, 1, 8},
        {"65535 square 32-bit", 65535, 65535, 32, uint64_t{65535} * 4 * 65535},
        {"zero width", 0, 5, 24, UINT64_MAX},
        {"negative height", 5, -5, 24, UINT64_MAX},
        {"no depth", 5, 5, 0, UINT64_MAX},
        {"sides beyond 32 bits", int64_t{1} << 32, 1, 8, UINT64_MAX},
        {"product beyond 64 bits", INT32_MAX, INT32_MAX, 1 << 20, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows are rounded up to 4 bytes: 3 pixels of 24 bits take 9 bytes, padded to 12, and two
        // rows make 24. 33 pixels of 1 bit need 5 bytes, padded to 8.
        EXPECT_EQ(vrel::pictureBytes(c.width, c.height, c.bitCount), c.bytes);
    }
    // The last argument counts bytes per pixel, not bits: 1000 * 1000 * 16.
    EXPECT_EQ(vrel::workingBytes(1000, 1000, 16), 16000000u);
    EXPECT_EQ(vrel::workingBytes(INT32_MAX, INT32_MAX, 16), UINT64_MAX);
    EXPECT_EQ(vrel::workingBytes(0, 10, 16), UINT64_MAX);
}

TEST(MemoryBudget, OneGibibyteIsTheLastThatFits) {
    EXPECT_NO_THROW(vrel::checkMemoryBudget(uint64_t{1} << 30));
    EXPECT_VREL_ERROR(vrel::checkMemoryBudget((uint64_t{1} << 30) + 1), vrel::ImageError, vrel::ImageError::TooLarge,
                      "イメージが大きすぎるため展開できません。");
    // 16384 * 4 bytes * 16384 rows is exactly 2^30; one more row adds 65536 bytes and goes over.
    EXPECT_TRUE(vrel::withinMemoryBudget(vrel::pictureBytes(16384, 16384, 32)));
    EXPECT_FALSE(vrel::withinMemoryBudget(vrel::pictureBytes(16384, 16385, 32)));
}

}  // namespace
