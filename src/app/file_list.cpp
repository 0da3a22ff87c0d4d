#include "app/file_list.h"

#include <sys/stat.h>

#include <array>
#include <optional>

#include "app/host.h"
#include "loaders/image_loader.h"
#include "loaders/loader_fallback.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/file_enumerator.h"
#include "vrel/file_stream.h"
#include "vrel/path.h"

namespace app {

namespace {

constexpr const char* unknownText = "不明";
constexpr const char* addFailedText = "リストの追加に失敗しました。";

std::optional<struct stat> fileStatus(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

const char* kindText(int32_t kind) {
    static constexpr std::array<const char*, 5> texts{unknownText, "BMP", "PNG", "JPEG", "GIF"};
    if (kind < 0 || kind >= static_cast<int32_t>(texts.size())) return texts[0];
    return texts[static_cast<size_t>(kind)];
}

std::string sizeText(uint64_t bytes) {
    return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0)) + "k";
}

FileList::FileList(const vrel::PrintSettings& settings, Host& host) : settings(settings), host(host) {}

void FileList::AddPath(const std::string& path) {
    std::string fullPath = vrel::fullPathName(path);
    if (fullPath.empty()) return;
    std::optional<struct stat> status = fileStatus(fullPath);
    if (!status) return;
    if (S_ISDIR(status->st_mode)) {
        AddFolder(fullPath);
    } else if (S_ISREG(status->st_mode)) {
        AddFile(fullPath);
    }
    // Devices, pipes and sockets are not image files; opening a pipe would
    // wait for a writer for ever.
}

void FileList::AddFolder(const std::string& folder) {
    vrel::FileEnumerator enumerator(folder, settings.acceptedFiles, true);
    while (std::optional<std::string> path = enumerator.next()) {
        std::optional<struct stat> status = fileStatus(*path);
        if (status && !S_ISREG(status->st_mode)) continue;
        AddFile(*path);
    }
}

void FileList::AddFile(const std::string& path) {
    size_t before = entries.size();
    try {
        appendEntry(path);
    } catch (const vrel::Error& error) {
        entries.resize(before);
        host.fileRefused(path, error.message);
    }
    UpdateStatusText();
}

void FileList::appendEntry(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) throw vrel::Error("ファイル名が正しくありません。\n\n" + path);
    FileEntry entry;
    entry.name = path.substr(slash + 1);
    try {
        entry.kind = vrel::kindFromPath(path);
    } catch (const vrel::Error&) {
        throw vrel::Error(addFailedText);
    }
    entry.kindText = kindText(entry.kind);
    std::optional<struct stat> status = fileStatus(path);
    if (!status) throw vrel::Error(addFailedText);
    entry.sizeText = sizeText(static_cast<uint64_t>(status->st_size));
    entry.path = path;
    entries.push_back(std::move(entry));
    if (settings.showImageSize) FillImageSize(entries.size() - 1);
}

void FileList::FillImageSize(size_t index) {
    FileEntry& entry = entries.at(index);
    try {
        vrel::FileReadStream stream(entry.path);
        vrel::ImageInfo info = vrel::readInfoWithFallback(settings, entry.kind, stream);
        entry.imageSize = std::to_string(info.width) + "x" + std::to_string(info.height) + " " +
                          std::to_string(info.bitCount) + "bit";
    } catch (const vrel::Error&) {
        entry.imageSize = unknownText;
    }
}

void FileList::fillEmptyImageSizes() {
    for (size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].imageSize.empty()) FillImageSize(index);
    }
}

void FileList::remove(size_t index) {
    if (index >= entries.size()) return;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void FileList::clear() {
    entries.clear();
}

void FileList::setResult(size_t index, std::string text) {
    entries.at(index).result = std::move(text);
}

void FileList::UpdateStatusText() {
    host.setStatusText(std::to_string(entries.size()) + " 個のファイルを登録");
}

}  // namespace app
