#include "reader_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// Limits of one picture, watched from here: the reader's processor-time
// limit would add up over all the pictures it reads, so it has none of its
// own while it serves.
constexpr std::chrono::seconds pictureDeadline{60};
constexpr double pictureCpuSeconds = 10;
// Libraries, the file and a loader's small allocations, beyond the budget
// that the picture and its decoder's working memory are held to.
constexpr uint64_t memorySlack = uint64_t{512} << 20;
// A reader is replaced after this many pictures, so that whatever the
// loaders leak stays bounded.
constexpr int picturesPerReader = 64;
constexpr std::chrono::milliseconds watchInterval{50};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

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

// Processor seconds the process has used, and its resident bytes; negative
// when they cannot be read.
// The text of /proc/PID/NAME, or false.
bool readProcessFile(pid_t pid, const char* name, char* text, size_t size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file) return false;
    const ssize_t got = read(file.get(), text, size - 1);
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

double processorSeconds(pid_t pid) {
    char text[1024];
    if (!readProcessFile(pid, "stat", text, sizeof text)) return -1;
    // The command name may hold anything; the fields follow its last ')'.
    const char* fields = std::strrchr(text, ')');
    unsigned long user = 0;
    unsigned long system = 0;
    if (!fields || std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    static const long ticks = sysconf(_SC_CLK_TCK);
    return static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
}

// Unused where the address sanitizer runs: its shadow memory would count.
[[maybe_unused]] int64_t residentBytes(pid_t pid) {
    char text[256];
    if (!readProcessFile(pid, "statm", text, sizeof text)) return -1;
    unsigned long size = 0;
    unsigned long resident = 0;
    if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return -1;
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

int32_t knownResult(int32_t result) {
    switch (result) {
    case SPI_SUCCESS:
    case SPI_UNKNOWN_FORMAT:
    case SPI_BROKEN_DATA:
    case SPI_NO_MEMORY:
    case SPI_READ_ERROR: return result;
    default: return SPI_BROKEN_DATA;
    }
}

// What a reader's end says: ended by its processor-time limit, aborted
// because an allocation failed (as GLib and Rust code do), or ended
// abnormally, which says nothing of the picture.
int32_t resultOfEnding(int status) {
    if (!WIFSIGNALED(status)) return SPI_HELPER_FAILED;
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU) return SPI_CANCELLED;
    return signal == SIGABRT ? SPI_NO_MEMORY : SPI_HELPER_FAILED;
}

// Once the system has refused a reader, the module starts no other: every
// later picture would wait for the same refusal, one after another.
std::atomic<bool>& readerRefused() {
    static std::atomic<bool> refused{false};
    return refused;
}

// The depth the host is told. Samples of 10 or 12 bits (HDR photos, HEIF and
// AVIF) have no depth of their own in the interface: they are told as 16 bits
// a sample, as a 16-bit PNG is; a header that does not tell is shown as what
// is delivered most.
int32_t shownDepth(int32_t stored) {
    switch (stored) {
    // clang-format off
    case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32: case 48: case 64: return stored;
    // clang-format on
    default: break;
    }
    if (stored > 24 && stored < 48 && stored % 3 == 0) return 48;
    if (stored > 32 && stored < 64 && stored % 4 == 0) return 64;
    return 24;
}

// The calling thread's reader: started by the thread's first picture, kept
// for the next ones, replaced after a failure, a limit or picturesPerReader
// pictures. It is started by this thread so that it dies with it (the
// reader asks for that), and ends when the thread does.
class ReaderConnection {
public:
    ReaderConnection() = default;
    ~ReaderConnection() { end(); }
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    // Runs one request on the picture; on SPI_SUCCESS, `reply` holds the
    // reply's record and `replyFile` the whole reply.
    int32_t run(const ReaderRequest& request, const uint8_t* data, size_t length, ReaderReply& reply,
                FileDescriptor& replyFile) {
        if (readerRefused()) return SPI_HELPER_NOT_STARTED;
        FileDescriptor input(memfd_create("picture", MFD_CLOEXEC));
        replyFile.reset(memfd_create("reply", MFD_CLOEXEC));
        // No descriptor left to hand a reader its picture.
        if (!input || !replyFile) {
            readerRefused() = true;
            return SPI_HELPER_NOT_STARTED;
        }
        if (!writeAll(input.get(), data, length)) return SPI_NO_MEMORY;
        // A reader that ended since its last picture is replaced once.
        bool sent = false;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (!ready() && !start()) return SPI_HELPER_NOT_STARTED;
            sent = send(request, input.get(), replyFile.get());
            if (!sent) end();
        }
        if (!sent) return SPI_HELPER_FAILED;
        const int32_t result = await(request.magic);
        if (result != SPI_SUCCESS) {
            end();
            return result;
        }
        if (++served_ >= picturesPerReader) end();
        if (!readAt(replyFile.get(), &reply, sizeof reply, 0) || reply.magic != readerReplyMagic)
            return SPI_BROKEN_DATA;
        const int32_t answered = knownResult(reply.result);
        // A reader that failed on a picture may have been left in any state.
        if (answered != SPI_SUCCESS) end();
        return answered;
    }

private:
    bool ready() const { return pid_ > 0 && owner_ == getpid(); }

    bool start() {
        end();
        const std::string path = readerPath();
        if (path.empty()) return false;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            readerRefused() = true;
            return false;
        }
        FileDescriptor mine(ends[0]);
        const FileDescriptor theirs(ends[1]);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
        char* arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>(serveTask), parent.data(), nullptr};
        pid_t pid = -1;
        const int failure = posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // No process left (RLIMIT_NPROC), or no memory for one. A reader that
        // is not there to be run was seen by readerAvailable() already.
        if (failure != 0) {
            if (failure == EAGAIN || failure == ENOMEM) readerRefused() = true;
            return false;
        }
        pid_ = pid;
        owner_ = getpid();
        served_ = 0;
        socket_.reset(mine.release());
        return true;
    }

    // Ends the reader and waits for it; a forked copy of this connection
    // only lets go of the parent's.
    void end() {
        if (pid_ > 0 && owner_ == getpid()) {
            socket_.reset();
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        socket_.reset();
        pid_ = -1;
        served_ = 0;
    }

    bool send(const ReaderRequest& request, int input, int reply) {
        RequestMessage message;
        message.request = request;
        cmsghdr* descriptors = CMSG_FIRSTHDR(&message.header);
        descriptors->cmsg_level = SOL_SOCKET;
        descriptors->cmsg_type = SCM_RIGHTS;
        descriptors->cmsg_len = CMSG_LEN(2 * sizeof(int));
        const int both[2] = {input, reply};
        std::memcpy(CMSG_DATA(descriptors), both, sizeof both);
        for (;;) {
            const ssize_t sent = sendmsg(socket_.get(), &message.header, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            return sent == static_cast<ssize_t>(sizeof message.request);
        }
    }

    // Waits for the reader's answer while it keeps within the picture's
    // limits; SPI_SUCCESS once it has answered.
    int32_t await(uint32_t magic) {
        const auto deadline = std::chrono::steady_clock::now() + pictureDeadline;
        const double cpuAtStart = processorSeconds(pid_);
        for (;;) {
            pollfd wait{socket_.get(), POLLIN, 0};
            const int ready = poll(&wait, 1, static_cast<int>(watchInterval.count()));
            if (ready < 0 && errno != EINTR) return SPI_INTERNAL_ERROR;
            if (ready > 0) {
                uint32_t answer = 0;
                const ssize_t got = recv(socket_.get(), &answer, sizeof answer, 0);
                if (got == static_cast<ssize_t>(sizeof answer) && answer == magic) return SPI_SUCCESS;
                if (got < 0 && errno == EINTR) continue;
                return endedReader();
            }
            if (std::chrono::steady_clock::now() >= deadline) return SPI_CANCELLED;
            const double cpu = processorSeconds(pid_);
            if (cpuAtStart >= 0 && cpu - cpuAtStart > pictureCpuSeconds) return SPI_CANCELLED;
#if !defined(__SANITIZE_ADDRESS__)
            // The address sanitizer's shadow memory would count.
            if (residentBytes(pid_) > static_cast<int64_t>(vrel::memoryBudget + memorySlack)) return SPI_NO_MEMORY;
#endif
        }
    }

    // The result for a reader that went away without answering.
    int32_t endedReader() {
        socket_.reset();
        int status = 0;
        pid_t done;
        while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        // Reaped elsewhere (children ignored): nothing tells why.
        return done < 0 ? SPI_HELPER_FAILED : resultOfEnding(status);
    }

    pid_t pid_ = -1;
    pid_t owner_ = -1;
    int served_ = 0;
    FileDescriptor socket_;
};

ReaderConnection& threadReader() {
    thread_local ReaderConnection connection;
    return connection;
}

int32_t runReader(ReaderTask task, int32_t width, int32_t height, const uint8_t* data, size_t length,
                  ReaderReply& reply, FileDescriptor& replyFile) {
    ReaderRequest request;
    request.magic = readerRequestMagic;
    request.task = task;
    request.width = width;
    request.height = height;
    return threadReader().run(request, data, length, reply, replyFile);
}

}  // namespace

