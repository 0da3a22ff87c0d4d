#pragma once

#include <array>
#include <cstdint>

namespace vrel {

// The variable-width LZW decompressor of GIF image data. It pulls the code
// stream one data sub-block at a time from a Source and hands out palette
// indices one by one.
class LzwDecoder {
public:
    // Where the code stream comes from.
    class Source {
    public:
        virtual ~Source() = default;
        // Reads the next data sub-block into buffer (room for 255 bytes) and
        // returns its length; 0 is the terminating empty sub-block.
        virtual uint32_t readSubBlock(uint8_t* buffer) = 0;
    };

    static constexpr int32_t maxCodeCount = 4096;
    // Roots of a larger minimum code size would not fit the 4096-entry tables
    // beside the clear and end codes.
    static constexpr int32_t maxMinimumCodeSize = 11;
    static constexpr int32_t stackCapacity = 8192;
    // nextIndex's result when the frame's data ended with its end code.
    static constexpr int32_t endOfData = -2;

    // Starts a frame with minimum code size s; DecodeFailed above 11.
    LzwDecoder(Source& source, int32_t minimumCodeSize);
    LzwDecoder(const LzwDecoder&) = delete;
    LzwDecoder& operator=(const LzwDecoder&) = delete;

    // The next palette index, or a negative value once the data has ended
    // (-1 when the sub-blocks ran out without an end code).
    int32_t nextIndex() {
        if (stackTop_ != 0) return stack_[--stackTop_];
        return expandNextCode();
    }

    // nextIndex for a run of pixels: stores up to count indices at out and
    // returns how many, fewer only when the data ended. An index not below
    // colorCount is DecodeFailed.
    uint32_t readIndices(uint8_t* out, uint32_t count, uint32_t colorCount);

private:
    int32_t expandNextCode();
    int32_t readCode();
    int32_t startRun();
    void refill();
    bool fillBits(uint32_t width);
    void resetTable();
    int32_t endData();
    [[noreturn]] static void fail();

    Source& source_;
    int32_t initialCodeSize_;
    int32_t codeSize_;
    int32_t clearCode_;
    int32_t endCode_;
    int32_t nextCode_;
    int32_t codeLimit_;
    int32_t firstCode_ = 0;
    int32_t previousCode_ = 0;
    bool fresh_ = true;
    // Once the end code has been seen every later call reports the end again:
    // nothing after the terminator belongs to the frame.
    bool ended_ = false;

    // Codes and indices fit 16 bits (at most 4095, or -1 once the data ran
    // out); narrow entries keep the tables in the first-level cache.
    std::array<int16_t, maxCodeCount> prefix_{};
    std::array<int16_t, maxCodeCount> suffix_{};
    // A string's indices in reverse order.
    std::array<int16_t, stackCapacity> stack_{};
    int32_t stackTop_ = 0;

    // Bit reader. The two bytes before the sub-block's data keep the tail of
    // the previous sub-block, so that a code may straddle two sub-blocks; two
    // spare bytes after it let a code be read as three whole bytes.
    std::array<uint8_t, 2 + 255 + 2> buffer_{};
    uint32_t bitPosition_ = 0;
    uint32_t validBits_ = 0;
    uint32_t lastByte_ = 2;
    bool done_ = false;
};

}  // namespace vrel
