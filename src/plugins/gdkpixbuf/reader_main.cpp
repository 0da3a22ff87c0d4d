// gdkpixbuf-reader: measures and decodes pictures with GdkPixbuf (and
// libwebp for reduced WebP pictures), one after another, in a process of its
// own. GdkPixbuf's loaders cannot be interrupted, and some pictures (an SVG
// full of filters, an animation of many frames) take minutes or gigabytes
// within a few kilobytes; the module watches each picture's time and memory
// and ends this process when one passes them, the kernel's limits end what
// it misses, and a loader that crashes takes only this process along.
//
// Usage: gdkpixbuf-reader serve PARENT_PID  <socket
// The requests and replies are described in reader_reply.h.

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "image/colour_space.h"
#include "loaders/memory_budget.h"
#include "spi_interface.h"
#include "picture_kind.h"
#include "picture_reader.h"
#include "quiet_log.h"
#include "reader_reply.h"

namespace {

using namespace velloquin_gdkpixbuf;

// The module ends a picture after 10 seconds of processor time; this stops
// a picture whose module could not watch it, well after that.
constexpr rlim_t cpuSeconds = 600;
// Libraries, the file and a loader's small allocations, beyond the budget
// that the picture and its decoder's working memory are held to.
constexpr rlim_t memorySlack = rlim_t{512} << 20;

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit wanted{soft, hard};
    setrlimit(resource, &wanted);
}

// Seconds of processor time one picture may take here; tests shorten it.
rlim_t pictureSeconds() {
    const char* text = std::getenv("VELLOQUIN_READER_PICTURE_SECONDS");
    char* end = nullptr;
    const unsigned long seconds = text ? std::strtoul(text, &end, 10) : 0;
    return text && end != text && *end == '\0' && seconds > 0 && seconds < cpuSeconds ? seconds : cpuSeconds;
}

// The kernel counts the processor time of the whole process, so the limit
// is moved before each picture to bound that picture alone. The hard limit
// stays as inherited: a process may not raise it again.
void limitPictureTime(rlim_t seconds) {
    rusage usage{};
    rlimit current{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &current) != 0) return;
    // The kernel compares the sum of both, to the microsecond.
    const auto microseconds =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    const auto used = static_cast<rlim_t>(microseconds / 1000000L) + 1;
    const rlim_t soft = current.rlim_max == RLIM_INFINITY ? used + seconds : std::min(used + seconds, current.rlim_max);
    limit(RLIMIT_CPU, soft, current.rlim_max);
}

void limitResources() {
    limit(RLIMIT_CORE, 0, 0);
    // Nothing but the reply is written.
    const rlim_t largestReply = sizeof(ReaderReply) + vrel::memoryBudget + vrel::maxProfileBytes;
    limit(RLIMIT_FSIZE, largestReply, largestReply);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow memory would count as data.
    limit(RLIMIT_DATA, vrel::memoryBudget + memorySlack, vrel::memoryBudget + memorySlack);
#endif
}

