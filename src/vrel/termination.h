#pragma once

namespace vrel {

// How the process ends when it is not let to finish: every temporary file
// and the private temporary folder are removed first, then the process ends
// with the signal's own status.
//
// Ended this way: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF; SIGSEGV, SIGBUS, SIGABRT
// and SIGFPE too, on a best-effort basis. SIGXFSZ is ignored, so that a write
// past the file-size limit fails with EFBIG and its error path cleans up.
// A signal that the process was started with ignored (nohup) stays ignored.
// A normal exit, Qt's fatal display errors included, removes the same.
// Call once, early in main(), before any thread starts.
void installTerminationHandlers();

// While `descriptor` is set (>= 0), the first SIGINT, SIGTERM or SIGHUP only
// writes its number there as one byte, so that a window can end as if it
// were closed; the next one ends the process at once. -1 undoes it.
void deferTerminationTo(int descriptor);

// Removes every temporary, then ends the process with `signalNumber` as if
// it had not been caught. Async-signal-safe.
[[noreturn]] void endWithSignal(int signalNumber) noexcept;

// Removes every temporary file and the private temporary folder now.
// Async-signal-safe.
void removeTemporaries() noexcept;

}  // namespace vrel
