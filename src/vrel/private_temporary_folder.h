#pragma once

#include <optional>
#include <string>

namespace vrel {

// The process's own folder for the temporary files of the libraries it uses
// (libcups, Qt's print support): `velloquin-PID-XXXXXX` under the user's
// TMPDIR (or /tmp). TMPDIR points at it while the program runs, so whatever a
// library leaves there goes with the folder at exit or on a signal.

// Removes the folders that processes of this user left behind when they were
// killed outright, makes the folder with its marker and points TMPDIR at it.
// Returns 0, or the system's error number, and then changes nothing (the
// libraries keep using TMPDIR as it was). Call once, early in main(), before any thread starts.
int usePrivateTemporaryFolder();

// The folder, or empty when there is none.
std::string privateTemporaryFolder();

// TMPDIR as the program was started with it, for processes started on the
// user's behalf (a browser); nothing when it was not set.
std::optional<std::string> originalTemporaryFolder();

// Removes the folder and everything in it. Async-signal-safe, and only the
// process that made the folder removes it (a forked child leaves it alone).
void removePrivateTemporaryFolder() noexcept;

// The file in each private folder that says which boot and which PID
// namespace its process runs in.
inline constexpr const char* privateFolderMarkerName = ".velloquin-run";

// Removes the private folders under `base` whose process is gone: named
// exactly `velloquin-PID-XXXXXX`, mode 0700, of this user, holding the marker
// of a run of another boot, or of this boot and PID namespace whose PID no
// longer exists. Anything else stays, a run in another PID namespace
// included; exposed for tests.
void sweepAbandonedTemporaryFolders(const std::string& base);

}  // namespace vrel
