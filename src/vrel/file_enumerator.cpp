#include "vrel/file_enumerator.h"

#include <sys/stat.h>

#include <cerrno>

#include "vrel/path.h"
#include "vrel/wildcard.h"

namespace vrel {

FileEnumerator::FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive)
    : FileEnumerator(directory, patterns, recursive, std::make_shared<std::vector<std::string>>()) {}

FileEnumerator::FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive,
                               std::shared_ptr<std::vector<std::string>> unreadable)
    : recursive(recursive), patterns(patterns), directory(directory), unreadable(std::move(unreadable)) {
    // A folder whose entries could not be named within the path limit is
    // treated like one that cannot be searched.
    if (directory.size() >= maxPathLength) {
        finished = true;
        return;
    }
    search = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!search) {
        // A folder removed meanwhile is simply gone; anything else is worth a word.
        if (errno != ENOENT) this->unreadable->push_back(directory);
        finished = true;
        return;
    }
    advance();
    if (!finished) positionOnMatch();
}

FileEnumerator::~FileEnumerator() {
    child.reset();
    if (search) ::closedir(search);
}

// Moves the search to the next entry other than "." and "..".
void FileEnumerator::advance() {
    while (struct dirent* entry = ::readdir(search)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entryName = std::move(name);
        // Only a real directory is entered: a link to one is neither walked
        // (a link loop cannot hang the walk) nor yielded.
        struct stat info;
        std::string entryPath = combinePath(directory, entryName);
        if (entry->d_type == DT_DIR) {
            entryIsDirectory = true;
            entryIsLinkToDirectory = false;
        } else if (entry->d_type == DT_UNKNOWN) {
            entryIsDirectory = ::lstat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            entryIsLinkToDirectory = !entryIsDirectory && ::stat(entryPath.c_str(), &info) == 0 &&
                                     S_ISDIR(info.st_mode);
        } else {
            entryIsDirectory = false;
            entryIsLinkToDirectory = entry->d_type == DT_LNK && ::stat(entryPath.c_str(), &info) == 0 &&
                                     S_ISDIR(info.st_mode);
        }
        return;
    }
    finished = true;
}

void FileEnumerator::positionOnMatch() {
    while (!finished) {
        if (entryIsDirectory) {
            if (recursive) {
                child.reset(new FileEnumerator(combinePath(directory, entryName), patterns, true, unreadable));
                if (child->hasNext()) return;
                child.reset();
            }
        } else if (!entryIsLinkToDirectory && matchesWildcards(entryName, patterns)) {
            return;
        }
        advance();
    }
}

std::optional<std::string> FileEnumerator::next() {
    if (finished) return std::nullopt;
    if (child) {
        std::optional<std::string> result = child->next();
        if (!child->hasNext()) {
            child.reset();
            advance();
            positionOnMatch();
        }
        return result;
    }
    std::string result = combinePath(directory, entryName);
    advance();
    positionOnMatch();
    return result;
}

}  // namespace vrel
