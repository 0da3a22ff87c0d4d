#pragma once

// How the module and its picture reader (gdkpixbuf-reader) talk. The reader
// serves one request at a time on its standard input, a sequenced-packet
// socket: each request is a ReaderRequest with two descriptors, the picture
// (a regular file) and the file the reply is written to; when the reply is
// written, the reader answers with the request's magic on the socket.

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>

namespace velloquin_gdkpixbuf {

// Written to the reader's standard output: this record, and after it, for a
// decoded picture, `height` rows of replyStride(width, bitCount) bytes each,
// top row first, blue-green-red (and straight alpha for 32 bits), then the
// `profileSize` bytes of the ICC profile that the file embeds.
struct ReaderReply {
    uint32_t magic = 0;
    int32_t result = 0;  // an SPI_ result code
    int32_t width = 0;
    int32_t height = 0;
    // Measuring: bits per pixel as stored (0 when the header does not tell);
    // decoding: 24 or 32.
    int32_t bitCount = 0;
    // Decoding: 0 when the file embeds no profile, or one larger than
    // vrel::maxProfileBytes (which is left out).
    uint32_t profileSize = 0;
    // Decoding: 1 when the file describes colours that cannot be printed as
    // described (and sends no profile).
    uint32_t colourUnusable = 0;
};

inline constexpr uint32_t readerReplyMagic = 0x32525056;  // "VPR2"

enum class ReaderTask : uint32_t { Measure = 1, Decode = 2 };

struct ReaderRequest {
    uint32_t magic = 0;
    ReaderTask task = ReaderTask::Measure;
    // Decoding: enough pixels across and down, as the picture is delivered;
    // 0 x 0 for the whole picture.
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr uint32_t readerRequestMagic = 0x31515256;  // "VRQ1"

// A request as it crosses the socket: the record, and room for its two
// descriptors. It points into itself, so it stays where it was made.
struct RequestMessage {
    RequestMessage() {
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    RequestMessage(const RequestMessage&) = delete;
    RequestMessage& operator=(const RequestMessage&) = delete;

    ReaderRequest request;
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr header{};
};

inline constexpr const char* readerName = "gdkpixbuf-reader";

// The reader's only argument besides its parent's process number.
inline constexpr const char* serveTask = "serve";

constexpr uint64_t replyStride(int64_t width, int32_t bitCount) {
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount / 8) + 3) & ~uint64_t{3};
}

}  // namespace velloquin_gdkpixbuf