int32_t measureInReader(const uint8_t* data, size_t length, SpiPictureInfo& info) {
    ReaderReply reply;
    FileDescriptor replyFile;
    const int32_t result = runReader(ReaderTask::Measure, 0, 0, data, length, reply, replyFile);
    if (result != SPI_SUCCESS) return result;
    if (reply.width < 1 || reply.height < 1) return SPI_BROKEN_DATA;
    info = SpiPictureInfo{};
    info.width = reply.width;
    info.height = reply.height;
    // A header that does not tell is shown as what is delivered most.
    info.colorDepth = static_cast<int16_t>(shownDepth(reply.bitCount));
    return SPI_SUCCESS;
}

int32_t decodeInReader(const uint8_t* data, size_t length, int32_t width, int32_t height, void** headerBlock,
                       void** pixelBlock) {
    ReaderReply reply;
    FileDescriptor replyFile;
    const int32_t result =
        runReader(ReaderTask::Decode, std::max(width, 0), std::max(height, 0), data, length, reply, replyFile);
    if (result != SPI_SUCCESS) return result;
    if (reply.width < 1 || reply.height < 1 || (reply.bitCount != 24 && reply.bitCount != 32)) return SPI_BROKEN_DATA;
    const uint64_t pixelBytes = replyStride(reply.width, reply.bitCount) * static_cast<uint64_t>(reply.height);
    if (!vrel::withinMemoryBudget(pixelBytes)) return SPI_NO_MEMORY;
    // The reader leaves out a profile larger than this: a reply that holds
    // one is not the reader's.
    const uint64_t profileBytes = reply.profileSize;
    if (profileBytes > vrel::maxProfileBytes) return SPI_BROKEN_DATA;
    struct stat status {};
    if (fstat(replyFile.get(), &status) != 0 ||
        static_cast<uint64_t>(status.st_size) < sizeof reply + pixelBytes + profileBytes)
        return SPI_BROKEN_DATA;

    // The classic header when the file's colours are not described, the V5
    // header with the profile after it when they are. Colours that cannot be
    // used are told as a linked profile, which the host never opens.
    const bool unusable = profileBytes == 0 && reply.colourUnusable != 0;
    const size_t headerBytes = profileBytes != 0 || unusable ? sizeof(SpiBitmapV5Header) : sizeof(SpiBitmapInfoHeader);
    struct BlockFree {
        void operator()(void* block) const { std::free(block); }
    };
    std::unique_ptr<uint8_t, BlockFree> header(static_cast<uint8_t*>(std::malloc(headerBytes + profileBytes)));
    std::unique_ptr<void, BlockFree> pixels(std::malloc(static_cast<size_t>(pixelBytes)));
    if (!header || !pixels) return SPI_NO_MEMORY;
    if (!readAt(replyFile.get(), pixels.get(), static_cast<size_t>(pixelBytes), sizeof reply)) return SPI_BROKEN_DATA;
    if (!readAt(replyFile.get(), header.get() + headerBytes, profileBytes, sizeof reply + pixelBytes))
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