bool writeAll(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool readInput(int input, std::vector<uint8_t>& data) {
    struct stat status {};
    if (fstat(input, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (!vrel::withinMemoryBudget(size)) return false;
    data.resize(size);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = pread(input, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

int32_t resultOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done: return SPI_SUCCESS;
    case Outcome::Unreadable: return SPI_UNKNOWN_FORMAT;
    case Outcome::Damaged: return SPI_BROKEN_DATA;
    case Outcome::TooLarge: return SPI_NO_MEMORY;
    }
    return SPI_INTERNAL_ERROR;
}

ReaderReply replyWith(int32_t result) {
    ReaderReply reply;
    reply.magic = readerReplyMagic;
    reply.result = result;
    return reply;
}

bool measure(int out, PictureKind kind, const std::vector<uint8_t>& data) {
    Measurement measurement;
    const Outcome outcome = measurePicture(kind, data.data(), data.size(), measurement);
    ReaderReply reply = replyWith(resultOf(outcome));
    if (outcome == Outcome::Done) {
        reply.width = measurement.width;
        reply.height = measurement.height;
        reply.bitCount = measurement.depth;
    }
    return writeAll(out, &reply, sizeof reply);
}

// The picture's rows in the interface's layout, one row at a time, and its
// profile after them.
bool writePicture(int out, const GdkPixbuf* picture, const FileColour& colour) {
    const std::vector<uint8_t>& profile = colour.profile;
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const auto sourceStride = static_cast<size_t>(gdk_pixbuf_get_rowstride(picture));
    const uint8_t* source = gdk_pixbuf_read_pixels(picture);

    ReaderReply reply = replyWith(SPI_SUCCESS);
    reply.width = width;
    reply.height = height;
    reply.bitCount = channels * 8;
    reply.profileSize = static_cast<uint32_t>(profile.size());
    reply.colourUnusable = colour.unusable ? 1 : 0;
    if (!writeAll(out, &reply, sizeof reply)) return false;

    std::vector<uint8_t> row(replyStride(width, reply.bitCount), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * sourceStride;
        uint8_t* target = row.data();
        // GdkPixbuf's alpha is straight, as the interface wants it.
        for (int x = 0; x < width; ++x, in += channels, target += channels) {
            target[0] = in[2];
            target[1] = in[1];
            target[2] = in[0];
            if (channels == 4) target[3] = in[3];
        }
        if (!writeAll(out, row.data(), row.size())) return false;
    }
    return writeAll(out, profile.data(), profile.size());
}

bool writeReduced(int out, const ReducedPicture& picture, const FileColour& colour) {
    ReaderReply reply = replyWith(SPI_SUCCESS);
    reply.width = picture.width;
    reply.height = picture.height;
    reply.bitCount = picture.channels * 8;
    reply.profileSize = static_cast<uint32_t>(colour.profile.size());
    reply.colourUnusable = colour.unusable ? 1 : 0;
    return writeAll(out, &reply, sizeof reply) && writeAll(out, picture.pixels.data(), picture.pixels.size()) &&
           writeAll(out, colour.profile.data(), colour.profile.size());
}

bool decode(int out, PictureKind kind, const std::vector<uint8_t>& data, Size wanted) {
    Pixbuf picture;
    ReducedPicture reduced;
    FileColour colour;
    const Outcome outcome = readPicture(kind, data.data(), data.size(), wanted, picture, reduced, colour);
    if (outcome != Outcome::Done) {
        const ReaderReply reply = replyWith(resultOf(outcome));
        return writeAll(out, &reply, sizeof reply);
    }
    return picture ? writePicture(out, picture.get(), colour) : writeReduced(out, reduced, colour);
}

// One request: the picture from `input`, the reply to `out`.
bool answer(const ReaderRequest& request, int input, int out) {
    std::vector<uint8_t> data;
    try {
        if (!readInput(input, data)) {
            const ReaderReply reply = replyWith(SPI_READ_ERROR);
            return writeAll(out, &reply, sizeof reply);
        }
        const PictureKind kind = recognise(data.data(), data.size());
        if (kind == PictureKind::None) {
            const ReaderReply reply = replyWith(SPI_UNKNOWN_FORMAT);
            return writeAll(out, &reply, sizeof reply);
        }
        if (request.task == ReaderTask::Measure) return measure(out, kind, data);
        return decode(out, kind, data, Size{request.width, request.height});
    } catch (const std::bad_alloc&) {
        data = {};
        const ReaderReply reply = replyWith(SPI_NO_MEMORY);
        return writeAll(out, &reply, sizeof reply);
    }
}

// Takes one request and its two descriptors; false when the module has gone
// or sent something else.
bool takeRequest(ReaderRequest& request, int& input, int& out) {
    RequestMessage message;
    ssize_t got;
    while ((got = recvmsg(STDIN_FILENO, &message.header, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    request = message.request;
    const cmsghdr* descriptors = CMSG_FIRSTHDR(&message.header);
    const bool both = descriptors && descriptors->cmsg_level == SOL_SOCKET && descriptors->cmsg_type == SCM_RIGHTS &&
                      descriptors->cmsg_len == CMSG_LEN(2 * sizeof(int));
    int fds[2] = {-1, -1};
    if (descriptors && descriptors->cmsg_level == SOL_SOCKET && descriptors->cmsg_type == SCM_RIGHTS) {
        const size_t count = (descriptors->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        int received[2] = {-1, -1};
        std::memcpy(received, CMSG_DATA(descriptors), std::min<size_t>(count, 2) * sizeof(int));
        if (both) {
            fds[0] = received[0];
            fds[1] = received[1];
        } else {
            for (size_t i = 0; i < std::min<size_t>(count, 2); ++i) close(received[i]);
        }
    }
    if (got != static_cast<ssize_t>(sizeof request) || !both || request.magic != readerRequestMagic ||
        (request.task != ReaderTask::Measure && request.task != ReaderTask::Decode)) {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        return false;
    }
    input = fds[0];
    out = fds[1];
    return true;
}

int serve() {
    const rlim_t seconds = pictureSeconds();
    for (;;) {
        ReaderRequest request;
        int input = -1;
        int out = -1;
        if (!takeRequest(request, input, out)) return 0;
        limitPictureTime(seconds);
        const bool written = answer(request, input, out);
        close(input);
        close(out);
        if (!written) return 1;
        // What the picture took goes back before the next one.
        malloc_trim(0);
        const uint32_t done = request.magic;
        if (send(STDIN_FILENO, &done, sizeof done, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof done)) return 0;
    }
}

}  // namespace

// The reader must not outlive the program that waits for it (a slow SVG
// would run on to its time limit): it dies with the thread that started it.
// A parent that died before this line ran is caught by its number.
bool tiedToParent(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 3) return true;
    char* end = nullptr;
    const long parent = std::strtol(argv[2], &end, 10);
    return end != argv[2] && *end == '\0' && parent == static_cast<long>(getppid());
}

// An exception that escapes a library (a thread it could not start, say)
// ends the reader abnormally; only memory running out ends it as a failed
// allocation does, by abort(), which the module reports as too large.
[[noreturn]] void endOnEscapedException() {
    try {
        if (const std::exception_ptr escaped = std::current_exception()) std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (...) {
    }
    _exit(1);
}

int main(int argc, char** argv) {
    std::set_terminate(&endOnEscapedException);
    if (!tiedToParent(argc, argv)) _exit(1);
    limitResources();
    silenceLibraryLogs();
    if (argc != 3 || std::string_view(argv[1]) != serveTask) return 2;
    int status = 1;
    try {
        status = serve();
    } catch (...) {
        status = 1;
    }
    // Straight out: nothing the libraries left behind needs tidying.
    _exit(status);
}
