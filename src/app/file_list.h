#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "vrel/message.h"

namespace vrel {
struct PrintSettings;
}

namespace app {

class FileListObserver;
class Host;

// One registered file: the texts of its six columns and its FileKind.
struct FileEntry {
    std::string name;       // "名前": the path's final element
    std::string kindText;   // "種類"
    std::string sizeText;   // "サイズ": kilobytes rounded up, "%dk"
    std::string imageSize;  // "画像サイズ": "%dx%d %dbit", "不明" or empty
    std::string result;     // "結果": empty, "成功" or an error message
    std::string path;       // "パス": the full path
    int32_t kind = 0;
    // The columns that are messages, as data: a view renders them in the
    // user's language (the texts above are the program's own).
    vrel::Message kindMessage;
    vrel::Message imageSizeMessage;
    vrel::Message resultMessage;
    // What the sort orders compare: the order of registration, the
    // modification time, and the date taken (read when that order asks).
    uint64_t sequence = 0;
    int64_t modifiedSeconds = 0;
    int32_t modifiedNanoseconds = 0;
    std::optional<int64_t> takenKey;
};

// What a registration did.
struct RegistrationCounts {
    size_t added = 0;
    size_t refused = 0;            // files that could not be registered (reported)
    size_t missing = 0;            // paths that name nothing
    size_t unreadableFolders = 0;  // folders that could not be walked (reported)
    bool cancelled = false;        // the host asked to stop

    RegistrationCounts& operator+=(const RegistrationCounts& other);
    size_t failures() const { return refused + unreadableFolders; }
};

// The ordered list of files waiting to be printed, in the settings' sort
// order: as given (new entries go to the end), by name, by date taken or by
// modification time, a new entry going where the order puts it; duplicates
// are kept. Every change is told to the observers, so a view mirrors the
// list row for row.
class FileList {
public:
    // Both must outlive the list.
    FileList(const vrel::PrintSettings& settings, Host& host);

    // Observers must stay alive while added.
    void addObserver(FileListObserver* observer);
    void removeObserver(FileListObserver* observer);

    // A file, or every accepted file under a folder. A path that names
    // nothing (or no regular file or folder) is only counted as missing:
    // the caller decides whether that is worth a word.
    RegistrationCounts AddPath(const std::string& path);
    // Every file under `folder`, recursively, that matches `acceptedFiles`;
    // a folder that cannot be read is reported once, naming it.
    RegistrationCounts AddFolder(const std::string& folder);
    // Appends one entry; a failure goes to the host (fileRefused) and leaves
    // the list unchanged. True when the entry was added.
    bool AddFile(const std::string& path);
    // Column 3 from the image header, or "不明" when it cannot be read.
    void FillImageSize(size_t index);
    // Fills every empty image-size cell (the column was just shown), reading
    // the headers on every core; "不明" is not retried.
    void fillEmptyImageSizes();

    void remove(size_t index);
    // Removes the given rows (in any order, repeats allowed) at once: each run
    // of neighbouring rows is one change, from the last run to the first so
    // that no row number moves before it is told; a selection broken into
    // many runs is told as one reset instead.
    void removeRows(std::vector<size_t> rows);
    void clear();
    void setResult(size_t index, const vrel::Message& message);
    // Puts the entries_ in the settings_' sort order, after it changed.
    void sortEntries();
    size_t count() const { return entries_.size(); }
    const FileEntry& at(size_t index) const { return entries_.at(index); }

    // "%d 個のファイルを登録" into the status bar.
    void UpdateStatusText();

private:
    // How many files of a folder are found before they are registered.
    static constexpr size_t registrationBatch = 64;

    // AddFile with the image size already read (nothing: read it now).
    bool addFile(const std::string& path, const std::optional<vrel::Message>& imageSize);
    FileEntry makeEntry(const std::string& path, const std::optional<vrel::Message>& imageSize) const;
    vrel::Message readImageSize(const std::string& path, int32_t kind) const;
    // The image sizes of files not yet registered, read on every core;
    // nothing while the column is hidden.
    std::vector<std::optional<vrel::Message>> readImageSizes(const std::vector<std::string>& paths) const;

    // Whether `left` goes before `right` in the current order.
    bool before(const FileEntry& left, const FileEntry& right) const;
    void readTakenKey(FileEntry& entry) const;

    const vrel::PrintSettings& settings_;
    Host& host_;
    std::vector<FileEntry> entries_;
    uint64_t nextSequence_ = 0;
    std::vector<FileListObserver*> observers_;
};

// The kind column's text for a FileKind.
const char* kindText(int32_t kind);
vrel::Message kindMessage(int32_t kind);
// Kilobytes rounded up: 0 → "0k", 1 and 1024 → "1k", 1025 → "2k".
std::string sizeText(uint64_t bytes);

}  // namespace app
