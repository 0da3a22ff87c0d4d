#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vrel {

class DataReadStream;
class Image;

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
};

// What a caller would rather have than the picture as stored, from a decoder
// that can deliver it for less work than the caller would spend; a decoder
// that cannot ignores it.
struct DecodeRequest {
    // Reduced, as long as at least this many pixels are kept across and down
    // (or the whole length where that is shorter), counted as the picture
    // stands upright. 0 x 0: the full picture.
    PixelSize sufficientSize;
    // Turned a quarter clockwise once it stands upright: in its pixels, or,
    // where moving them would cost more, by marking the image turned on the
    // page (Image::turnedOnPage). A caller that wants it turned checks the
    // picture's orientation afterwards.
    bool quarterTurn = false;
    // What readInfo said of this stream's picture just before, when the
    // caller asked: a decoder that would read the header again to plan its
    // work may take this instead (what it delivers is checked all the same).
    std::optional<ImageInfo> header;
};

// Extension codes.
// clang-format off
enum ImageFormat : int32_t {
    FormatOther = 0, FormatBmp = 1, FormatPng = 2, FormatJpeg = 3, FormatTiff = 4, FormatGif = 5,
};
// clang-format on
// Kinds of list entries; 0 means "no built-in decoder".
enum FileKind : int32_t { KindOther = 0, KindBmp = 1, KindPng = 2, KindJpeg = 3, KindGif = 4 };

// A decoder. Callers set `stream` (not owned), then call decode or readInfo once.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    virtual void decode(Image& image) = 0;
    virtual ImageInfo readInfo() = 0;

    DataReadStream* stream = nullptr;
    DecodeRequest request;

protected:
    // Throws StreamError InvalidStream when no stream is set.
    DataReadStream& checkedStream() const;
};

int32_t formatFromPath(const std::string& path);
int32_t kindFromPath(const std::string& path);

}  // namespace vrel
