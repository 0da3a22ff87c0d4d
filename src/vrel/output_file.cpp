#include "vrel/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "vrel/error.h"
#include "vrel/private_temporary_folder.h"
#include "vrel/system_calls.h"

namespace vrel {

namespace {

// The kernel's own bound on links followed in one lookup.
constexpr int maxLinksFollowed = 40;
// ".NAME.XXXXXX" must fit in one file name element.
constexpr size_t maxNameInTemporary = NAME_MAX - 8;

struct PathParts {
    std::string folder;  // "." for a bare name
    std::string name;    // empty for a path ending in "/"
};

PathParts splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// realpath(), empty when the folder cannot be resolved.
std::string realFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(folder.c_str(), nullptr), &::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool readLink(const std::string& path, std::string& contents) {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<size_t>(length) >= buffer.size()) return false;
    buffer.resize(static_cast<size_t>(length));
    contents = std::move(buffer);
    return true;
}

// The first link on the way to `folder` that mayFollowLink refuses, as the
// kernel meets links in a lookup (each in the folder it lies in); empty when
// there is none. A folder that cannot be walked is left to realFolder().
std::string foreignLinkOnTheWay(const std::string& folder) {
    std::string resolved = "/";
    if (folder.empty() || folder[0] != '/') {
        std::unique_ptr<char, decltype(&::free)> current(::getcwd(nullptr, 0), &::free);
        if (!current) return {};
        resolved = current.get();
    }
    // Elements still to walk, the next one last.
    std::vector<std::string> pending;
    auto push = [&pending](const std::string& path) {
        std::vector<std::string> elements;
        for (size_t start = 0; start <= path.size();) {
            const size_t slash = std::min(path.find('/', start), path.size());
            elements.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        pending.insert(pending.end(), elements.rbegin(), elements.rend());
    };
    push(folder);
    for (int links = 0; !pending.empty();) {
        const std::string element = std::move(pending.back());
        pending.pop_back();
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            resolved = splitPath(resolved).folder;
            continue;
        }
        const std::string next = joined(resolved, element);
        struct stat status;
        if (::lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat holder;
        if (::stat(resolved.c_str(), &holder) == 0 &&
            !mayFollowLink(::geteuid(), status.st_uid, holder.st_uid, holder.st_mode))
            return next;
        std::string link;
        if (++links > maxLinksFollowed || !readLink(next, link)) return {};
        if (!link.empty() && link[0] == '/') resolved = "/";
        push(link);
    }
    return {};
}

bool mayWrite(const std::string& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

// Read from the kernel's account of the process: setting the mask to read it
// would give a file that another thread creates meanwhile the mode 0666.
mode_t currentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // No /proc: the safest mask a user sets, rather than a window for others.
    return 077;
}

}  // namespace

bool mayFollowLink(uid_t user, uid_t linkOwner, uid_t folderOwner, mode_t folderMode) {
    const bool sharedSticky = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !sharedSticky || linkOwner == user || linkOwner == folderOwner;
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

OutputTarget resolveOutputTarget(const std::string& target) {
    std::string current = target;
    for (int links = 0;; ++links) {
        const PathParts parts = splitPath(current);
        // "dir/", "." and ".." name folders whatever is there.
        if (parts.name.empty() || parts.name == "." || parts.name == "..")
            throw FileError(FileError::OutputNotFile, target);
        // Decided here whatever the system's own setting: the program
        // resolves links itself, where the kernel's rule never applies.
        const std::string foreign = foreignLinkOnTheWay(parts.folder);
        if (!foreign.empty()) throw FileError(FileError::OutputForeignLink, foreign);
        struct stat status;
        const bool present = ::lstat(current.c_str(), &status) == 0;
        if (!present && errno != ENOENT) throw FileError(FileError::OutputNotWritable, target);
        if (present && S_ISLNK(status.st_mode)) {
            struct stat folder;
            if (::stat(parts.folder.c_str(), &folder) != 0) throw FileError(FileError::OutputNotWritable, target);
            if (!mayFollowLink(::geteuid(), status.st_uid, folder.st_uid, folder.st_mode))
                throw FileError(FileError::OutputForeignLink, current);
            std::string link;
            if (links == maxLinksFollowed || !readLink(current, link))
                throw FileError(FileError::OutputNotFile, target);
            current = !link.empty() && link[0] == '/' ? link : joined(parts.folder, link);
            continue;
        }

        const std::string folder = realFolder(parts.folder);
        if (folder.empty()) throw FileError(FileError::OutputNotWritable, target);
        OutputTarget result{joined(folder, parts.name), present};
        if (present) {
            if (!S_ISREG(status.st_mode)) throw FileError(FileError::OutputNotFile, target);
            if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !mayWrite(result.path, W_OK))
                throw FileError(FileError::OutputNotWritable, target);
        }
        // The file is replaced by a rename in its folder.
        if (!mayWrite(folder, W_OK | X_OK)) throw FileError(FileError::OutputNotWritable, target);
        return result;
    }
}

void checkOutputTarget(const std::string& target, const std::vector<std::string>& inputs) {
    const OutputTarget resolved = resolveOutputTarget(target);
    if (!resolved.exists) return;
    for (const std::string& input : inputs) {
        if (sameFile(resolved.path, input)) throw FileError(FileError::OutputIsInput, target);
    }
}

OutputFile::OutputFile(const std::string& target) : target_(resolveOutputTarget(target)) {}

int OutputFile::open() {
    const PathParts parts = splitPath(target_.path);
    // In the run's private folder where that is on the target's file system:
    // what a SIGKILL leaves there is swept at the next start, while a file
    // beside the target would stay for good.
    const std::string own = privateTemporaryFolder();
    struct stat ownStatus, folderStatus;
    if (!own.empty() && ::stat(own.c_str(), &ownStatus) == 0 && ::stat(parts.folder.c_str(), &folderStatus) == 0 &&
        ownStatus.st_dev == folderStatus.st_dev)
        return temporary_.create(joined(own, "output-XXXXXX"));
    const std::string name = parts.name.substr(0, maxNameInTemporary);
    return temporary_.create(joined(parts.folder, "." + name + ".XXXXXX"));
}

int OutputFile::commit() {
    if (!temporary_.exists()) return EBADF;
    const int descriptor = temporary_.descriptor();
    // Whatever fails below, the target stays as it was and the data goes.
    auto failWith = [this](int error) {
        temporary_.remove();
        return error;
    };
    // EINVAL: the file system has nothing to flush.
    if (systemCalls().fsync(descriptor) != 0 && errno != EINVAL) return failWith(errno);

    // The target as it is now: it may have changed since the run began.
    struct stat status;
    if (::lstat(target_.path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return failWith(EEXIST);
        // Keeping the owner needs privileges most users lack; the mode is what matters.
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid())
            (void)::fchown(descriptor, status.st_uid, status.st_gid);
        if (::fchmod(descriptor, status.st_mode & 0777) != 0) return failWith(errno);
    } else {
        if (::fchmod(descriptor, 0666 & ~currentUmask()) != 0) return failWith(errno);
    }
    if (const int error = temporary_.close()) return failWith(error);
    if (::rename(temporary_.path().c_str(), target_.path.c_str()) != 0) return failWith(errno);
    temporary_.release();

    // The rename itself reaches the disk with its folder.
    const int folder = ::open(splitPath(target_.path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

}  // namespace vrel
