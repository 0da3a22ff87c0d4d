#pragma once

#include <cstdint>

namespace vrel {

enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

// Positions and sizes are unsigned 32-bit; a file whose end lies beyond that
// cannot be measured (its size fails).
class DataReadStream {
public:
    virtual ~DataReadStream() = default;
    // Returns the bytes placed in buffer; fewer than count at the end of data.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t size() = 0;
    virtual uint32_t seek(int32_t offset, SeekOrigin origin) = 0;
    // Default: reads and drops count single bytes; InsufficientData when data ends.
    virtual void skip(uint32_t count);
    virtual uint32_t tell() = 0;
    virtual bool isOpen() const = 0;

    // Little-endian; InsufficientData on fewer than 2 bytes.
    uint16_t readUInt16();
    // Reads bytes until a zero byte is stored or maxLength bytes are stored.
    // End of data ends the string (a zero byte is stored); returns the length.
    uint32_t readString(char* buffer, uint32_t maxLength);
};

class DataWriteStream {
public:
    virtual ~DataWriteStream() = default;
    virtual void write(const void* buffer, uint32_t count) = 0;
    virtual void flush() = 0;
    virtual uint32_t seek(int32_t offset, SeekOrigin origin) = 0;
    virtual uint32_t tell() = 0;
    virtual uint32_t size() = 0;
    virtual bool isOpen() const = 0;
};

// A read stream over bytes in memory, for decoders fed from a buffer.
class MemoryReadStream : public DataReadStream {
public:
    MemoryReadStream(const void* data, uint32_t length);
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t size() override;
    uint32_t seek(int32_t offset, SeekOrigin origin) override;
    uint32_t tell() override;
    bool isOpen() const override { return true; }

private:
    const unsigned char* data_;
    uint32_t length_;
    uint32_t position_ = 0;
};

}  // namespace vrel
