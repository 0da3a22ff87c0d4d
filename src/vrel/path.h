#pragma once

#include <string>
#include <string_view>

namespace vrel {

// The system's limit on a path's length in bytes, terminator excluded.
inline constexpr size_t maxPathLength = 4095;

// The absolute, lexically normalised form of `name` against the current
// directory ("." and ".." folded, repeated "/" collapsed, no trailing "/").
// Empty when the result would be longer than maxPathLength or name is empty.
std::string fullPathName(std::string_view name);
// Joins a folder and a name with one "/".
std::string combinePath(std::string_view folder, std::string_view name);
// The path without its last element ("/" for an element directly in the root).
std::string removeFileSpec(std::string_view path);
bool isRootPath(std::string_view path);
// From the last "." of the final element to the end; empty when there is none.
std::string_view findExtension(std::string_view path);
// The final element.
std::string_view findFileName(std::string_view path);

}  // namespace vrel
