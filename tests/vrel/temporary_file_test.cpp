/*
 * Checks that temporary files and the private temporary folder disappear however a process ends,
 * and that finished output and folders belonging to others stay. Endings that would kill the test
 * itself are played out in forked children, and the parent judges them by wait status and by
 * counting what is left on disk. The children report setup failures through distinct _exit codes,
 * since a gtest assertion in a forked copy would not reach the parent. The last test sets up
 * folders of dead, living and unrelated owners side by side and runs one sweep over them all.
 */
#include "vrel/temporary_file.h"
#include "vrel/private_temporary_folder.h"
#include "vrel/termination.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vrel {
namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Counts direct children only, hidden names included, which matters because the templates used
// here begin with a dot. A folder that does not exist makes the iterator throw.
size_t entriesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(TemporaryFileTest, RemovedUnlessReleased) {
    TempDir dir;
    std::string kept;
    {
        // The inner scope makes both destructors run before the folder is counted below.
        TemporaryFile removed;
        ASSERT_EQ(removed.create(dir.file(".a.XXXXXX")), 0);
        EXPECT_TRUE(fs::exists(removed.path()));
        EXPECT_GE(removed.descriptor(), 0);

        TemporaryFile released;
        ASSERT_EQ(released.create(dir.file(".b.XXXXXX")), 0);
        kept = dir.file("b");
        // The file gets its final name first and is released after that, so up to the release it
        // is still the object's to remove. Of the two files only "b" is left, hence the count of
        // 1.
        ASSERT_EQ(::rename(released.path().c_str(), kept.c_str()), 0);
        released.release();
        EXPECT_FALSE(released.exists());
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_TRUE(fs::exists(kept));
}

TEST(TemporaryFileTest, AFolderThatCannotTakeIt) {
    TempDir dir;
    TemporaryFile file;
    // The error comes back as the errno value itself, not as -1.
    EXPECT_EQ(file.create(dir.file("missing/.a.XXXXXX")), ENOENT);
    EXPECT_FALSE(file.exists());
}

// A child process with an output on its way, a print job in its private
// temporary folder beside a file a library left there, and one finished
// output; then ended by the parent: by a signal, or told to end itself.
enum class Ending { Signal, Exit, Abort, WindowClose };

struct EndingCase {
    const char* name;
    Ending ending;
    // With 0 no signal is sent; the parent writes a byte to the command pipe instead, and the
    // child ends itself on reading it.
    int signalNumber;  // sent by the parent
    bool hangUpIgnoredAtStart;
    int expectedEnd;  // the signal the child ends with; 0: exit status 0
};

TEST(TemporaryFileTest, EveryEndingRemovesTemporaryFiles) {
    const EndingCase cases[] = {
        {"interrupt", Ending::Signal, SIGINT, false, SIGINT},
        {"terminate", Ending::Signal, SIGTERM, false, SIGTERM},
        {"hang up", Ending::Signal, SIGHUP, false, SIGHUP},
        {"quit", Ending::Signal, SIGQUIT, false, SIGQUIT},
        {"broken pipe", Ending::Signal, SIGPIPE, false, SIGPIPE},
        {"alarm", Ending::Signal, SIGALRM, false, SIGALRM},
        {"user signal 1", Ending::Signal, SIGUSR1, false, SIGUSR1},
        {"user signal 2", Ending::Signal, SIGUSR2, false, SIGUSR2},
        {"processor time limit", Ending::Signal, SIGXCPU, false, SIGXCPU},
        {"virtual timer", Ending::Signal, SIGVTALRM, false, SIGVTALRM},
        {"profiling timer", Ending::Signal, SIGPROF, false, SIGPROF},
        {"bad system call", Ending::Signal, SIGSYS, false, SIGSYS},
        {"trace trap", Ending::Signal, SIGTRAP, false, SIGTRAP},
        {"coprocessor stack fault", Ending::Signal, SIGSTKFLT, false, SIGSTKFLT},
        {"power failure", Ending::Signal, SIGPWR, false, SIGPWR},
        {"input possible", Ending::Signal, SIGIO, false, SIGIO},
        {"first real-time signal", Ending::Signal, SIGRTMIN, false, SIGRTMIN},
        {"a later real-time signal", Ending::Signal, SIGRTMIN + 5, false, SIGRTMIN + 5},
        // SIGHUP stays ignored; SIGTERM after it still cleans up.
        {"hang up ignored by the parent", Ending::Signal, SIGHUP, true, SIGTERM},
        {"exit", Ending::Exit, 0, false, 0},
        {"abort", Ending::Abort, 0, false, SIGABRT},
        // A window is woken by its first SIGTERM, ends itself with the signal.
        {"window woken by terminate", Ending::WindowClose, SIGTERM, false, SIGTERM},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir output;
        TempDir userTemporary;
        // "ready" carries one byte from child to parent, "command" one byte the other way. Both
        // must exist before the fork so that each side inherits them.
        int ready[2];
        int command[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(command), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(command[1]);
            // This has to precede the installation of the handlers, since the case is about a
            // process that already ignores SIGHUP when it starts.
            if (c.hangUpIgnoredAtStart) ::signal(SIGHUP, SIG_IGN);
            installTerminationHandlers();
            ::setenv("TMPDIR", userTemporary.path().c_str(), 1);
            // TMPDIR must name the user's folder by now, because the private folder is expected
            // inside it. Afterwards TMPDIR is expected to name the private folder itself, which
            // the check after the next one proves.
            if (usePrivateTemporaryFolder() != 0) ::_exit(105);
            const std::string own = privateTemporaryFolder();
            if (own.rfind(userTemporary.path() + "/velloquin-", 0) != 0) ::_exit(106);
            if (std::string(std::getenv("TMPDIR")) != own) ::_exit(107);
            int woken[2] = {-1, -1};
            if (c.ending == Ending::WindowClose) {
                if (::pipe(woken) != 0) ::_exit(108);
                // The write end is handed over, so a termination signal shows up as a byte on
                // woken[0] instead of ending the process at once.
                deferTerminationTo(woken[1]);
            }
            // Neither a signal nor std::exit nor std::abort unwinds this stack frame, so the
            // destructors of these three objects play no part in the cleanup being tested.
            TemporaryFile pdf, job, finished;
            if (pdf.create(output.file(".out.pdf.XXXXXX")) != 0) ::_exit(100);
            if (job.create(own + "/velloquin-XXXXXX") != 0) ::_exit(101);
            // Made without a TemporaryFile, so it can only go together with the folder that holds
            // it. A failed creat gives -1, on which close fails too, so one check covers both.
            if (::close(::creat((own + "/071d26b2c559b").c_str(), 0600)) != 0) ::_exit(109);
            if (finished.create(output.file(".done.pdf.XXXXXX")) != 0) ::_exit(102);
            if (::rename(finished.path().c_str(), output.file("done.pdf").c_str()) != 0) ::_exit(103);
            finished.release();
            // Sent only once the handlers and all files are in place; a signal arriving earlier
            // would test a half-built state.
            if (::write(ready[1], "r", 1) != 1) ::_exit(104);
            char byte = 0;
            switch (c.ending) {
            case Ending::Signal:
                // pause() returns after a handler has run, so the loop keeps the child waiting
                // until a signal really ends it.
                for (;;) ::pause();
            case Ending::Exit:
                if (::read(command[0], &byte, 1) == 1) std::exit(0);
                ::_exit(110);
            case Ending::Abort:
                if (::read(command[0], &byte, 1) == 1) std::abort();
                ::_exit(110);
            case Ending::WindowClose:
                if (::read(woken[0], &byte, 1) != 1) ::_exit(111);
                // The byte read is used as the signal number: the parent's SIGTERM comes through
                // the pipe and must also be what the child ends with.
                endWithSignal(byte);
            }
            ::_exit(112);
        }
        ::close(ready[1]);
        ::close(command[0]);
        char byte = 0;
        // The parent has closed its own write end, so a child that dies during setup gives end of
        // file here, and the test fails instead of hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // The two entries are the unfinished .out.pdf file and done.pdf; the user's temporary
        // folder holds just the private folder.
        EXPECT_EQ(entriesIn(output.path()), 2u);
        EXPECT_EQ(entriesIn(userTemporary.path()), 1u);

        if (c.signalNumber != 0) {
            ASSERT_EQ(::kill(child, c.signalNumber), 0);
        } else {
            ASSERT_EQ(::write(command[1], "e", 1), 1);
        }
        // The second signal goes to a child that should have survived SIGHUP. Had SIGHUP ended it,
        // the wait status would show SIGHUP and not the expected SIGTERM.
        if (c.hangUpIgnoredAtStart) {
            ASSERT_EQ(::kill(child, c.expectedEnd), 0);
        }
        ::close(command[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.expectedEnd == 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            // An exit status in this message is one of the child's _exit codes and tells which
            // setup step failed.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.expectedEnd);
        }
        EXPECT_EQ(entriesIn(userTemporary.path()), 0u) << "the private folder and all it held";
        EXPECT_EQ(entriesIn(output.path()), 1u);
        EXPECT_TRUE(fs::exists(output.file("done.pdf"))) << "a finished output is no longer temporary";
    }
}

// Past the file-size limit a write fails (EFBIG) instead of killing the
// process, so that the writer's own error path removes what it wrote.
TEST(TemporaryFileTest, FileSizeLimitFailsTheWrite) {
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends a process that writes past the limit, so the handlers must be
        // installed before the writes.
        installTerminationHandlers();
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        const int descriptor = ::creat(dir.file("big").c_str(), 0600);
        const char bytes[64] = {};
        // With a limit of 16 bytes, the first write of 64 is cut short and returns 16. The second
        // starts at the limit, can store nothing and fails with EFBIG.
        if (::write(descriptor, bytes, sizeof bytes) != 16) ::_exit(101);
        ::_exit(::write(descriptor, bytes, sizeof bytes) < 0 && errno == EFBIG ? 0 : 102);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::string textOf(const std::string& path) {
    const std::vector<unsigned char> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Replaces the first occurrence only. A missing text fails the test, since an unchanged marker
// would make the case check something other than its name says.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The private folder of a run that ended without removing it, as a SIGKILL leaves it.
std::string folderOfAKilledRun(const std::string& base) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", base.c_str(), 1);
        // SIGKILL cannot be caught, so the folder and the spool file made below are left behind as
        // they are.
        if (usePrivateTemporaryFolder() != 0) ::_exit(1);
        const std::string spool = privateTemporaryFolder() + "/071d26b2c559b";
        const int file = ::creat(spool.c_str(), 0600);
        ::raise(SIGKILL);
        ::_exit(file >= 0 ? 2 : 3);
    }
    int status = 0;
    // Reaping the child matters beyond its status: until then its PID would still exist as a
    // zombie.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const auto& entry : fs::directory_iterator(base)) {
        const std::string name = entry.path().filename().string();
        // The dash after the PID keeps 123 from matching a folder of 1234.
        if (name.starts_with("velloquin-" + std::to_string(child) + "-")) return entry.path().string();
    }
    ADD_FAILURE() << "the run made no folder";
    return {};
}

// Folders that killed runs left behind go at the next start. Folders the
// user named alike, folders not marked by the program and runs that may be
// alive stay with everything in them.
TEST(TemporaryFileTest, OnlyFoldersOfRunsThatAreOverAreSwept) {
    TempDir base;
    const std::string killed = folderOfAKilledRun(base.path());
    ASSERT_FALSE(killed.empty());
    // Read before the sweep deletes it; the cases below reuse this genuine marker, whole or with
    // one fact changed.
    const std::string marker = textOf(killed + "/" + privateFolderMarkerName);

    // The facts the marker holds, found independently of the program.
    std::string bootId = textOf("/proc/sys/kernel/random/boot_id");
    bootId.resize(bootId.find('\n'));
    struct stat namespaceStatus {};
    // stat follows the link, so the inode number is that of the PID namespace itself.
    ASSERT_EQ(::stat("/proc/self/ns/pid", &namespaceStatus), 0);
    const std::string pidNamespace = std::to_string(namespaceStatus.st_ino);
    const std::string otherNamespace = std::to_string(namespaceStatus.st_ino + 1);
    const std::string otherBoot = "00000000-1111-2222-3333-444444444444";
    // Linux PIDs stay below 4194304, so no process can have this one.
    const std::string gone = "999999999";
    // The parent of the test is a running process other than the test itself.
    const std::string alive = std::to_string(::getppid());

    // Several rows differ from a sweepable folder in one point. "velloquin-999999999-aB3xYzz" has
    // a dead PID, mode 0700 and a real marker, and only its seventh letter saves it. In the
    // earlier-boot row the PID is in use, but a changed boot ID means that process cannot be the
    // folder's owner.
    struct Case {
        const char* name;
        std::string folder;
        mode_t mode;
        std::string marker;  // empty: none
        bool swept;
    };
    // clang-format off
    const Case cases[] = {
        {"the user's folder named like a year and a word", "velloquin-2024-photos", 0755, "", false},
        {"the user's backup folder", "velloquin-4000001-backup", 0755, "", false},
        {"our name and mode, but no marker", "velloquin-" + gone + "-aB3xYz", 0700, "", false},
        {"a marker, but a mode others may read", "velloquin-" + gone + "-aB3xY0", 0755, marker, false},
        {"a run in another PID namespace", "velloquin-" + gone + "-aB3xY1", 0700,
         replaced(marker, pidNamespace, otherNamespace), false},
        {"a marker that is not the program's", "velloquin-" + gone + "-aB3xY2", 0700, "photos of 2024\n", false},
        {"a run that is still alive", "velloquin-" + alive + "-aB3xY3", 0700, marker, false},
        {"a name one character longer", "velloquin-" + gone + "-aB3xYzz", 0700, marker, false},
        {"a name with a dot among the six letters", "velloquin-" + gone + "-aB3.Yz", 0700, marker, false},
        {"a dead run of this boot and namespace", "velloquin-" + gone + "-aB3xY4", 0700, marker, true},
        {"a run of an earlier boot, its PID now taken", "velloquin-" + alive + "-aB3xY5", 0700,
         replaced(marker, bootId, otherBoot), true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string folder = base.makeDir(c.folder);
        base.write(c.folder + "/thesis.txt", "the user's own words");
        if (!c.marker.empty()) base.write(c.folder + "/" + privateFolderMarkerName, c.marker);
        // Set explicitly, so that the mode does not depend on the umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    }
    // A marker that is a link to a real one is not taken for it.
    const std::string linked = base.makeDir("velloquin-" + gone + "-aB3xY6");
    ASSERT_EQ(::chmod(linked.c_str(), 0700), 0);
    fs::create_symlink(killed + "/" + privateFolderMarkerName, linked + "/" + privateFolderMarkerName);

    sweepAbandonedTemporaryFolders(base.path());

    EXPECT_FALSE(fs::exists(killed)) << "the folder of the killed run";
    EXPECT_TRUE(fs::exists(linked)) << "the folder with a linked marker";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(base.file(c.folder)), !c.swept);
        if (!c.swept) {
            // A folder that stays must also keep its contents, so a sweep that empties it and then
            // fails to remove it is caught.
            EXPECT_EQ(textOf(base.file(c.folder + "/thesis.txt")), "the user's own words");
        }
    }
}

}  // namespace
}  // namespace vrel
