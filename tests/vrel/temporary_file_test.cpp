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

size_t entriesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(TemporaryFileTest, RemovedUnlessReleased) {
    TempDir dir;
    std::string kept;
    {
        TemporaryFile removed;
        ASSERT_EQ(removed.create(dir.file(".a.XXXXXX")), 0);
        EXPECT_TRUE(fs::exists(removed.path()));
        EXPECT_GE(removed.descriptor(), 0);

        TemporaryFile released;
        ASSERT_EQ(released.create(dir.file(".b.XXXXXX")), 0);
        kept = dir.file("b");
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
        int ready[2];
        int command[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(command), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(command[1]);
            if (c.hangUpIgnoredAtStart) ::signal(SIGHUP, SIG_IGN);
            installTerminationHandlers();
            ::setenv("TMPDIR", userTemporary.path().c_str(), 1);
            if (usePrivateTemporaryFolder() != 0) ::_exit(105);
            const std::string own = privateTemporaryFolder();
            if (own.rfind(userTemporary.path() + "/velloquin-", 0) != 0) ::_exit(106);
            if (std::string(std::getenv("TMPDIR")) != own) ::_exit(107);
            int woken[2] = {-1, -1};
            if (c.ending == Ending::WindowClose) {
                if (::pipe(woken) != 0) ::_exit(108);
                deferTerminationTo(woken[1]);
            }
            TemporaryFile pdf, job, finished;
            if (pdf.create(output.file(".out.pdf.XXXXXX")) != 0) ::_exit(100);
            if (job.create(own + "/velloquin-XXXXXX") != 0) ::_exit(101);
            if (::close(::creat((own + "/071d26b2c559b").c_str(), 0600)) != 0) ::_exit(109);
            if (finished.create(output.file(".done.pdf.XXXXXX")) != 0) ::_exit(102);
            if (::rename(finished.path().c_str(), output.file("done.pdf").c_str()) != 0) ::_exit(103);
            finished.release();
            if (::write(ready[1], "r", 1) != 1) ::_exit(104);
            char byte = 0;
            switch (c.ending) {
            case Ending::Signal:
                for (;;) ::pause();
            case Ending::Exit:
                if (::read(command[0], &byte, 1) == 1) std::exit(0);
                ::_exit(110);
            case Ending::Abort:
                if (::read(command[0], &byte, 1) == 1) std::abort();
                ::_exit(110);
            case Ending::WindowClose:
                if (::read(woken[0], &byte, 1) != 1) ::_exit(111);
                endWithSignal(byte);
            }
            ::_exit(112);
        }
        ::close(ready[1]);
        ::close(command[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(entriesIn(output.path()), 2u);
        EXPECT_EQ(entriesIn(userTemporary.path()), 1u);

        if (c.signalNumber != 0) {
            ASSERT_EQ(::kill(child, c.signalNumber), 0);
        } else {
            ASSERT_EQ(::write(command[1], "e", 1), 1);
        }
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
        installTerminationHandlers();
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        const int descriptor = ::creat(dir.file("big").c_str(), 0600);
        const char bytes[64] = {};
        if (::write(descriptor, bytes, sizeof bytes) != 16) ::_exit(101);
        ::_exit(::write(descriptor, bytes, sizeof bytes) < 0 && errno == EFBIG ? 0 : 102);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Folders that killed processes left behind go at the next start; those of
// processes that still run, and anything not named like ours, stay.
TEST(TemporaryFileTest, AbandonedPrivateFoldersAreSwept) {
    TempDir base;
    const std::string running = "velloquin-" + std::to_string(::getppid()) + "-abcdef";
    base.write("velloquin-999999999-abcdef/071d26b2c559b", "left by libcups");
    base.makeDir(running);
    base.makeDir("velloquin-999999999-abc");
    base.makeDir("velloquin-x-abcdef");
    base.write("velloquin-999999998-abcdef", "a file, not a folder");
    sweepAbandonedTemporaryFolders(base.path());
    EXPECT_FALSE(fs::exists(base.file("velloquin-999999999-abcdef")));
    for (const char* kept : {"velloquin-999999999-abc", "velloquin-x-abcdef", "velloquin-999999998-abcdef"})
        EXPECT_TRUE(fs::exists(base.file(kept))) << kept;
    EXPECT_TRUE(fs::exists(base.file(running)));
}

}  // namespace
}  // namespace vrel
