/*
 * Holds paths in full form and makes, checks and removes the files and folders behind them.
 * Constructing a File or Dir refuses a path of the wrong kind but accepts one where nothing
 * exists, so create() can follow. Failures are thrown as FileError, mostly with the path
 * concerned. A File's size and time are read once, in its constructor, and are not refreshed by
 * later calls.
 */
#include "vrel/file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "vrel/error.h"
#include "vrel/file_enumerator.h"
#include "vrel/path.h"

namespace vrel {

namespace {

enum class Kind { Missing, Directory, Other };

// Links are followed: a link to a folder is a folder for every purpose here.
Kind kindOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // A dangling link still occupies the name.
        if (::lstat(path.c_str(), &info) == 0) return Kind::Other;
        // Also the answer for a path that cannot be examined, for instance behind a folder without
        // search permission.
        return Kind::Missing;
    }
    return S_ISDIR(info.st_mode) ? Kind::Directory : Kind::Other;
}

std::string checkedFullPath(const std::string& name) {
    std::string full = fullPathName(name);
    if (full.empty()) throw FileError(FileError::InvalidFileName, name);
    return full;
}

SystemTime toSystemTime(const struct timespec& time) {
    struct tm parts;
    SystemTime result;
    if (!::gmtime_r(&time.tv_sec, &parts)) return result;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    result.year = static_cast<uint16_t>(parts.tm_year + 1900);
    result.month = static_cast<uint16_t>(parts.tm_mon + 1);
    result.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    result.day = static_cast<uint16_t>(parts.tm_mday);
    result.hour = static_cast<uint16_t>(parts.tm_hour);
    result.minute = static_cast<uint16_t>(parts.tm_min);
    result.second = static_cast<uint16_t>(parts.tm_sec);
    result.milliseconds = static_cast<uint16_t>(time.tv_nsec / 1000000);
    return result;
}

// Entries of a folder in listing order, "." and ".." left out.
std::vector<std::string> listEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened looks empty here; Dir::remove then fails at rmdir if it still
    // has entries.
    if (!dir) return names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

FileBase::FileBase(const std::string& name) : path_(checkedFullPath(name)) {}

Dir FileBase::parent() const {
    if (isRootPath(path_)) throw FileError(FileError::NoParentDirectory);
    return Dir(removeFileSpec(path_));
}

File::File(const std::string& name, bool createParent) : FileBase(name) {
    // Checked before the parent is made, so a folder in the file's place is refused with nothing
    // created.
    check();
    if (createParent) parent().create();
    struct stat info;
    if (::stat(path_.c_str(), &info) == 0) {
        size = static_cast<uint64_t>(info.st_size);
        lastWriteTime = toSystemTime(info.st_mtim);
    }
}

// Makes the folder for the file, not the file itself.
void File::create() { parent().create(); }

void File::remove() {
    struct stat info;
    if (::lstat(path_.c_str(), &info) != 0) return;
    if (::unlink(path_.c_str()) != 0) throw FileError(FileError::DeleteFileFailed, path_);
}

void File::check() {
    if (kindOf(path_) == Kind::Directory) throw FileError(FileError::NotFile, path_);
}

Dir::Dir(const std::string& name) : FileBase(name) { check(); }

Dir::Dir(const Dir& parentDir, const std::string& entryName) : FileBase(FromFullPath{}, std::string()) {
    std::string combined = combinePath(parentDir.fullPath(), entryName);
    path_ = fullPathName(combined);
    if (path_.empty()) throw FileError(FileError::InvalidFileName, combined);
    check();
}

void Dir::create() {
    // Outermost missing level first; messages name the path asked for when
    // nothing but the root is left.
    std::vector<std::string> missing;
    std::string level = path_;
    // For /a/b/c with only /a present this collects /a/b/c, then /a/b; the reverse loop below
    // makes /a/b first.
    while (kindOf(level) == Kind::Missing) {
        if (isRootPath(level)) throw FileError(FileError::CreateDirectoryFailed, path_);
        missing.push_back(level);
        level = removeFileSpec(level);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST means the name appeared after the walk above, for instance made by another
        // process, and is accepted.
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            throw FileError(FileError::CreateDirectoryFailed, *it);
        }
    }
}

void Dir::remove() {
    struct stat info;
    if (::lstat(path_.c_str(), &info) != 0) return;
    // A link to a folder is removed as a link; what it points to is not ours.
    if (S_ISLNK(info.st_mode)) {
        if (::unlink(path_.c_str()) != 0) throw FileError(FileError::RemoveDirectoryFailed, path_);
        return;
    }
    // The names are all read before the first removal, so the folder does not change while it is
    // being listed; a failure midway leaves earlier entries removed.
    for (const std::string& name : listEntries(path_)) {
        std::string entryPath = combinePath(path_, name);
        struct stat entryInfo;
        // lstat keeps the recursion to real folders; a link to one is unlinked like a file. An
        // entry already gone at the unlink is no error.
        if (::lstat(entryPath.c_str(), &entryInfo) == 0 && S_ISDIR(entryInfo.st_mode)) {
            Dir(*this, name).remove();
        } else if (::unlink(entryPath.c_str()) != 0 && errno != ENOENT) {
            throw FileError(FileError::DeleteFileFailed, entryPath);
        }
    }
    if (::rmdir(path_.c_str()) != 0) throw FileError(FileError::RemoveDirectoryFailed, path_);
}

void Dir::check() {
    Kind kind = kindOf(path_);
    if (kind == Kind::Other) throw FileError(FileError::NotDirectory, path_);
}

std::unique_ptr<FileEnumerator> Dir::enumerate(const std::string& patterns, bool recursive) const {
    // The enumerator reads the folder on construction; a folder that does not exist gives an empty
    // walk, not an error.
    return std::make_unique<FileEnumerator>(path_, patterns, recursive);
}

Dir executableDir() {
    std::vector<char> buffer(maxPathLength + 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) throw FileError(FileError::InvalidFileName, "/proc/self/exe");
    return File(std::string(buffer.data(), static_cast<size_t>(n))).parent();
}

File fileBesideExecutable(const std::string& name) {
    return File(combinePath(executableDir().fullPath(), name), false);
}

}  // namespace vrel
