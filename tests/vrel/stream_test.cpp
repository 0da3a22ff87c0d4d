/*
 * Checks the streams on real files and on memory, and then on a kernel that misbehaves. Real files
 * cover positions, 32-bit limits, which files may be opened, and the locks by which readers share
 * a file and a writer has it alone. Memory streams cover the reading functions that are not tied
 * to files. The last tests route read, write, fsync and flock through the fakes in Faults, whose
 * settings are static and shared, so each test resets them first. Failures are expected as
 * StreamError, mostly with code and full message.
 */
#include "vrel/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "vrel/error.h"
#include "vrel/file.h"
#include "vrel/file_stream.h"
#include "vrel/system_calls.h"

namespace vrel {
namespace {

using testsupport::TempDir;

TEST(FileReadStreamTest, ReadReturnsWhatIsThereThenZero) {
    TempDir dir;
    FileReadStream stream(dir.write("four", "abcd"));
    char buffer[10];
    EXPECT_EQ(stream.read(buffer, 10), 4u);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    // The end of the data is a result of 0 and not an error, and so is a request for no bytes.
    EXPECT_EQ(stream.read(buffer, 10), 0u);
    EXPECT_EQ(stream.read(buffer, 0), 0u);
}

TEST(FileReadStreamTest, SizeSeekAndTell) {
    TempDir dir;
    FileReadStream stream(dir.write("ten", "0123456789"));
    char buffer[4];
    stream.read(buffer, 3);
    EXPECT_EQ(stream.size(), 10u);
    EXPECT_EQ(stream.tell(), 3u);  // size leaves the position alone
    // A position beyond the end is allowed; the next read simply finds nothing.
    EXPECT_EQ(stream.seek(100, SeekOrigin::Begin), 100u);
    EXPECT_EQ(stream.read(buffer, 4), 0u);
    // 10 - 2 = 8, so two bytes are left for a request of four.
    EXPECT_EQ(stream.seek(-2, SeekOrigin::End), 8u);
    EXPECT_EQ(stream.read(buffer, 4), 2u);
    // The position is 10 after the last read, and 10 - 100 would lie before the start of the file.
    EXPECT_VREL_ERROR(stream.seek(-100, SeekOrigin::Current), StreamError, StreamError::SeekFailed,
                      "ストリームのシークに失敗しました。");
    // A failed operation leaves the stream usable.
    EXPECT_EQ(stream.seek(1, SeekOrigin::Begin), 1u);
}

TEST(FileReadStreamTest, SkipPastTheEndIsNotAnErrorButAnImpossibleMoveIs) {
    TempDir dir;
    FileReadStream stream(dir.write("ten", "0123456789"));
    stream.skip(4);
    EXPECT_EQ(stream.tell(), 4u);
    // 0x90000000 is more than a signed 32-bit offset can hold (0x7FFFFFFF). The caller sees this
    // as missing data and not as a failed seek.
    EXPECT_VREL_ERROR(stream.skip(0x90000000u), StreamError, StreamError::InsufficientData,
                      "入力に必要なデータが足りません。");
}

// Only a missing file in an existing folder is reported as not found. A missing folder counts as a
// failed open, although the kernel gives ENOENT for both.
TEST(FileReadStreamTest, OpenFailures) {
    TempDir dir;
    std::string missing = dir.file("missing.bmp");
    EXPECT_VREL_ERROR(FileReadStream{missing}, StreamError, StreamError::NotFound,
                      "ファイルが見つかりません。\n\n" + missing);
    std::string inMissingFolder = dir.file("nofolder/x.bmp");
    EXPECT_VREL_ERROR(FileReadStream{inMissingFolder}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + inMissingFolder);
    // The kernel lets a folder be opened for reading, so a successful open() alone is not enough
    // to accept a path.
    EXPECT_VREL_ERROR(FileReadStream{dir.path()}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + dir.path());
    // Longer than Linux accepts for a path; the message still carries the whole name.
    std::string tooLong = "/" + std::string(5000, 'a');
    EXPECT_VREL_ERROR(FileReadStream{tooLong}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + tooLong);
}

TEST(FileReadStreamTest, OnlyRegularFilesAreOpenedForReading) {
    TempDir dir;
    std::string fifo = dir.file("pipe.bmp");
    // A plain open for reading would wait here for a writer that never comes, and /dev/zero would
    // deliver data without end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_VREL_ERROR(FileReadStream{path}, StreamError, StreamError::OpenFailed,
                          "ファイルのオープンに失敗しました。\n\n" + path);
    }
    // Writing needs a reader; without one the open fails instead of waiting.
    EXPECT_VREL_ERROR(FileWriteStream{fifo}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + fifo);
}

