#pragma once

#include <chrono>
#include <string>

namespace vrel {

inline constexpr const char* settingsLockFileName = "velloquin.lock";
// How long a load waits for a save by another run, and a save for a load.
inline constexpr std::chrono::milliseconds settingsLockWait{2000};

// The file that the user's runs lock to read and to replace the settings
// files of `settingsFolder`: velloquin.lock in $XDG_RUNTIME_DIR when that is
// a folder of the user's own, otherwise beside the settings. The settings
// files themselves are never locked: others may read them, and a lock that
// anyone may take is one that anyone may hold for as long as they like.
std::string settingsLockPath(const std::string& settingsFolder);

// The settings lock, held while it lives: shared while the settings are
// read, exclusive while they are replaced.
class SettingsLock {
public:
    enum class Use { Read, Replace };

    // Waits up to `wait` for another run that holds the lock. A lock file
    // that cannot be had (a folder that takes no files, a file of another
    // user) orders nothing and holds nobody up: the settings go unlocked.
    SettingsLock(const std::string& settingsFolder, Use use, std::chrono::milliseconds wait = settingsLockWait);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Another run held the lock for longer than the wait.
    bool busy() const { return busy_; }

private:
    int descriptor_ = -1;
    bool busy_ = false;
};

}  // namespace vrel
