#include "loaders/lzw_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "support/error_assert.h"
#include "vrel/error.h"

namespace {

using vrel::ImageError;
using vrel::LzwDecoder;

// Codes packed least significant bit first, each with its own width.
std::vector<uint8_t> pack(const std::vector<std::pair<int, int>>& codesAndWidths) {
    std::vector<uint8_t> bytes;
    uint32_t bitCount = 0;
    for (auto [code, width] : codesAndWidths) {
        for (int bit = 0; bit < width; ++bit, ++bitCount) {
            if (bitCount % 8 == 0) bytes.push_back(0);
            if ((code >> bit) & 1) bytes.back() |= static_cast<uint8_t>(1u << (bitCount % 8));
        }
    }
    return bytes;
}

// Serves data in sub-blocks of at most `pieceLength` bytes, then the empty
// terminator, then fails the test if asked for more.
class SubBlocks : public LzwDecoder::Source {
public:
    SubBlocks(std::vector<uint8_t> data, size_t pieceLength) : data_(std::move(data)), piece_(pieceLength) {}
    uint32_t readSubBlock(uint8_t* buffer) override {
        EXPECT_FALSE(terminated_) << "read past the terminating sub-block";
        const size_t length = std::min(piece_, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, length);
        position_ += length;
        if (length == 0) terminated_ = true;
        return static_cast<uint32_t>(length);
    }
    bool terminated() const { return terminated_; }

private:
    std::vector<uint8_t> data_;
    size_t piece_;
    size_t position_ = 0;
    bool terminated_ = false;
};

// Every index up to the first negative value, which ends the list.
std::vector<int32_t> drain(LzwDecoder& decoder) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < 100000; ++i) {
        const int32_t index = decoder.nextIndex();
        indices.push_back(index);
        if (index < 0) break;
    }
    return indices;
}

struct StreamCase {
    const char* name;
    int minimumCodeSize;
    std::vector<std::pair<int, int>> codes;
    std::vector<int32_t> expected;  // the indices and the final negative value
};

// clang-format off
const StreamCase streamCases[] = {
    {"roots then end", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}, {1, 2, 3, -2}},
    {"leading clear codes are skipped", 2, {{4, 3}, {4, 3}, {0, 3}, {5, 3}}, {0, -2}},
    {"defined code expands its string", 2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}}, {1, 2, 1, 2, -2}},
    {"code being defined is previous string plus its first index", 2,
     {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1, -2}},
    // Entry 7 is added by the third code, so nextCode reaches 8 and the fourth is 4 bits wide.
    {"width grows to 4 bits when nextCode reaches 8", 2,
     {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}, {0, 1, 2, 3, -2}},
    {"clear code restarts at the initial width", 2,
     {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {4, 4}, {3, 3}, {5, 3}}, {0, 1, 2, 3, -2}},
    {"clear codes in a row are one clear code", 2,
     {{4, 3}, {1, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}, {1, 2, -2}},
    // Two padding bits are too few for another code.
    {"data without end code ends with -1", 2, {{4, 3}, {1, 3}}, {1, -1}},
    {"end code as the first code means no data", 2, {{4, 3}, {5, 3}}, {-2}},
    {"12-bit codes from the largest code size", 11, {{2048, 12}, {5, 12}, {7, 12}, {2049, 12}}, {5, 7, -2}},
};
// clang-format on

class LzwStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LzwStream, DecodesInAnySubBlockSize) {
    const StreamCase& c = GetParam();
    const std::vector<uint8_t> data = pack(c.codes);
    // Many-reads: the code stream cut into sub-blocks of every length.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{255}}) {
        SubBlocks source(data, piece);
        LzwDecoder decoder(source, c.minimumCodeSize);
        EXPECT_EQ(drain(decoder), c.expected) << "sub-blocks of " << piece;
        // The end stays the end.
        EXPECT_LT(decoder.nextIndex(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LzwStream, ::testing::ValuesIn(streamCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !isalnum(ch); }, '_');
    return name;
});

TEST(LzwDecoder, EndCodeReadsRemainingSubBlocksUpToTheTerminator) {
    // The end code sits in the first sub-block; padding follows in the next.
    std::vector<uint8_t> data = pack({{4, 3}, {1, 3}, {5, 3}});
    data.insert(data.end(), {0xAA, 0xBB, 0xCC});
    SubBlocks source(data, 2);
    LzwDecoder decoder(source, 2);
    EXPECT_EQ(drain(decoder), (std::vector<int32_t>{1, -2}));
    EXPECT_TRUE(source.terminated());
}

// A frame of only root codes written the way the format grows code widths:
// s + 1 bits after the clear code, one bit more whenever the next table entry
// reaches the current code space, never more than 12 bits.
std::vector<std::pair<int, int>> manyRoots(int count) {
    std::vector<std::pair<int, int>> codes{{4, 3}, {0, 3}};
    int nextEntry = 6;
    int width = 3;
    for (int i = 1; i < count; ++i) {
        codes.emplace_back(i % 4, width);
        if (nextEntry < 4096) ++nextEntry;
        if (nextEntry == (1 << width) && width < 12) ++width;
    }
    codes.emplace_back(5, width);
    return codes;
}

TEST(LzwDecoder, FullTableKeepsTwelveBitCodesUntilAClearCode) {
    const int count = 5000;  // well past the 4096 entries
    SubBlocks source(pack(manyRoots(count)), 255);
    LzwDecoder decoder(source, 2);
    const std::vector<int32_t> indices = drain(decoder);
    ASSERT_EQ(indices.size(), static_cast<size_t>(count + 1));
    EXPECT_EQ(indices[0], 0);
    for (int i = 1; i < count; ++i) ASSERT_EQ(indices[i], i % 4) << "index " << i;
    EXPECT_EQ(indices.back(), LzwDecoder::endOfData);
}

struct FaultCase {
    const char* name;
    int minimumCodeSize;
    std::vector<std::pair<int, int>> codes;
};

const FaultCase faultCases[] = {
    // 7 is not yet defined; entries 6 and 7 then name each other as prefix.
    {"chain that never reaches a root", 2, {{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}, {5, 4}}},
    {"entry that is its own prefix", 2, {{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}},
    // 16 bits in all: the data ends exactly after the last code.
    {"bits exhausted after the end of the data", 2, {{4, 3}, {1, 3}, {0, 3}, {0, 3}, {0, 4}}},
};

TEST(LzwDecoder, CorruptStreamsFailAsDecodeFailed) {
    for (const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.name);
        SubBlocks source(pack(c.codes), 255);
        LzwDecoder decoder(source, c.minimumCodeSize);
        EXPECT_VREL_ERROR(drain(decoder), ImageError, ImageError::DecodeFailed, "イメージの展開に失敗しました。");
    }
}

TEST(LzwDecoder, MinimumCodeSizeAboveElevenIsRefused) {
    SubBlocks source({}, 255);
    EXPECT_NO_THROW(LzwDecoder(source, 11));
    EXPECT_VREL_ERROR(LzwDecoder(source, 12), ImageError, ImageError::DecodeFailed, "イメージの展開に失敗しました。");
    EXPECT_VREL_ERROR(LzwDecoder(source, 255), ImageError, ImageError::DecodeFailed, "イメージの展開に失敗しました。");
}

}  // namespace
