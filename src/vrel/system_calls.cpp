/*
 * Routes system calls through a table of function pointers reached by one atomic pointer. A scoped
 * object swaps in another table and puts back the one it found, so nested scopes must end in
 * reverse order, and a table must outlive its scope.
 */
#include "vrel/system_calls.h"

#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vrel {

namespace {

const SystemCalls kernelCalls{::read, ::write, ::fsync, ::flock};

std::atomic<const SystemCalls*>& current() {
    static std::atomic<const SystemCalls*> calls{&kernelCalls};
    return calls;
}

}  // namespace

const SystemCalls& systemCalls() { return *current().load(std::memory_order_acquire); }

const SystemCalls& realSystemCalls() { return kernelCalls; }

int writeAll(int descriptor, const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t total = 0;
    while (total < count) {
        const ssize_t written = systemCalls().write(descriptor, bytes + total, count - total);
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno; ending here also keeps the loop from spinning without
        // progress.
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        total += static_cast<size_t>(written);
    }
    return 0;
}

ScopedSystemCalls::ScopedSystemCalls(const SystemCalls& calls)
    : previous_(current().exchange(&calls, std::memory_order_acq_rel)) {}

ScopedSystemCalls::~ScopedSystemCalls() { current().store(previous_, std::memory_order_release); }

}  // namespace vrel
