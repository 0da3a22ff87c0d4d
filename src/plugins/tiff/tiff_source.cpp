/*
 * Lets libtiff read a TIFF from a block of memory through client callbacks. openMemoryTiff passes
 * the MemorySource as the client handle, and the callbacks that need it cast it back, with reads
 * and seeks sharing its `position`. The source must therefore stay at its address, and serve one
 * open handle at a time, until that handle is closed.
 */
#include "tiff_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velloquin_tiff {

namespace {

// Bounds one allocation of libtiff's own, so a hostile header cannot make
// it ask for gigabytes.
constexpr tmsize_t maxLibraryAllocation = tmsize_t(256) * 1024 * 1024;

MemorySource& sourceOf(thandle_t handle) { return *static_cast<MemorySource*>(handle); }

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemorySource& source = sourceOf(handle);
    if (size <= 0 || source.position >= source.length) {
        return 0;
    }
    // Short reads at the end: with length 100 and position 90, a request for 20 copies 10. The
    // check above keeps the subtraction from wrapping.
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), source.length - source.position);
    std::memcpy(buffer, source.data + source.position, count);
    source.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemorySource& source = sourceOf(handle);
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(source.position); break;
    case SEEK_END: base = static_cast<int64_t>(source.length); break;
    default: return static_cast<toff_t>(-1);
    }
    // Relative moves may go backwards: the unsigned offset carries a signed one.
    const int64_t move = static_cast<int64_t>(offset);
    // From the end of 100 bytes, a move of -120 gives -20 and is refused. Forward moves are
    // compared by subtraction because the sum itself could overflow. Landing past the end is
    // allowed; readProc then returns 0.
    if (whence == SEEK_SET ? move < 0 : (move < 0 ? base + move < 0 : move > INT64_MAX - base)) {
        return static_cast<toff_t>(-1);
    }
    source.position = static_cast<uint64_t>(base + move);
    return source.position;
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return sourceOf(handle).length; }

int mapProc(thandle_t handle, void** base, toff_t* size) {
    MemorySource& source = sourceOf(handle);
    *base = const_cast<uint8_t*>(source.data);
    *size = source.length;
    // Nonzero tells libtiff the mapping succeeded, so it may read the bytes directly, without
    // readProc.
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Returning nonzero keeps libtiff from passing the message on to its global handlers.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

TiffHandle openMemoryTiff(MemorySource& source) {
    // libtiff copies these settings while opening, so they can be freed on return.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    source.position = 0;
    return TiffHandle(TIFFClientOpenExt("memory", "r", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                        mapProc, unmapProc, options.get()));
}

}  // namespace velloquin_tiff
