#pragma once

#include <cstddef>
#include <cstdint>

namespace vrel {

// How a picture's stored rows must be turned and mirrored to stand the way
// it was taken, as EXIF numbers it: 1 stored upright, 2 mirrored left to
// right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along the
// main diagonal, 6 to be turned a quarter clockwise, 7 mirrored along the
// other diagonal, 8 to be turned a quarter anticlockwise.
enum class Orientation : int32_t {
    Upright = 1,
    Mirrored = 2,
    HalfTurn = 3,
    MirroredHalfTurn = 4,
    Transposed = 5,
    QuarterClockwise = 6,
    Transversed = 7,
    QuarterAnticlockwise = 8,
};

// Whether the upright picture's width is the stored height.
constexpr bool swapsSides(Orientation orientation) { return static_cast<int32_t>(orientation) >= 5; }

// The orientation tag of an EXIF block as a JPEG file's APP1 segment holds
// it ("Exif\0\0" and a TIFF structure). A block without the tag, with a value
// outside 1…8, or too damaged to read gives Upright: a photo prints as
// stored rather than not at all.
Orientation exifOrientation(const uint8_t* block, size_t length);

}  // namespace vrel
