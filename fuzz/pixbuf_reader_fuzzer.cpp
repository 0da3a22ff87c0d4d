// Hostile bytes for what gdkpixbuf-reader does, in this process: recognising
// the kind, measuring, and decoding with GdkPixbuf and its loaders. Every
// outcome is a result; a crash, a sanitizer report or a leak is a fault.
//
// The reader runs under limits on time and memory that this target does not
// have, so pictures beyond largestDecoded pixels are only measured, and
// drawings are never rendered: a few hundred bytes of SVG filters rightly
// take minutes, and the reader's limits end them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/gdkpixbuf/picture_kind.h"
#include "plugins/gdkpixbuf/picture_reader.h"
#include "plugins/gdkpixbuf/quiet_log.h"

namespace {

constexpr int64_t largestDecoded = int64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velloquin_gdkpixbuf::silenceLibraryLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velloquin_gdkpixbuf;
    const PictureKind kind = recognise(data, size);
    if (kind == PictureKind::None) return 0;
    storedDepth(kind, data, size);
    Measurement measurement;
    if (measurePicture(kind, data, size, measurement) != Outcome::Done) return 0;
    if (kind == PictureKind::Svg || int64_t{measurement.width} * measurement.height > largestDecoded) return 0;
    Pixbuf picture;
    ReducedPicture reduced;
    velloquin_gdkpixbuf::FileColour colour;
    readPicture(kind, data, size, Size{}, picture, reduced, colour);
    // Reduced as a sheet's cell would want it.
    Pixbuf small;
    ReducedPicture smallReduced;
    readPicture(kind, data, size, Size{measurement.width / 3 + 1, measurement.height / 3 + 1}, small, smallReduced,
                colour);
    return 0;
}
