/*
 * Keeps the files to be printed in sorted order and tells observers before and after each change
 * of rows. Paths enter through AddPath(), which hands folders to AddFolder() and single files to
 * AddFile(); both end in addFile(), which builds a complete entry, finds its place with before()
 * and inserts it. Files that fail go to the host instead of the list. Image headers and capture
 * dates may be read on several threads, but rows are moved and observers told on the calling
 * thread. Insertion searches a list assumed to be sorted, so after the sort order changes,
 * sortEntries() must run before the next file is added.
 */
#include "app/file_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>

#include "app/decode_switches.h"
#include "app/file_list_observer.h"
#include "app/host.h"
#include "app/messages.h"
#include "app/parallel_for.h"
#include "app/print_job.h"
#include "app/sheet_facts.h"
#include "loaders/exif_facts.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/file_enumerator.h"
#include "vrel/file_stream.h"
#include "vrel/name_order.h"
#include "vrel/path.h"

namespace app {

namespace {

// stat() follows symbolic links, so a link is judged by its target, and a dangling one gives
// nothing, just like a path that does not exist.
std::optional<struct stat> fileStatus(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

RegistrationCounts& RegistrationCounts::operator+=(const RegistrationCounts& other) {
    added += other.added;
    refused += other.refused;
    missing += other.missing;
    unreadableFolders += other.unreadableFolders;
    // Once one of the summed registrations was cancelled, the total stays cancelled.
    cancelled = cancelled || other.cancelled;
    return *this;
}

// A kind outside the table gets the first text, so any number may be passed. The pointers are to
// string literals and never expire.
const char* kindText(int32_t kind) {
    static constexpr std::array<const char*, 5> texts{"不明", "BMP", "PNG", "JPEG", "GIF"};
    if (kind < 0 || kind >= static_cast<int32_t>(texts.size())) return texts[0];
    return texts[static_cast<size_t>(kind)];
}

// Format names are the same in every language and go in as literal text; only the "other" kind
// needs a message that can be translated. The bound 5 has to follow the size of the table in
// kindText().
vrel::Message kindMessage(int32_t kind) {
    if (kind <= 0 || kind >= 5) return vrel::Message(MessageId::OtherKind);
    return vrel::Message(MessageId::Literal, {kindText(kind)});
}

// Rounds up by testing the remainder rather than adding 1023 first, which could wrap for sizes
// near the top of the range. 1500 bytes give 1 + 1 = "2k".
std::string sizeText(uint64_t bytes) { return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0)) + "k"; }

FileList::FileList(const vrel::PrintSettings& settings, Host& host) : settings_(settings), host_(host) {}

void FileList::addObserver(FileListObserver* observer) {
    // Null is ignored, and so is an observer already present, which would otherwise hear of every
    // change twice and lose step with the list.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void FileList::removeObserver(FileListObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

RegistrationCounts FileList::AddPath(const std::string& path) {
    RegistrationCounts counts;
    std::string fullPath = vrel::fullPathName(path);
    std::optional<struct stat> status;
    // A path that cannot be made absolute comes back empty and is counted as missing, like one
    // that stat() does not find.
    if (!fullPath.empty()) status = fileStatus(fullPath);
    if (!status) {
        ++counts.missing;
        return counts;
    }
    if (S_ISDIR(status->st_mode)) return AddFolder(fullPath);
    // Devices, pipes and sockets are not image files; opening a pipe would
    // wait for a writer for ever. Named on purpose, they are worth a word.
    if (!S_ISREG(status->st_mode)) {
        host_.fileRefused(fullPath, Message(MessageId::NotRegularFile));
        ++counts.refused;
        return counts;
    }
    if (AddFile(fullPath)) {
        ++counts.added;
    } else {
        ++counts.refused;
    }
    return counts;
}

RegistrationCounts FileList::AddFolder(const std::string& folder) {
    RegistrationCounts counts;
    vrel::FileEnumerator enumerator(folder, settings_.acceptedFiles, true);
    // Files are found a batch at a time, so that their headers are read on
    // every core; they are then registered one by one, in the walk's order.
    std::vector<std::string> batch;
    // Ends after the batch in which the walk ran out, which may be short or empty: 150 files are
    // handled as 64, 64 and 22.
    for (bool walked = false; !walked && !counts.cancelled;) {
        batch.clear();
        while (batch.size() < registrationBatch) {
            std::optional<std::string> path = enumerator.next();
            if (!path) {
                walked = true;
                break;
            }
            // A dangling link or a file that vanished meanwhile is not a file of the folder.
            std::optional<struct stat> status = fileStatus(*path);
            if (status && S_ISREG(status->st_mode)) batch.push_back(std::move(*path));
        }
        // sizes[i] belongs to batch[i]. While the size column is hidden every element is empty,
        // and no header is read.
        const std::vector<std::optional<vrel::Message>> sizes = readImageSizes(batch);
        for (size_t i = 0; i < batch.size(); ++i) {
            // Asked before each file, so a cancelled walk keeps the files already added and leaves
            // out the rest of the batch, even though their headers have been read.
            if (host_.cancelRequested()) {
                counts.cancelled = true;
                break;
            }
            host_.registering(batch[i]);
            if (addFile(batch[i], sizes[i])) {
                ++counts.added;
            } else {
                ++counts.refused;
            }
        }
    }
    // Reached after a cancellation too, so problems met up to that point are still reported and
    // counted.
    for (const std::string& unreadable : enumerator.unreadableFolders()) {
        host_.fileRefused(unreadable, Message(MessageId::FolderUnreadable));
        ++counts.unreadableFolders;
    }
    // Beyond the system's path limit nothing can be opened: said, never skipped silently.
    for (const std::string& overlong : enumerator.overlongPaths()) {
        host_.fileRefused(overlong, vrel::FileError(vrel::FileError::InvalidFileName).text);
        ++counts.refused;
    }
    return counts;
}

bool FileList::AddFile(const std::string& path) { return addFile(path, std::nullopt); }

// The entry is finished before any observer is told, so a file refused by makeEntry() leaves no
// announced insertion without its second half. It does not use up a sequence number either.
bool FileList::addFile(const std::string& path, const std::optional<vrel::Message>& imageSize) {
    bool added = false;
    try {
        FileEntry entry = makeEntry(path, imageSize);
        entry.sequence = nextSequence_++;
        // The date has to be known before the search below, because before() only compares keys
        // and never reads files.
        if (settings_.sheet.sortOrder == vrel::SortOrder::Date) readTakenKey(entry);
        // The place after every entry that does not sort later. In the given order the new entry
        // has the highest sequence number, so this is the end of the list.
        const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry,
                                            [&](const FileEntry& a, const FileEntry& b) { return before(a, b); });
        const auto row = static_cast<size_t>(place - entries_.begin());
        for (FileListObserver* observer : observers_) observer->rowsAboutToBeInserted(row, row);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(row), std::move(entry));
        for (FileListObserver* observer : observers_) observer->rowsInserted(row, row);
        added = true;
    } catch (const vrel::Error& error) {
        host_.fileRefused(path, error.text);
    }
    // Runs after a refusal as well; the count shown is then simply unchanged.
    UpdateStatusText();
    return added;
}

