/*
 * Puts together the file patterns offered when files are added. modulePatterns() collects what the
 * loaded plug-in modules read, and addFilesFilters() merges such a list with the built-in kinds
 * for its first choice; both rely on joined() to drop repeats.
 */
#include "app/file_filters.h"

#include <algorithm>
#include <cctype>

#include "loaders/plugin_thread.h"
#include "loaders/spi_loader.h"
#include "loaders/spi_loader_set.h"

namespace app {

namespace {

constexpr const char* builtInPatterns = "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF";

// `patterns` and `more`, upper case, without repeats, in order of appearance.
std::string joined(const std::string& patterns, const std::string& more) {
    std::vector<std::string> all;
    std::string text = patterns + ";" + more;
    // Upper case first, so that the search for repeats below ignores case: "*.bmp; *.PNG;;*.BMP"
    // ends as "*.BMP;*.PNG".
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    size_t start = 0;
    // The last piece has no ";" after it and runs to the end of the text. Empty pieces, such as
    // those from an empty argument, are dropped further down.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string pattern = text.substr(start, end - start);
        const size_t first = pattern.find_first_not_of(' ');
        pattern = first == std::string::npos ? std::string()
                                             : pattern.substr(first, pattern.find_last_not_of(' ') - first + 1);
        if (!pattern.empty() && std::find(all.begin(), all.end(), pattern) == all.end()) all.push_back(pattern);
        start = end + 1;
    }
    std::string result;
    for (const std::string& pattern : all) result += (result.empty() ? "" : ";") + pattern;
    return result;
}

}  // namespace

std::vector<FileFilter> addFilesFilters(const std::string& modulePatterns) {
    return {
        {"画像ファイル", joined(builtInPatterns, modulePatterns)},
        {"BMP画像(*.bmp)", "*.BMP"},
        {"PNG画像(*.png)", "*.PNG"},
        {"JPEG画像(*.jpg)", "*.JPG;*.JPEG"},
        {"GIF画像(*.gif)", "*.GIF"},
        {"全てのファイル(*.*)", "*"},
        // Read by the shipped plug-in modules.
        {"HEIC画像(*.heic;*.heif)", "*.HEIC;*.HEIF"},
        {"AVIF画像(*.avif)", "*.AVIF"},
        {"WebP画像(*.webp)", "*.WEBP"},
        {"SVG画像(*.svg)", "*.SVG"},
        {"TIFF画像(*.tif;*.tiff)", "*.TIF;*.TIFF"},
    };
}

std::string modulePatterns() {
    std::string patterns;
    // The modules are visited through the plug-in thread. The callback writes to a local by
    // reference, so it has to be finished before run() returns.
    vrel::PluginThread::shared().run([&](vrel::ImageLoaderSPIAll& set) {
        for (const auto& module : set.plugins) patterns = joined(patterns, module->filePatterns());
    });
    return patterns;
}

}  // namespace app
