#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "vrel/temporary_file.h"

namespace vrel {

// True when both paths name one existing file (the same device and inode,
// links followed): a hard link or a symlink to a file is that file.
bool sameFile(const std::string& first, const std::string& second);

// Whether a user may write through a symbolic link owned by `linkOwner` in a
// folder owned by `folderOwner` with `folderMode`: in a sticky folder that
// everyone may write (/tmp) only the user's own links and the folder owner's
// are followed, as the kernel does with fs.protected_symlinks, so that a link
// planted there cannot turn a write onto another file of the user.
bool mayFollowLink(uid_t user, uid_t linkOwner, uid_t folderOwner, mode_t folderMode);

// The file that an output path really names. Links are followed to the
// file they end at, which need not exist yet (a dangling link is followed
// as the kernel follows it when it creates a file).
struct OutputTarget {
    std::string path;  // the real file: no link in its folders or its name
    bool exists = false;
};

// Resolves `target` and checks that a file may be written there: an
// existing target must be a regular file that the user may write, and the
// real folder must exist and take new files. A file without any write
// permission is refused for every user, root included: someone made it
// read-only on purpose. Throws FileError OutputNotFile or OutputNotWritable,
// named with `target` as given, or OutputForeignLink, named with the link
// that mayFollowLink refuses.
OutputTarget resolveOutputTarget(const std::string& target);

// Everything that is checked before anything is printed into `target`:
// resolveOutputTarget, and that the target is none of `inputs` (the paths
// of the files to print); that one is FileError OutputIsInput.
void checkOutputTarget(const std::string& target, const std::vector<std::string>& inputs);

// A file written as a whole or not at all. The data goes into a hidden
// temporary file ".NAME.XXXXXX" beside the real target (so that the final
// rename stays on one file system, also behind a link to another one);
// committing puts it in place with the old file's permission bits, and
// anything else leaves the target untouched and the temporary file gone.
class OutputFile {
public:
    // Resolves and checks `target` (see resolveOutputTarget); throws FileError.
    explicit OutputFile(const std::string& target);
    ~OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; 0 or the system's error number.
    int open();
    // Open for writing between open() and commit().
    int descriptor() const { return temporary_.descriptor(); }
    const std::string& temporaryPath() const { return temporary_.path(); }
    const std::string& realPath() const { return target_.path; }

    // Flushes the data to the disk, gives the file the permission bits of
    // the file it replaces (0666 less the umask for a new one) and renames
    // it over the real target. Returns 0, or the system's error number with
    // the target untouched and the temporary file removed. A target that
    // stopped being a regular file meanwhile is not replaced (EEXIST).
    int commit();
    // Throws the written data away; also done by destruction.
    void abort() { temporary_.remove(); }

private:
    OutputTarget target_;
    TemporaryFile temporary_;
};

}  // namespace vrel
