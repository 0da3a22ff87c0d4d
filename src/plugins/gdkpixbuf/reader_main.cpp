// gdkpixbuf-reader: measures or decodes one picture with GdkPixbuf, in a
// process of its own. GdkPixbuf's loaders cannot be interrupted, and some
// pictures (an SVG full of filters, an animation of many frames) take
// minutes or gigabytes within a few kilobytes; here the kernel's limits end
// them, and a loader that crashes takes only this process along.
//
// Usage: gdkpixbuf-reader measure|decode [PARENT_PID]  <picture >reply
// Standard input must be a regular file (the module hands over a memory
// file); the reply is described in reader_reply.h.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// Seconds of processor time one picture may take.
constexpr rlim_t cpuSeconds = 10;
// Libraries, the file and a loader's small allocations, beyond the budget
// that the picture and its decoder's working memory are held to.
constexpr rlim_t memorySlack = rlim_t{512} << 20;

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit wanted{soft, hard};
    setrlimit(resource, &wanted);
}

void limitResources() {
    limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 2);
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

bool readInput(std::vector<uint8_t>& data) {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (!vrel::withinMemoryBudget(size)) return false;
    data.resize(size);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = pread(STDIN_FILENO, data.data() + done, data.size() - done, static_cast<off_t>(done));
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

bool measure(PictureKind kind, const std::vector<uint8_t>& data) {
    Measurement measurement;
    const Outcome outcome = measurePicture(kind, data.data(), data.size(), measurement);
    ReaderReply reply = replyWith(resultOf(outcome));
    if (outcome == Outcome::Done) {
        reply.width = measurement.width;
        reply.height = measurement.height;
        reply.bitCount = measurement.depth;
    }
    return writeAll(STDOUT_FILENO, &reply, sizeof reply);
}

// The picture's rows in the interface's layout, one row at a time, and its
// profile after them.
bool writePicture(const GdkPixbuf* picture, const FileColour& colour) {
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
    if (!writeAll(STDOUT_FILENO, &reply, sizeof reply)) return false;

    std::vector<uint8_t> row(replyStride(width, reply.bitCount), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * sourceStride;
        uint8_t* out = row.data();
        // GdkPixbuf's alpha is straight, as the interface wants it.
        for (int x = 0; x < width; ++x, in += channels, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4) out[3] = in[3];
        }
        if (!writeAll(STDOUT_FILENO, row.data(), row.size())) return false;
    }
    return writeAll(STDOUT_FILENO, profile.data(), profile.size());
}

bool decode(PictureKind kind, const std::vector<uint8_t>& data) {
    Pixbuf picture;
    FileColour colour;
    const Outcome outcome = readPicture(kind, data.data(), data.size(), picture, colour);
    if (outcome != Outcome::Done) {
        const ReaderReply reply = replyWith(resultOf(outcome));
        return writeAll(STDOUT_FILENO, &reply, sizeof reply);
    }
    return writePicture(picture.get(), colour);
}

int run(std::string_view task) {
    std::vector<uint8_t> data;
    if (!readInput(data)) {
        const ReaderReply reply = replyWith(SPI_READ_ERROR);
        return writeAll(STDOUT_FILENO, &reply, sizeof reply) ? 0 : 1;
    }
    const PictureKind kind = recognise(data.data(), data.size());
    if (kind == PictureKind::None) {
        const ReaderReply reply = replyWith(SPI_UNKNOWN_FORMAT);
        return writeAll(STDOUT_FILENO, &reply, sizeof reply) ? 0 : 1;
    }
    const bool written = task == measureTask ? measure(kind, data) : decode(kind, data);
    return written ? 0 : 1;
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

int main(int argc, char** argv) {
    if (!tiedToParent(argc, argv)) _exit(1);
    limitResources();
    silenceLibraryLogs();
    if (argc < 2 || argc > 3 || (std::string_view(argv[1]) != measureTask && std::string_view(argv[1]) != decodeTask))
        return 2;
    int status = 1;
    try {
        status = run(argv[1]);
    } catch (const std::bad_alloc&) {
        const ReaderReply reply = replyWith(SPI_NO_MEMORY);
        status = writeAll(STDOUT_FILENO, &reply, sizeof reply) ? 0 : 1;
    } catch (...) {
        status = 1;
    }
    // Straight out: nothing the libraries left behind needs tidying.
    _exit(status);
}
