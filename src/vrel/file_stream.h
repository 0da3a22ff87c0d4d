#pragma once

#include <string>

#include "vrel/stream.h"

namespace vrel {

class File;

// Owns one POSIX descriptor. The file is held exclusively while open (an
// advisory lock stands in for opening without sharing): a second open of the
// same file by the program, or by another process that locks, fails.
class FileStreamBase {
public:
    FileStreamBase() = default;
    ~FileStreamBase();
    FileStreamBase(const FileStreamBase&) = delete;
    FileStreamBase& operator=(const FileStreamBase&) = delete;

    void open(const std::string& name, bool forReading);
    void close();
    bool isOpen() const { return handle >= 0; }
    const std::string& fullPath() const { return path; }

protected:
    void checkOpen() const;
    uint32_t seekHandle(int32_t offset, SeekOrigin origin);
    uint32_t tellHandle();
    uint32_t sizeHandle();

    int handle = -1;
    std::string path;
};

class FileReadStream : public DataReadStream, public FileStreamBase {
public:
    explicit FileReadStream(const std::string& name);
    explicit FileReadStream(const File& file);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t size() override;
    uint32_t seek(int32_t offset, SeekOrigin origin) override;
    void skip(uint32_t count) override;
    uint32_t tell() override;
    bool isOpen() const override { return FileStreamBase::isOpen(); }
};

class FileWriteStream : public DataWriteStream, public FileStreamBase {
public:
    explicit FileWriteStream(const File& file);
    explicit FileWriteStream(const std::string& name);

    void write(const void* buffer, uint32_t count) override;
    void flush() override;
    uint32_t seek(int32_t offset, SeekOrigin origin) override;
    uint32_t tell() override;
    uint32_t size() override;
    bool isOpen() const override { return FileStreamBase::isOpen(); }
};

}  // namespace vrel
