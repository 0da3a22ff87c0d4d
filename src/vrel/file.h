#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vrel {

class Dir;
class FileEnumerator;

// Calendar date and time in UTC; all zero for a file that does not exist.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

// A full, lexically normalised path (symlinks are not resolved; the object
// need not exist). Paths longer than the system's limit are InvalidFileName.
class FileBase {
public:
    virtual void create() = 0;
    virtual void remove() = 0;
    virtual void check() = 0;

    const std::string& fullPath() const { return path_; }
    Dir parent() const;

protected:
    explicit FileBase(const std::string& name);
    FileBase(const FileBase&) = default;
    FileBase& operator=(const FileBase&) = default;
    ~FileBase() = default;
    struct FromFullPath {};
    FileBase(FromFullPath, std::string fullPath) : path_(std::move(fullPath)) {}

    std::string path_;
};

class File : public FileBase {
public:
    explicit File(const std::string& name, bool createParent = false);

    void create() override;
    void remove() override;
    void check() override;

    uint64_t size = 0;  // the whole length; the original kept only 32 bits
    SystemTime lastWriteTime;
};

class Dir : public FileBase {
public:
    explicit Dir(const std::string& name);
    Dir(const Dir& parentDir, const std::string& entryName);

    void create() override;
    void remove() override;
    void check() override;

    std::unique_ptr<FileEnumerator> enumerate(const std::string& patterns, bool recursive) const;
};

// The file `name` in the folder of the running executable.
File fileBesideExecutable(const std::string& name);
// The folder of the running executable.
Dir executableDir();

}  // namespace vrel
