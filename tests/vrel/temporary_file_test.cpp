#include "vrel/temporary_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A child process with two temporary files (an output and a print job) and
// one finished output, ended by signals from the parent.
struct SignalCase {
    const char* name;
    int signalNumber;
    bool hangUpIgnoredAtStart;
    int expectedEnd;  // the signal the child ends with
};

TEST(TemporaryFileTest, SignalsRemoveTemporaryFilesAndEndTheProcess) {
    const SignalCase cases[] = {
        {"interrupt", SIGINT, false, SIGINT},
        {"terminate", SIGTERM, false, SIGTERM},
        {"hang up", SIGHUP, false, SIGHUP},
        // SIGHUP stays ignored; SIGTERM after it still cleans up.
        {"hang up ignored by the parent", SIGHUP, true, SIGTERM},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir output;
        TempDir spool;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            if (c.hangUpIgnoredAtStart) ::signal(SIGHUP, SIG_IGN);
            installCleanupSignalHandlers();
            TemporaryFile pdf, job, finished;
            if (pdf.create(output.file(".out.pdf.XXXXXX")) != 0) ::_exit(100);
            if (job.create(spool.file("velloquin-XXXXXX")) != 0) ::_exit(101);
            if (finished.create(output.file(".done.pdf.XXXXXX")) != 0) ::_exit(102);
            if (::rename(finished.path().c_str(), output.file("done.pdf").c_str()) != 0) ::_exit(103);
            finished.release();
            if (::write(ready[1], "r", 1) != 1) ::_exit(104);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(entriesIn(output.path()), 2u);

        ASSERT_EQ(::kill(child, c.signalNumber), 0);
        if (c.expectedEnd != c.signalNumber) {
            ASSERT_EQ(::kill(child, c.expectedEnd), 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.expectedEnd);
        EXPECT_EQ(entriesIn(spool.path()), 0u);
        EXPECT_EQ(entriesIn(output.path()), 1u);
        EXPECT_TRUE(fs::exists(output.file("done.pdf"))) << "a finished output is no longer temporary";
    }
}

}  // namespace
}  // namespace vrel
