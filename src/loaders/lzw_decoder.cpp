#include "loaders/lzw_decoder.h"

#include <algorithm>

#include "vrel/error.h"

namespace vrel {

LzwDecoder::LzwDecoder(Source& source, int32_t minimumCodeSize) : source_(source) {
    if (minimumCodeSize < 0 || minimumCodeSize > maxMinimumCodeSize) throw ImageError(ImageError::DecodeFailed);
    initialCodeSize_ = minimumCodeSize;
    codeSize_ = minimumCodeSize + 1;
    clearCode_ = 1 << minimumCodeSize;
    endCode_ = clearCode_ + 1;
    codeLimit_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;
    resetTable();
}

void LzwDecoder::resetTable() {
    for (int32_t i = 0; i < clearCode_; ++i) {
        prefix_[i] = 0;
        suffix_[i] = static_cast<int16_t>(i);
    }
    for (int32_t i = clearCode_; i < maxCodeCount; ++i) {
        prefix_[i] = 0;
        suffix_[i] = 0;
    }
}

[[noreturn]] void LzwDecoder::fail() { throw ImageError(ImageError::DecodeFailed); }

// The end code: the sub-blocks left up to the terminator belong to this frame.
int32_t LzwDecoder::endData() {
    while (!done_) {
        if (source_.readSubBlock(buffer_.data() + 2) == 0) done_ = true;
    }
    ended_ = true;
    return endOfData;
}

// The first code after the start or a clear code is a root, output as it is.
// Clear codes may follow each other; only the first resets anything.
int32_t LzwDecoder::startRun() {
    int32_t code;
    do {
        code = readCode();
    } while (code == clearCode_);
    if (code == endCode_) return endData();
    firstCode_ = previousCode_ = code;
    return code;
}

int32_t LzwDecoder::expandNextCode() {
    if (ended_) return endOfData;
    if (fresh_) {
        fresh_ = false;
        return startRun();
    }

    int32_t code = readCode();
    if (code < 0) return code;
    if (code == clearCode_) {
        resetTable();
        codeSize_ = initialCodeSize_ + 1;
        codeLimit_ = 2 * clearCode_;
        nextCode_ = clearCode_ + 2;
        stackTop_ = 0;
        return startRun();
    }
    if (code == endCode_) return endData();

    const int32_t incoming = code;
    int32_t top = 0;  // the stack is empty whenever a code is expanded
    if (code >= nextCode_) {
        // The code being defined: the previous string plus its own first index.
        stack_[top++] = static_cast<int16_t>(firstCode_);
        code = previousCode_;
    }
    while (code >= clearCode_) {
        // Corrupt data can link entries into a loop that never reaches a root;
        // one place stays free for the root itself.
        if (top >= stackCapacity - 1) fail();
        stack_[top++] = suffix_[code];
        if (prefix_[code] == code) fail();
        code = prefix_[code];
    }
    firstCode_ = suffix_[code];
    stack_[top++] = static_cast<int16_t>(firstCode_);
    stackTop_ = top;

    if (nextCode_ < maxCodeCount) {
        prefix_[nextCode_] = static_cast<int16_t>(previousCode_);
        suffix_[nextCode_] = static_cast<int16_t>(firstCode_);
        ++nextCode_;
        // A full table adds nothing more; codes stay 12 bits wide until a clear code.
        if (nextCode_ >= codeLimit_ && codeLimit_ < maxCodeCount) {
            codeLimit_ *= 2;
            ++codeSize_;
        }
    }
    previousCode_ = incoming;
    return stack_[--stackTop_];
}

uint32_t LzwDecoder::readIndices(uint8_t* out, uint32_t count, uint32_t colorCount) {
    uint32_t stored = 0;
    while (stored < count) {
        if (stackTop_ == 0) {
            const int32_t index = expandNextCode();
            if (index < 0) return stored;
            if (static_cast<uint32_t>(index) >= colorCount) fail();
            out[stored++] = static_cast<uint8_t>(index);
            continue;
        }
        // The rest of the string expanded last, straight off the stack.
        const uint32_t run = std::min(static_cast<uint32_t>(stackTop_), count - stored);
        for (uint32_t i = 0; i < run; ++i) {
            const int32_t index = stack_[--stackTop_];
            if (static_cast<uint32_t>(index) >= colorCount) fail();
            out[stored++] = static_cast<uint8_t>(index);
        }
    }
    return stored;
}

void LzwDecoder::refill() {
    buffer_[0] = buffer_[lastByte_ - 2];
    buffer_[1] = buffer_[lastByte_ - 1];
    const uint32_t length = source_.readSubBlock(buffer_.data() + 2);
    if (length == 0) done_ = true;
    // The unread bits (fewer than a code) now end at bit 16.
    bitPosition_ = 16 - (validBits_ - bitPosition_);
    lastByte_ = 2 + length;
    validBits_ = 8 * lastByte_;
}

bool LzwDecoder::fillBits(uint32_t width) {
    // Sub-blocks may be as short as one byte, so a wide code can need several.
    while (bitPosition_ + width > validBits_) {
        if (done_) {
            if (bitPosition_ >= validBits_) fail();
            return false;
        }
        refill();
    }
    return true;
}

int32_t LzwDecoder::readCode() {
    const auto width = static_cast<uint32_t>(codeSize_);
    if (bitPosition_ + width > validBits_ && !fillBits(width)) return -1;
    // A code spans at most three bytes. Bits read past lastByte_ come from the
    // buffer's spare tail and are masked off.
    const uint32_t byte = bitPosition_ >> 3;
    const uint32_t bits = buffer_[byte] | (static_cast<uint32_t>(buffer_[byte + 1]) << 8) |
                          (static_cast<uint32_t>(buffer_[byte + 2]) << 16);
    const auto code = static_cast<int32_t>((bits >> (bitPosition_ & 7)) & ((1u << width) - 1));
    bitPosition_ += width;
    return code;
}

}  // namespace vrel
