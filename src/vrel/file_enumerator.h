#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrel {

// Walks a directory depth first, each folder in name order (name_order.h)
// and each subfolder entered where its name comes, yielding the paths of the
// files whose names match a ";"-separated wildcard list. Directories that
// cannot be read yield nothing and are listed in `unreadableFolders`; files
// and folders whose paths pass the system's limit are listed in
// `overlongPaths`; symbolic links to directories are not entered.
class FileEnumerator {
public:
    FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive);
    ~FileEnumerator();
    FileEnumerator(const FileEnumerator&) = delete;
    FileEnumerator& operator=(const FileEnumerator&) = delete;

    bool hasNext() const { return !finished_; }
    // The next matching path, or nothing once finished.
    std::optional<std::string> next();
    // The folders of the walk that could not be opened so far.
    const std::vector<std::string>& unreadableFolders() const { return found_->unreadable; }
    // The matching files and the folders whose paths are too long to be used.
    const std::vector<std::string>& overlongPaths() const { return found_->overlong; }

private:
    // What the whole walk found besides its files.
    struct Findings {
        std::vector<std::string> unreadable;
        std::vector<std::string> overlong;
    };

    FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive,
                   std::shared_ptr<Findings> found);

    struct Entry {
        std::string name;
        bool isDirectory = false;
        bool isLinkToDirectory = false;
    };

    std::optional<Entry> readEntry(DIR* search);
    void advance();
    void positionOnMatch();

    bool recursive_;
    std::vector<Entry> entries_;
    size_t nextEntry_ = 0;
    std::string entryName_;
    bool entryIsDirectory_ = false;
    bool entryIsLinkToDirectory_ = false;
    std::string patterns_;
    std::string directory_;
    bool finished_ = false;
    std::unique_ptr<FileEnumerator> child_;
    // Shared by the whole walk.
    std::shared_ptr<Findings> found_;
};

}  // namespace vrel