// The whole row is made before it is shown, so a view never sees half an entry.
FileEntry FileList::makeEntry(const std::string& path, const std::optional<vrel::Message>& imageSize) const {
    size_t slash = path.rfind('/');
    // The name is what follows the last slash, so "/a/b.png" gives "b.png"; a path without any
    // slash is refused.
    if (slash == std::string::npos) throw vrel::Error(Message(MessageId::InvalidFileName, {path}));
    FileEntry entry;
    entry.name = path.substr(slash + 1);
    try {
        // Whatever the reason the kind could not be found, the user gets the general message that
        // the file was not added.
        entry.kind = vrel::kindFromPath(path);
    } catch (const vrel::Error&) {
        throw vrel::Error(Message(MessageId::AddFailed));
    }
    entry.kindText = kindText(entry.kind);
    entry.kindMessage = kindMessage(entry.kind);
    std::optional<struct stat> status = fileStatus(path);
    if (!status) throw vrel::Error(Message(MessageId::AddFailed));
    entry.sizeText = sizeText(static_cast<uint64_t>(status->st_size));
    // Seconds and nanoseconds apart: counted in nanoseconds alone, times after
    // 2262 would overflow and sort first.
    entry.modifiedSeconds = int64_t{status->st_mtim.tv_sec};
    entry.modifiedNanoseconds = static_cast<int32_t>(status->st_mtim.tv_nsec);
    entry.path = path;
    // While the column is hidden the text stays empty, and that emptiness is how
    // fillEmptyImageSizes() later finds the rows to read.
    if (settings_.showImageSize) {
        // A size read ahead by AddFolder() is used as it is; a file added singly has its header
        // read here.
        entry.imageSizeMessage = imageSize ? *imageSize : readImageSize(entry.path, entry.kind);
        entry.imageSize = vrel::render(entry.imageSizeMessage);
    }
    return entry;
}

