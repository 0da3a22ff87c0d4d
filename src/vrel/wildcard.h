#pragma once

#include <string_view>

namespace vrel {

// The program's own wildcard rules: "*" any run, "?" one character (a UTF-8
// sequence counts as one), letters without regard to case, ";" separates
// patterns, and "*.*" matches every name, one without a dot included.
bool matchesWildcards(std::string_view name, std::string_view patterns);
bool matchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace vrel
