#include "reader_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "image/colour_space.h"
#include "loaders/memory_budget.h"
#include "reader_reply.h"

extern char** environ;

namespace velloquin_gdkpixbuf {

namespace {

// The reader limits its own processor time; this ends one that waits for
// something instead.
constexpr std::chrono::seconds readerDeadline{60};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The reader sits beside this module.
std::string readerPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&readerPath), &info) == 0 || !info.dli_fname) return {};
    const std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    if (slash == std::string::npos) return {};
    return module.substr(0, slash + 1) + readerName;
}

bool writeAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool readAt(int fd, void* buffer, size_t length, uint64_t offset) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

// Starts the reader with the picture as its standard input and the reply
// file as its standard output; nothing else of this process reaches it.
std::optional<pid_t> startReader(const std::string& path, const char* task, int input, int reply) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reply, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signals as a fresh process has them, whatever this one blocks or ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string parent = std::to_string(getpid());
    char* arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>(task), parent.data(), nullptr};
    pid_t pid = -1;
    const int failure = posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) return std::nullopt;
    return pid;
}

// The reader's wait status; a reader past the deadline is killed first.
int waitForReader(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + readerDeadline;
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        // Reaped elsewhere (children ignored): its reply tells.
        if (done < 0 && errno == ECHILD) return 0;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

int32_t knownResult(int32_t result) {
    switch (result) {
    case SPI_SUCCESS:
    case SPI_UNKNOWN_FORMAT:
    case SPI_BROKEN_DATA:
    case SPI_NO_MEMORY:
    case SPI_READ_ERROR:
        return result;
    default:
        return SPI_BROKEN_DATA;
    }
}

// Runs one task of the reader on the picture; on SPI_SUCCESS, `reply` holds
// the reply's record and `replyFile` the whole reply.
int32_t runReader(const char* task, const uint8_t* data, size_t length, ReaderReply& reply,
                  std::unique_ptr<FileDescriptor>& replyFile) {
    const std::string path = readerPath();
    if (path.empty()) return SPI_INTERNAL_ERROR;
    const FileDescriptor input(memfd_create("picture", MFD_CLOEXEC));
    replyFile = std::make_unique<FileDescriptor>(memfd_create("reply", MFD_CLOEXEC));
    if (!input || !*replyFile) return SPI_INTERNAL_ERROR;
    if (!writeAll(input.get(), data, length)) return SPI_NO_MEMORY;

    const std::optional<pid_t> pid = startReader(path, task, input.get(), replyFile->get());
    if (!pid) return SPI_INTERNAL_ERROR;
    const int status = waitForReader(*pid);
    if (WIFSIGNALED(status)) {
        // Ended by its time limits (processor time, the deadline), or aborted
        // because an allocation failed, as GLib and Rust code do.
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || signal == SIGKILL) return SPI_CANCELLED;
        return signal == SIGABRT ? SPI_NO_MEMORY : SPI_BROKEN_DATA;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return SPI_BROKEN_DATA;
    if (!readAt(replyFile->get(), &reply, sizeof reply, 0) || reply.magic != readerReplyMagic) return SPI_BROKEN_DATA;
    return knownResult(reply.result);
}

}  // namespace

int32_t measureInReader(const uint8_t* data, size_t length, SpiPictureInfo& info) {
    ReaderReply reply;
    std::unique_ptr<FileDescriptor> replyFile;
    const int32_t result = runReader(measureTask, data, length, reply, replyFile);
    if (result != SPI_SUCCESS) return result;
    if (reply.width < 1 || reply.height < 1) return SPI_BROKEN_DATA;
    info = SpiPictureInfo{};
    info.width = reply.width;
    info.height = reply.height;
    // A header that does not tell is shown as what is delivered most.
    info.colorDepth = static_cast<int16_t>(reply.bitCount > 0 && reply.bitCount <= 64 ? reply.bitCount : 24);
    return SPI_SUCCESS;
}

int32_t decodeInReader(const uint8_t* data, size_t length, void** headerBlock, void** pixelBlock) {
    ReaderReply reply;
    std::unique_ptr<FileDescriptor> replyFile;
    const int32_t result = runReader(decodeTask, data, length, reply, replyFile);
    if (result != SPI_SUCCESS) return result;
    if (reply.width < 1 || reply.height < 1 || (reply.bitCount != 24 && reply.bitCount != 32))
        return SPI_BROKEN_DATA;
    const uint64_t pixelBytes = replyStride(reply.width, reply.bitCount) * static_cast<uint64_t>(reply.height);
    if (!vrel::withinMemoryBudget(pixelBytes)) return SPI_NO_MEMORY;
    // The reader leaves out a profile larger than this: a reply that holds
    // one is not the reader's.
    const uint64_t profileBytes = reply.profileSize;
    if (profileBytes > vrel::maxProfileBytes) return SPI_BROKEN_DATA;
    struct stat status {};
    if (fstat(replyFile->get(), &status) != 0 ||
        static_cast<uint64_t>(status.st_size) < sizeof reply + pixelBytes + profileBytes)
        return SPI_BROKEN_DATA;

    // The classic header when the file's colours are not described, the V5
    // header with the profile after it when they are. Colours that cannot be
    // used are told as a linked profile, which the host never opens.
    const bool unusable = profileBytes == 0 && reply.colourUnusable != 0;
    const size_t headerBytes =
        profileBytes != 0 || unusable ? sizeof(SpiBitmapV5Header) : sizeof(SpiBitmapInfoHeader);
    struct BlockFree {
        void operator()(void* block) const { std::free(block); }
    };
    std::unique_ptr<uint8_t, BlockFree> header(static_cast<uint8_t*>(std::malloc(headerBytes + profileBytes)));
    std::unique_ptr<void, BlockFree> pixels(std::malloc(static_cast<size_t>(pixelBytes)));
    if (!header || !pixels) return SPI_NO_MEMORY;
    if (!readAt(replyFile->get(), pixels.get(), static_cast<size_t>(pixelBytes), sizeof reply)) return SPI_BROKEN_DATA;
    if (!readAt(replyFile->get(), header.get() + headerBytes, profileBytes, sizeof reply + pixelBytes))
        return SPI_BROKEN_DATA;

    SpiBitmapV5Header info{};
    info.bV5Size = static_cast<uint32_t>(headerBytes);
    info.bV5Width = reply.width;
    info.bV5Height = -reply.height;
    info.bV5Planes = 1;
    info.bV5BitCount = static_cast<uint16_t>(reply.bitCount);
    info.bV5SizeImage = static_cast<uint32_t>(pixelBytes);
    if (unusable) info.bV5CSType = SPI_PROFILE_LINKED;
    if (profileBytes != 0) {
        info.bV5CSType = SPI_PROFILE_EMBEDDED;
        info.bV5ProfileData = static_cast<uint32_t>(headerBytes);
        info.bV5ProfileSize = static_cast<uint32_t>(profileBytes);
    }
    std::memcpy(header.get(), &info, headerBytes);
    *headerBlock = header.release();
    *pixelBlock = pixels.release();
    return SPI_SUCCESS;
}

bool readerAvailable() {
    const std::string path = readerPath();
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace velloquin_gdkpixbuf