// Turns a failed read into the "unknown" message instead of passing the error on, so a file with a
// damaged header is still registered. It runs on several threads at once and changes no member.
vrel::Message FileList::readImageSize(const std::string& path, int32_t kind) const {
    try {
        vrel::FileReadStream stream(path);
        vrel::ImageInfo info = vrel::readInfoWithFallback(decodeSwitches(settings_), kind, stream);
        return Message(MessageId::ImageSize,
                       {std::to_string(info.width), std::to_string(info.height), std::to_string(info.bitCount)});
    } catch (const vrel::Error&) {
        return Message(MessageId::Unknown);
    }
}

std::vector<std::optional<vrel::Message>> FileList::readImageSizes(const std::vector<std::string>& paths) const {
    // Sized before the threads start: each one writes only the element of its own index, so no
    // lock is needed.
    std::vector<std::optional<vrel::Message>> sizes(paths.size());
    if (!settings_.showImageSize) return sizes;
    forEachInParallel(paths.size(), defaultDecodeThreads(), [&](size_t index) {
        int32_t kind = vrel::KindOther;
        try {
            kind = vrel::kindFromPath(paths[index]);
        } catch (const vrel::Error&) {
            return;  // refused when it is registered
        }
        sizes[index] = readImageSize(paths[index], kind);
    });
    return sizes;
}

void FileList::FillImageSize(size_t index) {
    // An index past the end throws std::out_of_range here, while remove() ignores it.
    FileEntry& entry = entries_.at(index);
    entry.imageSizeMessage = readImageSize(entry.path, entry.kind);
    entry.imageSize = vrel::render(entry.imageSizeMessage);
    for (FileListObserver* observer : observers_) observer->rowChanged(index);
}

void FileList::fillEmptyImageSizes() {
    std::vector<size_t> empty;
    for (size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].imageSize.empty()) empty.push_back(index);
    }
    // Read on every core; the rows then change in order.
    std::vector<vrel::Message> sizes(empty.size());
    // The threads only read entries_ and write to their own element of sizes. The rows are changed
    // in the loop after this, on the calling thread, so observers are never called from a worker.
    forEachInParallel(empty.size(), defaultDecodeThreads(),
                      [&](size_t i) { sizes[i] = readImageSize(entries_[empty[i]].path, entries_[empty[i]].kind); });
    for (size_t i = 0; i < empty.size(); ++i) {
        entries_[empty[i]].imageSize = vrel::render(sizes[i]);
        entries_[empty[i]].imageSizeMessage = std::move(sizes[i]);
        for (FileListObserver* observer : observers_) observer->rowChanged(empty[i]);
    }
}

void FileList::remove(size_t index) {
    if (index >= entries_.size()) return;
    for (FileListObserver* observer : observers_) observer->rowsAboutToBeRemoved(index, index);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    for (FileListObserver* observer : observers_) observer->rowsRemoved(index, index);
}

void FileList::removeRows(std::vector<size_t> rows) {
    // Sorting puts rows past the end at the back, where they can be popped off, and brings repeats
    // together. For a list of 6, the rows 7, 3, 4, 3 become 3, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= entries_.size()) rows.pop_back();
    if (rows.empty()) return;
    // Runs of neighbours as [first, last] pairs.
    std::vector<std::pair<size_t, size_t>> runs;
    // Works only on sorted rows without repeats: 2, 3, 4, 8 become the runs [2, 4] and [8, 8].
    for (size_t row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row) {
            runs.back().second = row;
        } else {
            runs.emplace_back(row, row);
        }
    }
    // Each run moves every row after it: past a few, one pass and a reset cost less.
    constexpr size_t mostRunsTold = 16;
    if (runs.size() > mostRunsTold) {
        for (FileListObserver* observer : observers_) observer->aboutToReset();
        size_t next = 0;
        size_t kept = 0;
        // Closes the gaps in one pass: index reads, kept is where the next surviving entry goes,
        // and next points at the next row to drop. Removing row 1 of 4 moves row 2 to 1 and row 3
        // to 2, then cuts the list to 3.
        for (size_t index = 0; index < entries_.size(); ++index) {
            if (next < rows.size() && rows[next] == index) {
                ++next;
                continue;
            }
            // Entries before the first removed row are already in place; the test avoids moving
            // one onto itself.
            if (kept != index) entries_[kept] = std::move(entries_[index]);
            ++kept;
        }
        entries_.resize(kept);
        for (FileListObserver* observer : observers_) observer->reset();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        for (FileListObserver* observer : observers_) observer->rowsAboutToBeRemoved(run->first, run->second);
        // Runs include their last row, but erase() stops before its end position, hence the + 1.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(run->first),
                       entries_.begin() + static_cast<std::ptrdiff_t>(run->second) + 1);
        for (FileListObserver* observer : observers_) observer->rowsRemoved(run->first, run->second);
    }
}

