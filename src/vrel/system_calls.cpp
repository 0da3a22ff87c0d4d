#include "vrel/system_calls.h"

#include <sys/file.h>
#include <unistd.h>

#include <atomic>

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

ScopedSystemCalls::ScopedSystemCalls(const SystemCalls& calls)
    : previous_(current().exchange(&calls, std::memory_order_acq_rel)) {}

ScopedSystemCalls::~ScopedSystemCalls() { current().store(previous_, std::memory_order_release); }

}  // namespace vrel
