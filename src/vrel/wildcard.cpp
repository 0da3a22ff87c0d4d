#include "vrel/wildcard.h"

#include <cstdint>
#include <vector>

namespace vrel {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// One character as a number: a UTF-8 sequence packed into its bytes, ASCII
// letters folded to lower case. "*" and "?" keep their own codes.
std::vector<uint32_t> characters(std::string_view text) {
    std::vector<uint32_t> result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        if (i + n > text.size()) n = 1;
        uint32_t c = 0;
        for (size_t k = 0; k < n; ++k) c = (c << 8) | static_cast<unsigned char>(text[i + k]);
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        result.push_back(c);
        i += n;
    }
    return result;
}

// Iterative matcher with one backtrack point per "*": linear in practice and
// never recursive, so a hostile pattern cannot exhaust the stack.
bool matchCharacters(const std::vector<uint32_t>& name, const std::vector<uint32_t>& pattern) {
    size_t n = 0, p = 0;
    size_t starPattern = SIZE_MAX, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starPattern != SIZE_MAX) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchesWildcard(std::string_view name, std::string_view pattern) {
    if (pattern.empty()) return false;
    // "*.*" means every name, one without an extension included.
    if (pattern == "*.*") return true;
    return matchCharacters(characters(name), characters(pattern));
}

bool matchesWildcards(std::string_view name, std::string_view patterns) {
    while (true) {
        size_t semicolon = patterns.find(';');
        std::string_view pattern = patterns.substr(0, semicolon);
        // Blanks around list items are a typing habit, not part of the pattern.
        while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
        if (matchesWildcard(name, pattern)) return true;
        if (semicolon == std::string_view::npos) return false;
        patterns.remove_prefix(semicolon + 1);
    }
}

}  // namespace vrel
