#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrel {

// A moment as a camera writes it: no time zone, read as the local time.
struct CaptureTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;

    // YYYYMMDDhhmmss: moments compare as these numbers do.
    int64_t sortKey() const;
    friend bool operator==(const CaptureTime&, const CaptureTime&) = default;
};

struct Rational {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    friend bool operator==(const Rational&, const Rational&) = default;
};

// What a picture's EXIF block says about how it was taken; each field is
// empty where the block does not hold it or holds it damaged.
struct ExifFacts {
    std::optional<CaptureTime> taken;  // DateTimeOriginal
    std::string camera;                // the maker and the model, as one name
    std::string lens;
    std::optional<Rational> exposure;  // seconds
    std::optional<Rational> aperture;  // the f-number
    std::optional<uint32_t> iso;
    std::optional<Rational> focal;  // millimetres

    friend bool operator==(const ExifFacts&, const ExifFacts&) = default;
};

// The facts of an EXIF block: a TIFF structure, with or without the
// "Exif\0\0" that a JPEG's APP1 segment puts before it. Damage costs the
// fields it touches, never more.
ExifFacts exifFactsFromBlock(const uint8_t* block, size_t length);

// The facts of the picture at `path`, found by its contents: a JPEG's APP1
// segment, a TIFF file's own structure, a PNG's eXIf chunk, a WebP's EXIF
// chunk, a HEIC's or an AVIF's Exif item (through libheif and libavif,
// which decode no pixels for it, once the boxes have shown that the file's
// metadata is within bounds: see heif_metadata_items.h). Any other file, or
// one that cannot be read, has no facts.
ExifFacts readExifFacts(const std::string& path);

}  // namespace vrel
