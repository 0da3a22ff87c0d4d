/*
 * Gives a test its own uniquely named folder and deletes it with the object. Names passed to the
 * methods are joined to that folder's path, and the text form of write() goes through the byte
 * form.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so path_ can be taken from the string only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "velloquin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only entries made by a test must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // The iterator enters a folder on the next increment, so access has to be granted before
        // that step.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, const std::vector<unsigned char>& bytes) const {
    std::string target = file(name);
    fs::create_directories(fs::path(target).parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this check covers both opening and writing.
    if (!out) throw std::runtime_error("cannot write " + target);
    return target;
}

std::string TempDir::write(std::string_view name, std::string_view text) const {
    return write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string TempDir::makeDir(std::string_view name) const {
    std::string target = file(name);
    fs::create_directories(target);
    return target;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