// Like the removals, this leaves the status text alone until UpdateStatusText() is called.
// Sequence numbers go on from where they were, so none is given out twice.
void FileList::clear() {
    for (FileListObserver* observer : observers_) observer->aboutToReset();
    entries_.clear();
    for (FileListObserver* observer : observers_) observer->reset();
}

void FileList::setResult(size_t index, const vrel::Message& message) {
    // Both forms are kept in step: the rendered text, and the message a view can render in another
    // language.
    entries_.at(index).result = vrel::render(message);
    entries_.at(index).resultMessage = message;
    for (FileListObserver* observer : observers_) observer->rowChanged(index);
}

// Must stay a strict order, as the binary search and the sort both require. Every branch ends at
// the sequence number, which differs between entries, so no two of them tie.
bool FileList::before(const FileEntry& left, const FileEntry& right) const {
    // Names as folders are walked, then the full paths, then as registered.
    auto byName = [&] {
        // listsBefore() only tells whether one goes first, so it is asked both ways round; two
        // refusals mean equal, and the next criterion decides.
        if (vrel::listsBefore(left.name, right.name)) return true;
        if (vrel::listsBefore(right.name, left.name)) return false;
        if (vrel::listsBefore(left.path, right.path)) return true;
        if (vrel::listsBefore(right.path, left.path)) return false;
        return left.sequence < right.sequence;
    };
    switch (settings_.sheet.sortOrder) {
    case vrel::SortOrder::Given: break;
    case vrel::SortOrder::Name: return byName();
    case vrel::SortOrder::Date: {
        // A key not read counts as 0, the same value readTakenKey() stores for a file without any
        // date, so such entries come first.
        const int64_t leftKey = left.takenKey.value_or(0);
        const int64_t rightKey = right.takenKey.value_or(0);
        if (leftKey != rightKey) return leftKey < rightKey;
        return byName();
    }
    case vrel::SortOrder::Modified:
        if (left.modifiedSeconds != right.modifiedSeconds) return left.modifiedSeconds < right.modifiedSeconds;
        if (left.modifiedNanoseconds != right.modifiedNanoseconds)
            return left.modifiedNanoseconds < right.modifiedNanoseconds;
        return byName();
    }
    // Registration order, used for the given order and for any stored value that matches no case.
    return left.sequence < right.sequence;
}

// The date in the picture's EXIF data comes first, then the file's modification time, then 0. A
// key once set is kept, so sorting again by date opens no file a second time.
void FileList::readTakenKey(FileEntry& entry) const {
    if (entry.takenKey) return;
    std::optional<vrel::CaptureTime> taken = vrel::readExifFacts(entry.path).taken;
    if (!taken) taken = modificationTime(entry.path);
    entry.takenKey = taken ? taken->sortKey() : 0;
}

void FileList::sortEntries() {
    if (settings_.sheet.sortOrder == vrel::SortOrder::Date) {
        // All keys are filled in before the sort, whose comparisons cannot read them. Each thread
        // changes only the entry of its own index.
        forEachInParallel(entries_.size(), defaultDecodeThreads(),
                          [&](size_t index) { readTakenKey(entries_[index]); });
    }
    for (FileListObserver* observer : observers_) observer->aboutToReset();
    std::stable_sort(entries_.begin(), entries_.end(),
                     [&](const FileEntry& a, const FileEntry& b) { return before(a, b); });
    for (FileListObserver* observer : observers_) observer->reset();
}

void FileList::UpdateStatusText() {
    host_.setStatusText(Message(MessageId::FileCount, {std::to_string(entries_.size())}));
}

}  // namespace app