TEST(FileReadStreamTest, MovesBeyondFourGigabytesFailAndLeaveThePosition) {
    TempDir dir;
    std::string path = dir.write("large", "x");
    // Grows the file to 5 GiB without writing the data, so it takes hardly any space where holes
    // are supported. The size, 5368709120, does not fit in 32 bits.
    if (truncate(path.c_str(), 5LL << 30) != 0) GTEST_SKIP() << "no sparse files here";
    FileReadStream stream(path);
    EXPECT_EQ(stream.seek(10, SeekOrigin::Begin), 10u);
    EXPECT_VREL_ERROR(stream.seek(0, SeekOrigin::End), StreamError, StreamError::SeekFailed,
                      "ストリームのシークに失敗しました。");
    // The failed seek must not leave the stream at the end of the file. The same holds for size()
    // below, which reports its failure with a code of its own.
    EXPECT_EQ(stream.tell(), 10u);
    EXPECT_VREL_ERROR(stream.size(), StreamError, StreamError::OperationFailed,
                      "ファイル操作に失敗しました。\n\n" + path);
    EXPECT_EQ(stream.tell(), 10u);
}

TEST(FileReadStreamTest, ReadersShareAFileThatAWriterHoldsAlone) {
    TempDir dir;
    std::string path = dir.write("held", "x");
    const vrel::File file(path);
    {
        FileReadStream first(path);
        FileReadStream second(path);
        EXPECT_TRUE(second.isOpen());
        // Another process's shared lock, as a viewer might hold.
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A flock lock belongs to the open file and not to the process, so a descriptor from a
        // separate open() competes with the streams just as another process would.
        ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
        FileReadStream third(path);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_VREL_ERROR((FileReadStream{file, vrel::ReadLock::Exclusive}), StreamError, StreamError::OpenFailed,
                          "ファイルのオープンに失敗しました。\n\n" + path);
        ::close(other);
    }
    // Possible only now: the block above has ended and released the shared locks.
    FileReadStream holder(file, vrel::ReadLock::Exclusive);
    EXPECT_VREL_ERROR(FileReadStream{path}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + path);
    holder.close();
    FileReadStream after(path);
    EXPECT_TRUE(after.isOpen());
}

// The exclusive lock is given up after about 100 ms, well within the 5000 ms the reader may wait,
// so the open succeeds late instead of failing at once.
TEST(FileReadStreamTest, AReaderWaitsForAWriterThatFinishesInTime) {
    TempDir dir;
    std::string path = dir.write("held", "x");
    const vrel::File file(path);
    auto holder = std::make_unique<FileReadStream>(file, vrel::ReadLock::Exclusive);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
        holder.reset();
    });
    FileReadStream reader(file, vrel::ReadLock::Shared, std::chrono::milliseconds{5000});
    // The thread uses `holder` by reference, so it must have finished before the test returns.
    release.join();
    EXPECT_TRUE(reader.isOpen());
}

