#pragma once

#include <string>

namespace vrel {

// A file that exists only while the program writes it: an output on its way
// to its place, or a print job before it is submitted. It is removed when the
// object goes away, and by the termination handlers when a signal or an exit
// ends the process first.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new file (mode 0600, descriptor open for writing) named
    // `pattern` with its six trailing "X" replaced. Returns 0, or the
    // system's error number and makes nothing.
    int create(const std::string& pattern);

    bool exists() const { return !path_.empty(); }
    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }

    // Closes the descriptor; 0 or the system's error number.
    int close();
    // The file was renamed into its place: it is no longer ours to remove.
    void release();
    // Closes and deletes the file; nothing when there is none.
    void remove();

private:
    void forget();

    std::string path_;
    int descriptor_ = -1;
    int slot_ = -1;
};

// Removes every temporary file not yet released or removed. Async-signal-safe.
void removeTemporaryFiles() noexcept;

}  // namespace vrel
