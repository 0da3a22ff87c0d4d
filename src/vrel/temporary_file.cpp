#include "vrel/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace vrel {

namespace {

// The paths a signal handler must remove. A handler can only reach global
// state, and may not allocate or lock: fixed buffers, each published by an
// atomic state once its path is complete.
enum SlotState : int { SlotFree = 0, SlotWriting = 1, SlotActive = 2 };

struct Slot {
    std::atomic<int> state{SlotFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

// More than the program ever has at once: one output and one print job.
constexpr int slotCount = 16;
Slot slots[slotCount];

// The slot now holding `path`, or -1 when none is free or the path does not
// fit (the file is then still removed by its owner, only not on a signal).
int registerPath(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int index = 0; index < slotCount; ++index) {
        int expected = SlotFree;
        if (!slots[index].state.compare_exchange_strong(expected, SlotWriting)) continue;
        std::memcpy(slots[index].path, path.c_str(), path.size() + 1);
        slots[index].state.store(SlotActive);
        return index;
    }
    return -1;
}

void unregisterPath(int slot) {
    if (slot >= 0) slots[slot].state.store(SlotFree);
}

}  // namespace

void removeTemporaryFiles() noexcept {
    for (Slot& slot : slots) {
        if (slot.state.load() == SlotActive) ::unlink(slot.path);
    }
}

TemporaryFile::~TemporaryFile() { remove(); }

int TemporaryFile::create(const std::string& pattern) {
    remove();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return errno;
    path_ = name.data();
    descriptor_ = descriptor;
    slot_ = registerPath(path_);
    return 0;
}

int TemporaryFile::close() {
    if (descriptor_ < 0) return 0;
    const int result = ::close(std::exchange(descriptor_, -1));
    // Linux releases the descriptor even when close reports an error.
    return result == 0 ? 0 : errno;
}

void TemporaryFile::release() {
    close();
    forget();
}

void TemporaryFile::remove() {
    if (!exists()) return;
    close();
    // Unlinked before it is forgotten: a signal in between finds nothing left to do.
    ::unlink(path_.c_str());
    forget();
}

void TemporaryFile::forget() {
    unregisterPath(std::exchange(slot_, -1));
    path_.clear();
}

}  // namespace vrel