TEST(FileReadStreamTest, ReadersShareAFileAWriterHasItAlone) {
    TempDir dir;
    std::string path = dir.write("held", "x");
    FileReadStream first(path);
    FileReadStream second(path);
    char byte = 0;
    EXPECT_EQ(second.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
    // Both readers have to let go first, because the writer needs the file to itself.
    first.close();
    second.close();
    {
        FileWriteStream writer(path);
        EXPECT_VREL_ERROR(FileReadStream{path}, StreamError, StreamError::OpenFailed,
                          "ファイルのオープンに失敗しました。\n\n" + path);
    }
    FileReadStream afterwards(path);
    EXPECT_TRUE(afterwards.isOpen());
}

TEST(FileReadStreamTest, ClosedStreamRefusesEverythingButIsOpen) {
    TempDir dir;
    FileReadStream stream(dir.write("x", "ab"));
    stream.close();
    // Closing a closed stream is allowed; the other calls below throw.
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    char buffer[2];
    const std::string invalid = "無効なストリームを使用しました。。";
    EXPECT_VREL_ERROR(stream.read(buffer, 1), StreamError, StreamError::InvalidStream, invalid);
    EXPECT_VREL_ERROR(stream.size(), StreamError, StreamError::InvalidStream, invalid);
    EXPECT_VREL_ERROR(stream.tell(), StreamError, StreamError::InvalidStream, invalid);
    EXPECT_VREL_ERROR(stream.skip(1), StreamError, StreamError::InvalidStream, invalid);
}

TEST(FileReadStreamTest, RelativeNamesHoldTheFullPath) {
    TempDir dir;
    dir.write("rel.bin", "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The current folder belongs to the whole process, so it is restored at the end for the tests
    // that follow.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FileReadStream stream("./rel.bin");
    EXPECT_EQ(stream.fullPath(), dir.path() + "/rel.bin");
    stream.close();
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(DataReadStreamTest, ReadUInt16IsLittleEndian) {
    const unsigned char bytes[] = {0x34, 0x12, 0x01};
    MemoryReadStream stream(bytes, 3);
    // The low byte comes first: 0x34 + (0x12 << 8) = 0x1234. One byte is left after that, which is
    // too little for a second number.
    EXPECT_EQ(stream.readUInt16(), 0x1234);
    EXPECT_VREL_ERROR(stream.readUInt16(), StreamError, StreamError::InsufficientData,
                      "入力に必要なデータが足りません。");
}

// The result counts the characters without the terminator, while the position includes a zero byte
// that was read: "ab\0cd" gives 2 and leaves the position at 3. When the data runs out a zero is
// added, but when the maximum is reached none is, so the caller cannot rely on a terminated
// string.
TEST(DataReadStreamTest, ReadString) {
    struct Case {
        const char* name;
        std::string input;
        uint32_t maxLength;
        uint32_t result;
        // Built with an explicit length where it holds a zero byte, which would otherwise end the
        // string early.
        std::string stored;
        uint32_t position;
    };
    const Case cases[] = {
        {"ends at the zero byte", std::string("ab\0cd", 5), 5, 2, std::string("ab\0", 3), 3},
        {"end of data ends the string", "abc", 5, 3, std::string("abc\0", 4), 3},
        {"maximum reached, no terminator", "abc", 2, 2, "ab", 2},
        {"empty data", "", 5, 0, std::string("\0", 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReadStream stream(c.input.data(), static_cast<uint32_t>(c.input.size()));
        char buffer[8];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(stream.readString(buffer, c.maxLength), c.result);
        EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored);
        // The buffer was filled with 'X', so this shows that nothing was written past the expected
        // bytes.
        EXPECT_EQ(buffer[c.stored.size()], 'X');
        EXPECT_EQ(stream.tell(), c.position);
    }
}

TEST(DataReadStreamTest, DefaultSkipReadsAndFailsAtTheEnd) {
    const unsigned char bytes[] = {1, 2, 3};
    MemoryReadStream stream(bytes, 3);
    stream.skip(0);
    stream.skip(2);
    EXPECT_EQ(stream.tell(), 2u);
    // Only one byte is left at position 2. Data that is missing makes this skip fail, whereas a
    // file seek may go past the end.
    EXPECT_VREL_ERROR(stream.skip(2), StreamError, StreamError::InsufficientData, "入力に必要なデータが足りません。");
}

TEST(FileWriteStreamTest, WritesTruncatesAndReportsAFullDisk) {
    TempDir dir;
    std::string path = dir.write("out", "old contents");
    {
        FileWriteStream stream(File(path, false));
        stream.write("new", 3);
        EXPECT_EQ(stream.tell(), 3u);
        EXPECT_EQ(stream.size(), 3u);
        stream.flush();
    }
    // The old contents were longer, so exactly three bytes show that the file was emptied and not
    // just overwritten at the start.
    EXPECT_EQ(testsupport::readFile(path), (std::vector<unsigned char>{'n', 'e', 'w'}));

    // A Linux device that opens normally and fails each write as if the disk were full. Unlike
    // reading, writing is not limited to regular files.
    FileWriteStream full(std::string("/dev/full"));
    EXPECT_VREL_ERROR(full.write("x", 1), StreamError, StreamError::WriteFailed,
                      "ファイルの書き込みに失敗しました。\n\n/dev/full");
}

TEST(FileWriteStreamTest, AHeldFileIsNeitherOpenedNorEmptied) {
    TempDir dir;
    std::string path = dir.write("held", "keep");
    FileReadStream reader(path);
    // The lock has to be won before the file is emptied. Truncating as part of the open would
    // destroy the contents even though the open is then refused.
    EXPECT_VREL_ERROR(FileWriteStream{path}, StreamError, StreamError::OpenFailed,
                      "ファイルのオープンに失敗しました。\n\n" + path);
    reader.close();
    EXPECT_EQ(testsupport::readFile(path).size(), 4u);
}

// Kernel behaviour that real files seldom show, played through the seam.
// Each fake keeps its state in statics, as plain function pointers must.
struct Faults {
    static inline int interruptions = 0;    // calls that fail with EINTR first
    static inline size_t largestPiece = 0;  // 0: whole requests
    static inline int failWith = 0;         // errno for every call, 0: none

    // The settings outlive each test, so a test that skipped this would start with the faults of
    // the one before.
    static void reset() {
        interruptions = 0;
        largestPiece = 0;
        failWith = 0;
    }
    // Uses up one interruption per call and sets errno the way the kernel does; the caller then
    // only has to return -1.
    static bool interrupted() {
        if (interruptions == 0) return false;
        --interruptions;
        errno = EINTR;
        return true;
    }
    // Takes no notice of failWith: a read here is interrupted or cut short, and otherwise goes to
    // the real call.
    static ssize_t read(int fd, void* buffer, size_t count) {
        if (interrupted()) return -1;
        return realSystemCalls().read(fd, buffer, largestPiece ? std::min(count, largestPiece) : count);
    }
    // Interruptions come before the lasting failure, so with both set the first calls give EINTR
    // and the later ones failWith.
    static ssize_t write(int fd, const void* buffer, size_t count) {
        if (interrupted()) return -1;
        if (failWith) {
            errno = failWith;
            return -1;
        }
        return realSystemCalls().write(fd, buffer, largestPiece ? std::min(count, largestPiece) : count);
    }
    // Does not count as an interruptible call, so a flush leaves the planned number of
    // interruptions alone.
    static int fsync(int fd) {
        if (failWith) {
            errno = failWith;
            return -1;
        }
        return realSystemCalls().fsync(fd);
    }
    static int flock(int fd, int operation) {
        if (interrupted()) return -1;
        if (failWith) {
            errno = failWith;
            return -1;
        }
        return realSystemCalls().flock(fd, operation);
    }
};

const SystemCalls faulty{Faults::read, Faults::write, Faults::fsync, Faults::flock};

TEST(SystemCallSeamTest, InterruptionsAndShortTransfersLoseNothing) {
    TempDir dir;
    const std::string text = "a picture of some length";
    std::string path = dir.file("f");
    Faults::reset();
    ScopedSystemCalls seam(faulty);
    Faults::interruptions = 2;  // the lock, then the first write
    // The text has 24 bytes, so it takes eight writes of three to get it all out.
    Faults::largestPiece = 3;
    {
        FileWriteStream out(path);
        out.write(text.data(), static_cast<uint32_t>(text.size()));
        out.flush();
    }
    Faults::interruptions = 2;  // the lock, then the first read
    FileReadStream in(path);
    // Four bytes more than the file holds: read() has to go on through the short pieces until the
    // real end and then report 24, not 28.
    std::string back(text.size() + 4, '\0');
    EXPECT_EQ(in.read(back.data(), static_cast<uint32_t>(back.size())), text.size());
    back.resize(text.size());
    EXPECT_EQ(back, text);
}

TEST(SystemCallSeamTest, FailuresOfTheKernelAreStreamErrors) {
    TempDir dir;
    std::string path = dir.write("f", "keep");
    struct Case {
        const char* name;
        std::function<void()> step;
        StreamError::Code code;
    } cases[] = {
        {"write fails with EIO",
         [&] {
             FileWriteStream out(dir.file("w"));
             // Set only once the stream is open. The fake flock obeys failWith too, so setting it
             // earlier would make the open fail instead of the write.
             Faults::failWith = EIO;
             out.write("x", 1);
         },
         StreamError::WriteFailed},
        {"fsync fails with EIO",
         [&] {
             FileWriteStream out(dir.file("w"));
             out.write("x", 1);
             // Set after the write, so that the sync is the first call to fail.
             Faults::failWith = EIO;
             out.flush();
         },
         StreamError::WriteFailed},
        {"no locks on this file system",
         [&] {
             // Set before the stream is made, because here it is the lock taken on opening that
             // must fail.
             Faults::failWith = ENOLCK;
             FileReadStream in(path);
         },
         StreamError::OpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has left failWith set, which would break the opening of the next stream.
        Faults::reset();
        ScopedSystemCalls seam(faulty);
        try {
            c.step();
            // Reached only if nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error";
        } catch (const StreamError& error) {
            EXPECT_EQ(error.code, c.code);
        }
    }
    Faults::reset();
}

// fsync gives EINVAL for files that do not support syncing. flush() lets that pass, in contrast to
// the EIO case above, which it must report.
TEST(SystemCallSeamTest, AnFsyncThatCannotSyncThisFileIsNoFailure) {
    TempDir dir;
    Faults::reset();
    ScopedSystemCalls seam(faulty);
    FileWriteStream out(dir.file("w"));
    // After the open for the same reason as above: the fake lock would fail with this error as
    // well.
    Faults::failWith = EINVAL;
    EXPECT_NO_THROW(out.flush());
    Faults::reset();
}

}  // namespace
}  // namespace vrel
