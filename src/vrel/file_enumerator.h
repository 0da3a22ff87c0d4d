#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>

namespace vrel {

// Walks a directory in listing order, depth first, yielding the paths of the
// files whose names match a ";"-separated wildcard list. Directories that
// cannot be read yield nothing; symbolic links to directories are not entered.
class FileEnumerator {
public:
    FileEnumerator(const std::string& directory, const std::string& patterns, bool recursive);
    ~FileEnumerator();
    FileEnumerator(const FileEnumerator&) = delete;
    FileEnumerator& operator=(const FileEnumerator&) = delete;

    bool hasNext() const { return !finished; }
    // The next matching path, or nothing once finished.
    std::optional<std::string> next();

private:
    void advance();
    void positionOnMatch();

    bool recursive;
    DIR* search = nullptr;
    std::string entryName;
    bool entryIsDirectory = false;
    bool entryIsLinkToDirectory = false;
    std::string patterns;
    std::string directory;
    bool finished = false;
    std::unique_ptr<FileEnumerator> child;
};

}  // namespace vrel
