#include "settings/settings_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "settings/print_settings.h"
#include "support/temp_dir.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

using testsupport::readFile;
using testsupport::TempDir;
using Bytes = std::vector<unsigned char>;

bool runningAsRoot() { return ::geteuid() == 0; }

// Another process that holds an advisory lock on `path` (made when missing)
// until it is let go, as another run of the program or another user would.
class LockHeldElsewhere {
public:
    LockHeldElsewhere(const std::string& path, int operation) {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(release, O_CLOEXEC), 0);
        child_ = ::fork();
        if (child_ == 0) {
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char held = descriptor >= 0 && ::flock(descriptor, operation) == 0 ? 'y' : 'n';
            ::close(release[1]);
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            char ignored;
            // Returns when the parent lets go or ends.
            while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, 'y') << "a lock on " << path;
    }
    ~LockHeldElsewhere() { letGo(); }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    void letGo() {
        if (child_ <= 0) return;
        ::close(release_);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Reads of files whose name ends so fail as a failing disk makes them fail.
const char* unreadableEnding = "";

ssize_t readFailingFor(int descriptor, void* buffer, size_t count) {
    char name[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    if (length > 0 && std::string(name, static_cast<size_t>(length)).ends_with(unreadableEnding)) {
        errno = EIO;
        return -1;
    }
    return ::read(descriptor, buffer, count);
}

class SettingsLockTest : public testing::Test {
protected:
    SettingsLockTest() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    ~SettingsLockTest() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string folder() const { return config.path() + "/velloquin"; }
    std::string dat() const { return folder() + "/velloquin.dat"; }
    std::string ini() const { return folder() + "/velloquin-sheet.ini"; }

    // What a user saved: layout, margins, patterns and sheet options away from the defaults.
    static PrintSettings stored() {
        PrintSettings settings;
        settings.layoutIndex = 4;
        settings.marginLeftMm = 7;
        settings.acceptedFiles = "*.png;*.tif";
        settings.sheet.gapMm = 3;
        settings.sheet.headerTemplate = "{folder}";
        return settings;
    }

    static void expectStored(const PrintSettings& settings) {
        EXPECT_FALSE(settings.readFailed);
        EXPECT_EQ(settings.layoutIndex, 4);
        EXPECT_EQ(settings.marginLeftMm, 7);
        EXPECT_EQ(settings.acceptedFiles, "*.png;*.tif");
        EXPECT_EQ(settings.sheet, stored().sheet);
    }

    static PrintSettings loaded() {
        PrintSettings settings;
        settings.load(nullptr);
        return settings;
    }

    TempDir config;
    TempDir runtime;
};

// Settings that could not be read stand at their defaults for this run, and
// the run writes nothing over them; once they can be read again they are
// there as saved.
TEST_F(SettingsLockTest, WhatCouldNotBeReadIsNeverSavedOver) {
    struct Case {
        const char* name;
        bool lockHeldElsewhere;        // another run holds the lock beyond the wait
        const char* unreadableEnding;  // the disk fails reads of this file
    };
    const Case cases[] = {
        {"another run holds the lock", true, nullptr},
        {"velloquin.dat cannot be read", false, "/velloquin.dat"},
        {"velloquin-sheet.ini cannot be read", false, "/velloquin-sheet.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stored().save();
        const Bytes datBefore = readFile(dat());
        const Bytes iniBefore = readFile(ini());
        {
            std::unique_ptr<LockHeldElsewhere> holder;
            if (c.lockHeldElsewhere) holder = std::make_unique<LockHeldElsewhere>(settingsLockPath(folder()), LOCK_EX);
            SystemCalls failing = realSystemCalls();
            if (c.unreadableEnding) {
                unreadableEnding = c.unreadableEnding;
                failing.read = readFailingFor;
            }
            ScopedSystemCalls seam(failing);

            PrintSettings settings = loaded();
            EXPECT_TRUE(settings.readFailed);
            EXPECT_EQ(settings.layoutIndex, PrintSettings().layoutIndex);
            EXPECT_EQ(settings.sheet, SheetOptions());
            // The window closing with what it showed.
            settings.layoutIndex = 6;
            settings.save();
        }
        EXPECT_EQ(readFile(dat()), datBefore);
        EXPECT_EQ(readFile(ini()), iniBefore);
        expectStored(loaded());
    }
}

// Others may read the settings files (0644) and lock them: that holds up
// nobody. Nor does a lock file that another user planted beside them.
TEST_F(SettingsLockTest, OthersHoldingTheSettingsFilesHoldNothingUp) {
    struct Case {
        const char* name;
        std::function<std::string()> held;
        bool onlyForRoot = false;
    };
    const Case cases[] = {
        {"velloquin.dat", [this] { return dat(); }},
        {"velloquin-sheet.ini", [this] { return ini(); }},
        {"a lock file of another user beside the settings",
         [this] {
             ::unsetenv("XDG_RUNTIME_DIR");
             const std::string planted = folder() + "/velloquin.lock";
             const int descriptor = ::open(planted.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
             EXPECT_GE(descriptor, 0);
             ::close(descriptor);
             EXPECT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
             return planted;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onlyForRoot && !runningAsRoot()) continue;
        stored().save();
        LockHeldElsewhere holder(c.held(), LOCK_EX);
        PrintSettings settings = loaded();
        expectStored(settings);
        settings.layoutIndex = 6;
        settings.save();
        EXPECT_EQ(loaded().layoutIndex, 6);
    }
}

// A load waits for a save that holds the lock a moment, and a save for a load.
TEST_F(SettingsLockTest, ARunThatHoldsTheLockAMomentIsWaitedFor) {
    stored().save();
    for (const int operation : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(operation == LOCK_EX ? "a save in progress" : "a load in progress");
        LockHeldElsewhere holder(settingsLockPath(folder()), operation);
        std::thread finish([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds{100});
            holder.letGo();
        });
        PrintSettings settings = loaded();
        settings.marginRightMm = operation == LOCK_EX ? 5 : 9;
        settings.save();
        finish.join();
        expectStored(settings);
        EXPECT_EQ(loaded().marginRightMm, settings.marginRightMm);
    }
}

// Where nobody else can open it: the user's runtime folder, else beside the
// settings, made 0600 whatever the umask.
TEST_F(SettingsLockTest, TheLockFileIsTheUsersAlone) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool inRuntimeFolder;
    };
    const Case cases[] = {
        {"the runtime folder", [] {}, true},
        {"no runtime folder", [] { ::unsetenv("XDG_RUNTIME_DIR"); }, false},
        {"a relative runtime folder", [] { ::setenv("XDG_RUNTIME_DIR", "run", 1); }, false},
        {"a runtime folder that is a file",
         [this] { ::setenv("XDG_RUNTIME_DIR", runtime.write("file", "x").c_str(), 1); }, false},
    };
    const mode_t previousMask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        c.setUp();
        const std::string expected = (c.inRuntimeFolder ? runtime.path() : folder()) + "/velloquin.lock";
        EXPECT_EQ(settingsLockPath(folder()), expected);
        stored().save();
        expectStored(loaded());
        struct stat status {};
        ASSERT_EQ(::lstat(expected.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ::unlink(expected.c_str());
    }
    ::umask(previousMask);
}

}  // namespace
}  // namespace vrel
