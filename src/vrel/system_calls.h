#pragma once

#include <sys/types.h>

namespace vrel {

// The system calls through which the streams and the output file reach the
// kernel. They stand here, in one place, so that tests can make them fail or
// behave as the kernel may (EINTR, short writes, a failing fsync or flock);
// the program itself never changes them.
struct SystemCalls {
    ssize_t (*read)(int descriptor, void* buffer, size_t count);
    ssize_t (*write)(int descriptor, const void* buffer, size_t count);
    int (*fsync)(int descriptor);
    int (*flock)(int descriptor, int operation);
};

// Writes all `count` bytes through the calls in use, going on after an
// interruption or a short write. 0, or the system's error number (ENOSPC
// where the system took nothing without saying why).
int writeAll(int descriptor, const void* data, size_t count);

// The calls in use: the real ones unless a test's ScopedSystemCalls says otherwise.
const SystemCalls& systemCalls();
// The kernel's own calls.
const SystemCalls& realSystemCalls();

// For tests: replaces the calls while it lives, then puts back the previous ones.
class ScopedSystemCalls {
public:
    explicit ScopedSystemCalls(const SystemCalls& calls);
    ~ScopedSystemCalls();
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

private:
    const SystemCalls* previous_;
};

}  // namespace vrel
