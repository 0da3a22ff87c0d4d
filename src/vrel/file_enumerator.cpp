#include "vrel/file_enumerator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "vrel/name_order.h"
#include "vrel/path.h"
#include "vrel/wildcard.h"

namespace vrel {

FileEnumerator::FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive)
    : FileEnumerator(directory, patterns, recursive, std::make_shared<Findings>()) {}

FileEnumerator::FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive,
                               std::shared_ptr<Findings> found)
    : recursive(recursive), patterns(patterns), directory(directory), found(std::move(found)) {
    // A folder whose entries could not be named within the path limit is
    // said to be so, not searched.
    if (directory.size() >= maxPathLength) {
        this->found->overlong.push_back(directory);
        finished = true;
        return;
    }
    DIR* search = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!search) {
        // A folder removed meanwhile is simply gone; anything else is worth a word.
        if (errno != ENOENT) this->found->unreadable.push_back(directory);
        finished = true;
        return;
    }
    // The whole folder is read and closed at once: only names are held, and
    // a walk never keeps more than one folder open, however deep it goes.
    while (std::optional<Entry> entry = readEntry(search)) entries.push_back(std::move(*entry));
    ::closedir(search);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& left, const Entry& right) { return listsBefore(left.name, right.name); });
    advance();
    if (!finished) positionOnMatch();
}

FileEnumerator::~FileEnumerator() = default;

// The next entry of the open folder other than "." and "..".
std::optional<FileEnumerator::Entry> FileEnumerator::readEntry(DIR* search) {
    while (struct dirent* entry = ::readdir(search)) {
        Entry read;
        read.name = entry->d_name;
        if (read.name == "." || read.name == "..") continue;
        // Only a real directory is entered: a link to one is neither walked
        // (a link loop cannot hang the walk) nor yielded.
        struct stat info;
        std::string entryPath = combinePath(directory, read.name);
        if (entry->d_type == DT_DIR) {
            read.isDirectory = true;
        } else if (entry->d_type == DT_UNKNOWN) {
            read.isDirectory = ::lstat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            read.isLinkToDirectory = !read.isDirectory && ::stat(entryPath.c_str(), &info) == 0 &&
                                     S_ISDIR(info.st_mode);
        } else {
            read.isLinkToDirectory = entry->d_type == DT_LNK && ::stat(entryPath.c_str(), &info) == 0 &&
                                     S_ISDIR(info.st_mode);
        }
        return read;
    }
    return std::nullopt;
}

// Moves to the next entry of the folder.
void FileEnumerator::advance() {
    if (nextEntry == entries.size()) {
        finished = true;
        entries = {};
        return;
    }
    Entry& entry = entries[nextEntry++];
    entryName = std::move(entry.name);
    entryIsDirectory = entry.isDirectory;
    entryIsLinkToDirectory = entry.isLinkToDirectory;
}

void FileEnumerator::positionOnMatch() {
    while (!finished) {
        if (entryIsDirectory) {
            if (recursive) {
                child.reset(new FileEnumerator(combinePath(directory, entryName), patterns, true, found));
                if (child->hasNext()) return;
                child.reset();
            }
        } else if (!entryIsLinkToDirectory && matchesWildcards(entryName, patterns)) {
            const std::string path = combinePath(directory, entryName);
            if (path.size() < maxPathLength) return;
            found->overlong.push_back(path);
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
