#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velloquin_tiff {

// A TIFF file held in memory; the bytes are borrowed and must outlive the
// handle that reads them.
struct MemorySource {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens the first picture of a TIFF in memory for reading. libtiff's errors
// and warnings are swallowed (a module has no console to talk to); null when
// the data is not a TIFF libtiff can open.
TiffHandle openMemoryTiff(MemorySource& source);

}  // namespace velloquin_tiff
