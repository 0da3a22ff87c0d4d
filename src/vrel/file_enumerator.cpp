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
    : recursive_(recursive), patterns_(patterns), directory_(directory), found_(std::move(found)) {
    // A folder whose entries could not be named within the path limit is
    // said to be so, not searched.
    if (directory.size() >= maxPathLength) {
        this->found_->overlong.push_back(directory);
        finished_ = true;
        return;
    }
    DIR* search = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!search) {
        // A folder removed meanwhile is simply gone; anything else is worth a word.
        if (errno != ENOENT) this->found_->unreadable.push_back(directory);
        finished_ = true;
        return;
    }
    // The whole folder is read and closed at once: only names are held, and
    // a walk never keeps more than one folder open, however deep it goes.
    while (std::optional<Entry> entry = readEntry(search)) entries_.push_back(std::move(*entry));
    ::closedir(search);
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& left, const Entry& right) { return listsBefore(left.name, right.name); });
    advance();
    if (!finished_) positionOnMatch();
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
        std::string entryPath = combinePath(directory_, read.name);
        if (entry->d_type == DT_DIR) {
            read.isDirectory = true;
        } else if (entry->d_type == DT_UNKNOWN) {
            read.isDirectory = ::lstat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            read.isLinkToDirectory =
                !read.isDirectory && ::stat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        } else {
            read.isLinkToDirectory =
                entry->d_type == DT_LNK && ::stat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        return read;
    }
    return std::nullopt;
}

// Moves to the next entry of the folder.
void FileEnumerator::advance() {
    if (nextEntry_ == entries_.size()) {
        finished_ = true;
        entries_ = {};
        return;
    }
    Entry& entry = entries_[nextEntry_++];
    entryName_ = std::move(entry.name);
    entryIsDirectory_ = entry.isDirectory;
    entryIsLinkToDirectory_ = entry.isLinkToDirectory;
}

void FileEnumerator::positionOnMatch() {
    while (!finished_) {
        if (entryIsDirectory_) {
            if (recursive_) {
                child_.reset(new FileEnumerator(combinePath(directory_, entryName_), patterns_, true, found_));
                if (child_->hasNext()) return;
                child_.reset();
            }
        } else if (!entryIsLinkToDirectory_ && matchesWildcards(entryName_, patterns_)) {
            const std::string path = combinePath(directory_, entryName_);
            if (path.size() < maxPathLength) return;
            found_->overlong.push_back(path);
        }
        advance();
    }
}

std::optional<std::string> FileEnumerator::next() {
    if (finished_) return std::nullopt;
    if (child_) {
        std::optional<std::string> result = child_->next();
        if (!child_->hasNext()) {
            child_.reset();
            advance();
            positionOnMatch();
        }
        return result;
    }
    std::string result = combinePath(directory_, entryName_);
    advance();
    positionOnMatch();
    return result;
}

}  // namespace vrel
