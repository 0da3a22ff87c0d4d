/*
 * Works on slash-separated paths as text: only the current directory is asked of the system, and
 * no path is looked up on disk. fullPathName makes a relative name absolute through
 * currentDirectory and combinePath, then rebuilds it element by element; an empty string is its
 * sign of failure. The two find functions return views into the caller's text, which must outlive
 * them.
 */
#include "vrel/path.h"

#include <unistd.h>

#include <vector>

namespace vrel {

namespace {

std::string currentDirectory() {
    std::vector<char> buffer(maxPathLength + 1);
    if (!::getcwd(buffer.data(), buffer.size())) return std::string();
    return std::string(buffer.data());
}

}  // namespace

std::string fullPathName(std::string_view name) {
    if (name.empty() || name.size() > maxPathLength) return std::string();
    std::string joined;
    if (name.front() == '/') {
        joined = std::string(name);
    } else {
        std::string cwd = currentDirectory();
        if (cwd.empty()) return std::string();
        joined = combinePath(cwd, name);
    }
    // These views point into `joined`, which must stay unchanged until the result is built.
    // "/a//./b/../c/" comes out as "/a/b/../c".
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        // ".." is the kernel's to resolve: after a symlink it leads elsewhere
        // than the text says. Only the root's ".." is the root itself.
        if (part == ".." && parts.empty()) continue;
        parts.push_back(part);
    }
    if (parts.empty()) return std::string(1, '/');
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    // A relative name within the limit can still exceed it once the current directory is put
    // before it.
    if (result.size() > maxPathLength) return std::string();
    return result;
}

std::string combinePath(std::string_view folder, std::string_view name) {
    if (name.empty()) return std::string(folder);
    // An absolute name replaces the folder instead of being appended to it.
    if (folder.empty() || name.front() == '/') return std::string(name);
    std::string result(folder);
    if (result.back() != '/') result += '/';
    result += name;
    return result;
}

std::string removeFileSpec(std::string_view path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return std::string();
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool isRootPath(std::string_view path) { return path == "/"; }

std::string_view findFileName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view findExtension(std::string_view path) {
    std::string_view name = findFileName(path);
    // Searching the last element alone keeps a folder's dot out: "a.d/b" has no extension, while
    // ".rc" is all extension.
    size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace vrel
