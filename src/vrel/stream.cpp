/*
 * Builds the shared read helpers on the virtual read() alone, so a stream type that supplies
 * read() gets them too. The memory stream walks a position through the caller's buffer: reads
 * advance it and seeks replace it. It copies nothing at construction, so the buffer must outlive
 * the stream.
 */
#include "vrel/stream.h"

#include <cstring>

#include "vrel/error.h"

namespace vrel {

void DataReadStream::skip(uint32_t count) {
    unsigned char byte;
    for (uint32_t i = 0; i < count; ++i) {
        if (read(&byte, 1) != 1) throw StreamError(StreamError::InsufficientData);
    }
}

uint16_t DataReadStream::readUInt16() {
    unsigned char bytes[2];
    if (read(bytes, 2) != 2) throw StreamError(StreamError::InsufficientData);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t DataReadStream::readString(char* buffer, uint32_t maxLength) {
    for (uint32_t length = 0; length < maxLength; ++length) {
        if (read(&buffer[length], 1) == 0) {
            buffer[length] = '\0';
            return length;
        }
        if (buffer[length] == '\0') return length;
    }
    // No zero byte is stored on this path: a full buffer comes back unterminated.
    return maxLength;
}

MemoryReadStream::MemoryReadStream(const void* data, uint32_t length)
    : data_(static_cast<const unsigned char*>(data)), length_(length) {}

uint32_t MemoryReadStream::read(void* buffer, uint32_t count) {
    if (position_ >= length_) return 0;
    uint32_t available = length_ - position_;
    uint32_t n = count < available ? count : available;
    if (n > 0) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
}

uint32_t MemoryReadStream::size() { return length_; }

uint32_t MemoryReadStream::seek(int32_t offset, SeekOrigin origin) {
    // The sum is taken in 64 bits, so a target before the start shows as negative instead of
    // wrapping. With length 10, End and -4 give 6. A target past the end is accepted; read() then
    // returns 0.
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : length_;
    int64_t target = base + offset;
    if (target < 0 || target > UINT32_MAX - 1) throw StreamError(StreamError::SeekFailed);
    position_ = static_cast<uint32_t>(target);
    return position_;
}

uint32_t MemoryReadStream::tell() { return position_; }

}  // namespace vrel
