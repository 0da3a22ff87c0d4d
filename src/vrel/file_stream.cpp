#include "vrel/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/path.h"
#include "vrel/system_calls.h"

namespace vrel {

namespace {

// Positions above this cannot be told apart from the all-ones failure value.
constexpr off_t largestPosition = static_cast<off_t>(UINT32_MAX) - 1;

int whenceOf(SeekOrigin origin) {
    switch (origin) {
    case SeekOrigin::Begin: return SEEK_SET;
    case SeekOrigin::Current: return SEEK_CUR;
    case SeekOrigin::End: return SEEK_END;
    }
    return SEEK_SET;
}

}  // namespace

bool lockWithin(int fd, int operation, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (systemCalls().flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
}

FileStreamBase::~FileStreamBase() { close(); }

void FileStreamBase::open(const std::string& name, bool forReading, ReadLock lock, std::chrono::milliseconds wait) {
    std::string full = fullPathName(name);
    // Non-blocking only for the open itself: a FIFO without a partner would
    // otherwise hold the program forever.
    int flags = (forReading ? O_RDONLY : (O_WRONLY | O_CREAT)) | O_CLOEXEC | O_NONBLOCK;
    int fd = full.empty() ? -1 : ::open(full.c_str(), flags, 0666);
    if (fd < 0) {
        if (!full.empty() && errno == ENOENT) {
            // A missing folder on the way is a failed open, not a missing file.
            std::string folder = removeFileSpec(full);
            struct stat info;
            if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                throw StreamError(StreamError::NotFound, name);
            }
        }
        throw StreamError(StreamError::OpenFailed, name);
    }
    struct stat info;
    int status = ::fcntl(fd, F_GETFL);
    bool usable = status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 && ::fstat(fd, &info) == 0 &&
                  !S_ISDIR(info.st_mode);
    // Readers share a file, a writer has it alone: the print job's workers
    // (and parallel runs) may read one photo at once, and no reader sees a
    // file being rewritten. A device or a FIFO could hand out endless data
    // or none, ever.
    if (forReading && usable && !S_ISREG(info.st_mode)) usable = false;
    const int operation = forReading && lock == ReadLock::Shared ? LOCK_SH : LOCK_EX;
    const bool unlocked = forReading && lock == ReadLock::None;
    if (!usable || (!unlocked && !lockWithin(fd, operation, wait))) {
        ::close(fd);
        throw StreamError(StreamError::OpenFailed, name);
    }
    // Truncate only once the file is ours, so a held file is left intact.
    if (!forReading && ::ftruncate(fd, 0) != 0 && S_ISREG(info.st_mode)) {
        ::close(fd);
        throw StreamError(StreamError::OpenFailed, name);
    }
    close();
    handle_ = fd;
    path_ = full;
}

void FileStreamBase::close() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

void FileStreamBase::checkOpen() const {
    if (handle_ < 0) throw StreamError(StreamError::InvalidStream);
}

uint32_t FileStreamBase::seekHandle(int32_t offset, SeekOrigin origin) {
    off_t before = ::lseek(handle_, 0, SEEK_CUR);
    off_t position = ::lseek(handle_, offset, whenceOf(origin));
    if (position < 0) throw StreamError(StreamError::SeekFailed);
    if (position > largestPosition) {
        // A failed move leaves the stream where it was.
        if (before >= 0) ::lseek(handle_, before, SEEK_SET);
        throw StreamError(StreamError::SeekFailed);
    }
    return static_cast<uint32_t>(position);
}

uint32_t FileStreamBase::tellHandle() {
    off_t position = ::lseek(handle_, 0, SEEK_CUR);
    if (position < 0 || position > largestPosition) throw StreamError(StreamError::OperationFailed, path_);
    return static_cast<uint32_t>(position);
}

uint32_t FileStreamBase::sizeHandle() {
    off_t current = ::lseek(handle_, 0, SEEK_CUR);
    if (current < 0) throw StreamError(StreamError::OperationFailed, path_);
    off_t end = ::lseek(handle_, 0, SEEK_END);
    if (end < 0) throw StreamError(StreamError::OperationFailed, path_);
    if (::lseek(handle_, current, SEEK_SET) < 0) throw StreamError(StreamError::OperationFailed, path_);
    if (end > largestPosition) throw StreamError(StreamError::OperationFailed, path_);
    return static_cast<uint32_t>(end);
}

FileReadStream::FileReadStream(const std::string& name) { open(name, true); }

FileReadStream::FileReadStream(const File& file, ReadLock lock, std::chrono::milliseconds wait) {
    open(file.fullPath(), true, lock, wait);
}

uint32_t FileReadStream::read(void* buffer, uint32_t count) {
    checkOpen();
    size_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // One request, but a signal or a pipe may hand the bytes over in pieces.
    while (total < count) {
        ssize_t n = systemCalls().read(handle_, bytes + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw StreamError(StreamError::ReadFailed, path_);
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<uint32_t>(total);
}

uint32_t FileReadStream::size() {
    checkOpen();
    return sizeHandle();
}

uint32_t FileReadStream::seek(int32_t offset, SeekOrigin origin) {
    checkOpen();
    return seekHandle(offset, origin);
}

void FileReadStream::skip(uint32_t count) {
    checkOpen();
    try {
        // A skip beyond 2 GiB cannot be expressed as one move.
        if (count > static_cast<uint32_t>(INT32_MAX)) throw StreamError(StreamError::SeekFailed);
        seekHandle(static_cast<int32_t>(count), SeekOrigin::Current);
    } catch (const StreamError& error) {
        if (error.code == StreamError::SeekFailed) throw StreamError(StreamError::InsufficientData);
        throw;
    }
}

uint32_t FileReadStream::tell() {
    checkOpen();
    return tellHandle();
}

FileWriteStream::FileWriteStream(const File& file) { open(file.fullPath(), false); }

FileWriteStream::FileWriteStream(const std::string& name) { open(name, false); }

void FileWriteStream::write(const void* buffer, uint32_t count) {
    checkOpen();
    if (writeAll(handle_, buffer, count) != 0) throw StreamError(StreamError::WriteFailed, path_);
}

void FileWriteStream::flush() {
    checkOpen();
    if (systemCalls().fsync(handle_) != 0 && errno != EINVAL) throw StreamError(StreamError::WriteFailed, path_);
}

uint32_t FileWriteStream::seek(int32_t offset, SeekOrigin origin) {
    checkOpen();
    return seekHandle(offset, origin);
}

uint32_t FileWriteStream::tell() {
    checkOpen();
    return tellHandle();
}

uint32_t FileWriteStream::size() {
    checkOpen();
    return sizeHandle();
}

}  // namespace vrel
