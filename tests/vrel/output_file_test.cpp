/*
 * Checks how output gets into its final place: text goes to a hidden temporary file beside the
 * real target, and commit() puts that file where the target is. Most tests make a scratch folder,
 * take an OutputFile through construction, open(), a write to descriptor() and commit(), then
 * inspect the folder with plain system calls. Construction follows links and throws for a target
 * it refuses, while open() and commit() return 0 or an errno value. Counting folder entries shows
 * whether a temporary file was left behind. Some cases depend on running as root or not, so they
 * skip or take another route.
 */
#include "vrel/output_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace vrel {
namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// The path as the caller gave it is appended to these texts, which is why each ends in an empty
// line.
const std::string notFileText = "出力先がファイルではありません。\n\n";
const std::string notWritableText = "出力先のファイルに書き込めません。\n\n";
const std::string isInputText = "出力先が入力ファイルと同じです。\n\n";

// The effective user decides, since that is the one the kernel uses for permission checks.
bool runningAsRoot() { return ::geteuid() == 0; }

// Follows links, so for a link this is the mode of the file it leads to. The mask drops the file
// type and keeps the permission, setuid, setgid and sticky bits: 0100644 becomes 0644. After a
// failed stat the zeroed struct makes the result 0.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Needs read permission on the file, so a test with a write-only file has to change its mode
// first.
std::string contentsOf(const std::string& path) {
    const std::vector<unsigned char> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The mode is set by chmod after the content is written: chmod ignores the umask, so the bits are
// exactly those asked for. The content is "old" so that a test can tell a replaced file from an
// untouched one.
std::string writeWithMode(const TempDir& dir, const std::string& name, mode_t mode) {
    const std::string path = dir.write(name, "old");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// Writes `text` through an OutputFile and commits it; the result of commit().
int writeOutput(const std::string& target, const std::string& text) {
    // A refused target throws here and gives no return value. On an early return below, the
    // destructor clears away the temporary file.
    OutputFile output(target);
    if (const int error = output.open()) return error;
    if (::write(output.descriptor(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return errno;
    return output.commit();
}

// Hidden files count too, and "." and ".." do not, so a leftover temporary file shows up as one
// entry more. Subfolders count as one entry each; their contents are not looked at.
size_t entriesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Binding a Unix socket creates its node in the file system, and the node stays after the
// descriptor is closed. The function returns void because the ASSERT macros leave with a plain
// return.
void makeSocket(const std::string& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the terminating zero that the copy below includes.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
}

// /dev/null for most users; root, for whom a faulty build would replace the
// system's node, gets a node of its own.
std::string characterDevice(const TempDir& dir) {
    if (!runningAsRoot()) return "/dev/null";
    const std::string path = dir.file("null");
    // Device 1, 3 is the null device on Linux. Making a device node takes privileges, so only root
    // gets this far.
    EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    return path;
}

// One kind of target that must be refused, with the error expected for it.
struct RefusedCase {
    const char* name;
    // Makes the target in `dir` and returns the path to write to.
    std::function<std::string(const TempDir& dir)> make;
    FileError::Code code;
    // Refers to one of the constants above; the target path is added when the error is compared.
    const std::string& text;
    // Root may write where others may not: the refusal then means nothing.
    bool onlyForOtherUsers = false;
};

// Each target has to be refused twice with the same code and message, by the constructor and by
// checkOutputTarget, and the folder must look the same afterwards.
TEST(OutputFileTest, TargetsThatAreRefusedStayUntouched) {
    // clang-format off
    const RefusedCase cases[] = {
        {"character device", [](const TempDir& dir) { return characterDevice(dir); }, FileError::OutputNotFile,
         notFileText},
        {"FIFO",
         [](const TempDir& dir) {
             // Nobody reads from this FIFO, so a blocking open for writing would hang the test
             // rather than fail it.
             const std::string path = dir.file("fifo");
             EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
             return path;
         },
         FileError::OutputNotFile, notFileText},
        {"directory", [](const TempDir& dir) { return dir.makeDir("folder"); }, FileError::OutputNotFile,
         notFileText},
        {"path ending in a slash", [](const TempDir& dir) { return dir.file("new") + "/"; },
         FileError::OutputNotFile, notFileText},
        {"socket",
         [](const TempDir& dir) {
             const std::string path = dir.file("socket");
             makeSocket(path);
             return path;
         },
         FileError::OutputNotFile, notFileText},
        {"link to a FIFO",
         [](const TempDir& dir) {
             // The type that counts is that of the link's target: a link to a FIFO gets the same
             // refusal as the FIFO itself.
             const std::string fifo = dir.file("fifo");
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
             fs::create_symlink(fifo, dir.file("link"));
             return dir.file("link");
         },
         FileError::OutputNotFile, notFileText},
        {"link loop",
         [](const TempDir& dir) {
             // Two links that point at each other, so following them never reaches a file. The
             // first can be made before its target exists. stat fails on such a path, which leaves
             // `existed` false and skips the comparison at the end.
             fs::create_symlink("b", dir.file("a"));
             fs::create_symlink("a", dir.file("b"));
             return dir.file("a");
         },
         FileError::OutputNotFile, notFileText},
        {"read-only file", [](const TempDir& dir) { return writeWithMode(dir, "read-only.pdf", 0444); },
         FileError::OutputNotWritable, notWritableText},
        {"link to a read-only file",
         [](const TempDir& dir) {
             // Runs for root as well, like the case before it. The refusal therefore cannot rest
             // on the kernel denying the write, because root may normally write to a 0444 file.
             writeWithMode(dir, "read-only.pdf", 0444);
             fs::create_symlink("read-only.pdf", dir.file("link.pdf"));
             return dir.file("link.pdf");
         },
         FileError::OutputNotWritable, notWritableText},
        {"missing folder", [](const TempDir& dir) { return dir.file("missing/out.pdf"); },
         FileError::OutputNotWritable, notWritableText},
        {"below a file", [](const TempDir& dir) { return dir.write("plain", "x") + "/out.pdf"; },
         FileError::OutputNotWritable, notWritableText},
        {"writable file in a read-only folder",
         [](const TempDir& dir) {
             // The file itself could be written, but putting a new file in its place changes the
             // folder, and 0555 forbids that. The folder is locked last, since the file could not
             // be created in it afterwards.
             const std::string folder = dir.makeDir("locked");
             const std::string path = writeWithMode(dir, "locked/out.pdf", 0666);
             EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
             return path;
         },
         FileError::OutputNotWritable, notWritableText, true},
    };
    // clang-format on
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, because several cases use the same names, such as "fifo".
        TempDir dir;
        const std::string target = c.make(dir);
        struct stat before {};
        // False for targets that do not exist or cannot be reached, such as the link loop or the
        // path below a plain file. Those have no state to compare later.
        const bool existed = ::stat(target.c_str(), &before) == 0;
        // Counted after the case has made its target, so only what the checks themselves add would
        // change the number.
        const size_t entries = entriesIn(dir.path());
        if (c.onlyForOtherUsers && runningAsRoot()) continue;

        // The braces keep this an expression: OutputFile(target) as a statement would declare a
        // variable called target. The message names the path as given, so for a link it shows the
        // link and not the file behind it.
        EXPECT_VREL_ERROR(OutputFile{target}, FileError, c.code, c.text + target);
        // With no inputs in the list, only the target itself can be the reason for the refusal.
        EXPECT_VREL_ERROR(checkOutputTarget(target, {}), FileError, c.code, c.text + target);

        EXPECT_EQ(entriesIn(dir.path()), entries) << "nothing made beside the target";
        struct stat after {};
        if (existed && ::stat(target.c_str(), &after) == 0) {
            // The mode includes the file type. Together with the inode number it shows that the
            // target was not swapped for another file, even one with equal permissions.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
}

// The replacement is a new file, so the old file's bits have to be carried over; creation alone
// would give bits that depend on the umask.
TEST(OutputFileTest, TheReplacementKeepsThePermissionBits) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    // 0664 has a group write bit that the common umask 022 would take away, and 0200 shows that
    // the old file need not be readable to be replaced.
    const Case cases[] = {{"private", 0600}, {"shared", 0644}, {"group-writable", 0664}, {"write-only", 0200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = writeWithMode(dir, "out.pdf", c.mode);
        ASSERT_EQ(writeOutput(path, "new"), 0);
        EXPECT_EQ(modeOf(path), c.mode);
        // Makes the write-only file readable for contentsOf. It has to come after the mode check,
        // which it would otherwise spoil.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(contentsOf(path), "new");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

// A file that root creates belongs to root at first, so owner and group must be passed on to the
// replacement along with the mode.
TEST(OutputFileTest, RootReplacingAnotherUsersFileKeepsItsOwner) {
    if (!runningAsRoot()) GTEST_SKIP() << "only root may give a file away";
    TempDir dir;
    const std::string path = writeWithMode(dir, "theirs.pdf", 0640);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(writeOutput(path, "new"), 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Without an old file to copy from, the mode is what an ordinary creation gives: 0666 with the
// bits of umask 027 removed is 0640.
TEST(OutputFileTest, ANewFileGetsTheUsualMode) {
    TempDir dir;
    // The umask belongs to the whole process. It is put back before the first ASSERT, because a
    // failing ASSERT leaves the test at once and later tests would inherit the changed value.
    const mode_t previous = ::umask(027);
    const int result = writeOutput(dir.file("new.pdf"), "new");
    ::umask(previous);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(modeOf(dir.file("new.pdf")), 0640u);
    EXPECT_EQ(contentsOf(dir.file("new.pdf")), "new");
}

// Writing through a link must change the file it leads to and leave the link in place, also when
// that file does not exist yet.
TEST(OutputFileTest, LinksAreFollowedAndTheirTargetsReplaced) {
    struct Case {
        const char* name;
        bool targetExists;
        bool absoluteLink;
    };
    const Case cases[] = {
        {"relative link to a file in another folder", true, false},
        {"absolute link to a file in another folder", true, true},
        {"dangling link", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string elsewhere = dir.makeDir("elsewhere");
        if (c.targetExists) writeWithMode(dir, "elsewhere/real.pdf", 0640);
        const std::string link = dir.makeDir("here") + "/link.pdf";
        // A relative link is resolved from the folder that holds it: "../elsewhere/real.pdf" seen
        // from "here" is the same file as the absolute form.
        fs::create_symlink(c.absoluteLink ? elsewhere + "/real.pdf" : "../elsewhere/real.pdf", link);

        OutputFile output(link);
        // The link is already resolved by the constructor, before open() makes anything.
        EXPECT_EQ(output.realPath(), elsewhere + "/real.pdf");
        ASSERT_EQ(output.open(), 0);
        // Beside the real target, hidden, named after it.
        EXPECT_EQ(fs::path(output.temporaryPath()).parent_path(), fs::path(elsewhere));
        // rfind with position 0 can match only at the start, so a result of 0 means the name
        // begins with ".real.pdf.".
        EXPECT_EQ(fs::path(output.temporaryPath()).filename().string().rfind(".real.pdf.", 0), 0u)
            << output.temporaryPath();
        ASSERT_EQ(::write(output.descriptor(), "pdf", 3), 3);
        ASSERT_EQ(output.commit(), 0);

        EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays";
        EXPECT_EQ(contentsOf(elsewhere + "/real.pdf"), "pdf");
        // Behind a dangling link there was no mode to keep, and the new file's mode depends on the
        // umask.
        if (c.targetExists) {
            EXPECT_EQ(modeOf(elsewhere + "/real.pdf"), 0640u);
        }
        // One entry in each folder: the real file in one, the link in the other. A temporary file
        // in either would make it two.
        EXPECT_EQ(entriesIn(elsewhere), 1u);
        EXPECT_EQ(entriesIn(dir.file("here")), 1u);
    }
}

// The kernel's rule for links in sticky folders that everyone may write,
// by the owners involved: the user is 1000, another user 2000.
TEST(OutputFileTest, LinksInSharedStickyFoldersAreFollowedOnlyForTheirOwners) {
    struct Case {
        const char* name;
        // Root gets no exception as a link's owner: its link in a shared folder of user 1000 is
        // refused like any other user's.
        uid_t linkOwner;
        uid_t folderOwner;
        mode_t folderMode;
        bool followed;
    };
    // clang-format off
    const Case cases[] = {
        {"another user's link in /tmp",                2000, 0,    01777, false},
        {"another user's link, folder of a third",     2000, 3000, 01777, false},
        {"root's link in the user's shared folder",    0,    1000, 01777, false},
        {"the user's own link in /tmp",                1000, 0,    01777, true},
        {"the folder owner's link",                    2000, 2000, 01777, true},
        {"another user's link, sticky, not for all",   2000, 0,    01775, true},
        {"another user's link, for all, not sticky",   2000, 0,    00777, true},
        {"another user's link in a private folder",    2000, 2000, 00755, true},
        {"sticky and writable by others, not group",   2000, 0,    01707, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership matters only when the sticky bit and write permission for others are both set.
        // 01775 & 01002 is 01000, so that link is followed; 01707 & 01002 is 01002, so the link
        // must belong to the user or to the folder's owner. The function works on plain numbers,
        // so the owners need not exist and the test needs no root.
        EXPECT_EQ(mayFollowLink(1000, c.linkOwner, c.folderOwner, S_IFDIR | c.folderMode), c.followed);
    }
}

// A link planted by another user in a shared folder, pointing at a file of
// the user: refused whatever fs.protected_symlinks says, the file untouched.
TEST(OutputFileTest, AnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
    if (!runningAsRoot()) GTEST_SKIP() << "a link of another user can only be made by root";
    TempDir dir;
    const std::string thesis = writeWithMode(dir, "docs/thesis.pdf", 0644);
    const std::string shared = dir.makeDir("shared");
    // The folder stays with root, who runs the test, so a link of `other` belongs neither to the
    // user nor to the folder's owner.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const uid_t other = 4242;
    struct Case {
        const char* name;
        std::string target;
        std::string refusedLink;  // empty: followed to the thesis
    };
    const std::string planted = shared + "/report.pdf";
    const std::string plantedFolder = shared + "/docs";
    const Case cases[] = {
        {"planted by another user", planted, planted},
        {"a link of the user's own", shared + "/mine.pdf", ""},
        {"a link of the user's leading to a planted one", dir.file("docs/via.pdf"), planted},
        {"a planted link to a folder on the way", plantedFolder + "/thesis.pdf", plantedFolder},
        {"a planted folder link reached through a link of the user's", dir.file("docs/via-folder.pdf"), plantedFolder},
    };
    fs::create_symlink(thesis, planted);
    fs::create_symlink(thesis, shared + "/mine.pdf");
    fs::create_symlink(planted, dir.file("docs/via.pdf"));
    fs::create_symlink(dir.file("docs"), plantedFolder);
    fs::create_symlink(plantedFolder + "/thesis.pdf", dir.file("docs/via-folder.pdf"));
    // lchown changes the link itself. chown would follow it and give away the thesis or its folder
    // instead.
    for (const std::string& link : {planted, plantedFolder}) ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error names the link that was refused, which need not be the path given: writing to
        // docs/via.pdf reports shared/report.pdf, the second link on the way. Links in the middle
        // of a path count as well as the last one.
        if (!c.refusedLink.empty()) {
            EXPECT_VREL_ERROR(OutputFile{c.target}, FileError, FileError::OutputForeignLink,
                              "他のユーザーのシンボリックリンクには書き込みません：" + c.refusedLink);
            EXPECT_EQ(contentsOf(thesis), "old");
        } else {
            EXPECT_EQ(OutputFile(c.target).realPath(), thesis);
        }
    }
    // The folder's owner may lead the user anywhere: it could replace the file anyway.
    ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
    // Set again after the change of owner, so that the folder is certainly still sticky and
    // writable for all, and only its owner differs from the refused cases.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The same planted link as before, now followed because its owner also owns the folder.
    EXPECT_EQ(writeOutput(shared + "/report.pdf", "new"), 0);
    EXPECT_EQ(contentsOf(thesis), "new");
}

// Until commit() succeeds the old file stays as it was, whichever way the OutputFile ends.
TEST(OutputFileTest, NothingCommittedLeavesNothingBehind) {
    struct Case {
        const char* name;
        // Called as the last step before the object goes out of scope. The "destroyed" case does
        // nothing here and leaves the cleanup to the destructor.
        std::function<void(OutputFile&)> end;
    };
    const Case cases[] = {
        {"aborted", [](OutputFile& output) { output.abort(); }},
        {"destroyed", [](OutputFile&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("out.pdf", "old");
        {
            OutputFile output(path);
            ASSERT_EQ(output.open(), 0);
            ASSERT_EQ(::write(output.descriptor(), "new", 3), 3);
            // The old file and the temporary one: writing does not touch the target.
            EXPECT_EQ(entriesIn(dir.path()), 2u);
            c.end(output);
        }
        EXPECT_EQ(contentsOf(path), "old");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

// The target is free when the OutputFile is made and becomes a folder before the commit. commit()
// has to notice this itself, since the check in the constructor is out of date by then.
TEST(OutputFileTest, ATargetThatBecameAFolderIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("out.pdf");
    OutputFile output(path);
    ASSERT_EQ(output.open(), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(output.commit(), EEXIST);
    EXPECT_TRUE(fs::is_directory(path));
    // Only the new folder is left. `output` is still alive here, so the failed commit() has
    // removed the temporary file without waiting for the destructor.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// The name has 254 characters, one below the usual limit of 255. A dot before and after it would
// make 256, so the temporary name cannot hold the whole of it.
TEST(OutputFileTest, ALongNameStillGetsATemporaryFile) {
    TempDir dir;
    const std::string path = dir.file(std::string(250, 'n') + ".pdf");
    ASSERT_EQ(writeOutput(path, "pdf"), 0);
    EXPECT_EQ(contentsOf(path), "pdf");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// What counts is the file reached, not the spelling of the path or the content: photo.jpg and
// other.jpg hold the same bytes and are still different files.
TEST(OutputFileTest, SameFileFollowsLinks) {
    TempDir dir;
    const std::string photo = dir.write("photo.jpg", "jpeg");
    const std::string other = dir.write("other.jpg", "jpeg");
    ASSERT_EQ(::link(photo.c_str(), dir.file("hard.jpg").c_str()), 0);
    fs::create_symlink("photo.jpg", dir.file("soft.jpg"));

    EXPECT_TRUE(sameFile(photo, photo));
    EXPECT_TRUE(sameFile(dir.file("hard.jpg"), photo));
    EXPECT_TRUE(sameFile(dir.file("soft.jpg"), photo));
    EXPECT_TRUE(sameFile(dir.path() + "/./photo.jpg", photo));
    EXPECT_FALSE(sameFile(other, photo));
    // A missing file is not the same as anything, not even itself under the same name.
    EXPECT_FALSE(sameFile(dir.file("missing.jpg"), dir.file("missing.jpg")));
}

// Replacing an input would destroy the user's picture, so the check has to see through hard and
// symbolic links.
TEST(OutputFileTest, AnInputIsNeverAnOutput) {
    struct Case {
        const char* name;
        std::string output;  // relative to the folder
        bool refused;
    };
    // clang-format off
    const Case cases[] = {
        {"the input itself", "photo.jpg", true},
        {"a hard link to it", "hard.jpg", true},
        {"a symlink to it", "soft.jpg", true},
        {"another file", "other.pdf", false},
        {"a new file", "new.pdf", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string photo = dir.write("photo.jpg", "jpeg");
        dir.write("other.pdf", "pdf");
        ASSERT_EQ(::link(photo.c_str(), dir.file("hard.jpg").c_str()), 0);
        fs::create_symlink("photo.jpg", dir.file("soft.jpg"));
        // The photo comes second, so a check that looked at the first input alone would miss it.
        const std::vector<std::string> inputs{dir.write("b.png", "png"), photo};

        const std::string target = dir.file(c.output);
        if (c.refused) {
            EXPECT_VREL_ERROR(checkOutputTarget(target, inputs), FileError, FileError::OutputIsInput,
                              isInputText + target);
        } else {
            // An existing file that is no input may be replaced, and a new name cannot be an
            // input.
            EXPECT_NO_THROW(checkOutputTarget(target, inputs));
        }
        EXPECT_EQ(contentsOf(photo), "jpeg");
    }
}

}  // namespace
}  // namespace vrel
