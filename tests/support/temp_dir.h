#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;
    // Writes bytes to path()/name (making folders on the way); returns the path.
    std::string write(std::string_view name, const std::vector<unsigned char>& bytes) const;
    std::string write(std::string_view name, std::string_view text) const;
    std::string makeDir(std::string_view name) const;

private:
    std::string path_;
};

std::vector<unsigned char> readFile(const std::string& path);

}  // namespace testsupport
