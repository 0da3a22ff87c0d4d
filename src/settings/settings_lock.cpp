/*
 * Orders a user's runs through a lock on a file of its own. The constructor ends holding the lock,
 * busy, or with neither, and in that last case the caller carries on unlocked.
 */
#include "settings/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vrel/file_stream.h"
#include "vrel/path.h"

namespace vrel {

std::string settingsLockPath(const std::string& settingsFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid())
        return combinePath(runtime, settingsLockFileName);
    return combinePath(settingsFolder, settingsLockFileName);
}

SettingsLock::SettingsLock(const std::string& settingsFolder, Use use, std::chrono::milliseconds wait) {
    const std::string path = settingsLockPath(settingsFolder);
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO from stalling the open
    // before fstat can reject it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return;
    }
    // Only the user may open it, so only the user's runs can hold it.
    if ((info.st_mode & 077) != 0) ::fchmod(descriptor, 0600);
    if (!lockWithin(descriptor, use == Use::Read ? LOCK_SH : LOCK_EX, wait)) {
        // Read errno before close can change it; only EWOULDBLOCK counts as busy.
        busy_ = errno == EWOULDBLOCK;
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

SettingsLock::~SettingsLock() {
    // Closing the descriptor also releases the lock.
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace vrel
