#pragma once

#include <cstdint>

#include "vrel/stream.h"

namespace vrel {

// The most a HEIF or AVIF file's metadata may take before a library is let
// near it: libheif and libavif read each metadata item whole, and allocate
// what the file claims before they find that the file is shorter.
inline constexpr uint64_t largestExifItem = uint64_t{1} << 20;
inline constexpr uint64_t largestXmpItem = uint64_t{4} << 20;
// Item locations and properties, a profile of at most 4 MiB among them, and
// metadata kept in the box itself.
inline constexpr uint64_t largestMetaBox = uint64_t{16} << 20;

// Whether the `size` bytes of `stream`, an ISO base media file (HEIF, AVIF),
// have a meta box of at most largestMetaBox bytes, inside the file, whose
// Exif items and MIME items (XMP) are within their bounds. Only the boxes
// are read; a file whose boxes cannot be followed does not fit.
bool heifMetadataFits(DataReadStream& stream, uint32_t size);

}  // namespace vrel
