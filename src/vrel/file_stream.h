#pragma once

#include <chrono>
#include <string>

#include "vrel/stream.h"

namespace vrel {

class File;

// How a read stream holds its file (an advisory lock): readers share it with
// one another, and a holder alone keeps writers out. None is for the settings
// files, which a lock file of their own orders (settings/settings_lock.h).
enum class ReadLock { Shared, Exclusive, None };

// Takes the advisory lock `operation` (LOCK_SH, LOCK_EX) on `fd`, trying
// again until `wait` has passed. False with errno EWOULDBLOCK when another
// holder kept it all that time, another errno when the lock cannot be had.
bool lockWithin(int fd, int operation, std::chrono::milliseconds wait);

// Owns one POSIX descriptor. While open, a reader holds the file shared and a
// writer exclusively: a writer and anyone else, by the program or another
// process that locks, exclude each other; readers do not. Only regular files
// are opened for reading.
class FileStreamBase {
public:
    FileStreamBase() = default;
    ~FileStreamBase();
    FileStreamBase(const FileStreamBase&) = delete;
    FileStreamBase& operator=(const FileStreamBase&) = delete;

    // A lock held by someone else is waited for up to `wait`, then OpenFailed.
    void open(const std::string& name, bool forReading, ReadLock lock = ReadLock::Shared,
              std::chrono::milliseconds wait = std::chrono::milliseconds{0});
    void close();
    bool isOpen() const { return handle_ >= 0; }
    const std::string& fullPath() const { return path_; }

protected:
    void checkOpen() const;
    uint32_t seekHandle(int32_t offset, SeekOrigin origin);
    uint32_t tellHandle();
    uint32_t sizeHandle();

    int handle_ = -1;
    std::string path_;
};

class FileReadStream : public DataReadStream, public FileStreamBase {
public:
    explicit FileReadStream(const std::string& name);
    explicit FileReadStream(const File& file, ReadLock lock = ReadLock::Shared,
                            std::chrono::milliseconds wait = std::chrono::milliseconds{0});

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
