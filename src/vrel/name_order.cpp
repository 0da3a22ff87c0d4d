#include "vrel/name_order.h"

#include <cstddef>

namespace vrel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Compares the digit runs starting at `i` and `j` by value, without
// converting them (a run may be longer than any integer), and moves both
// past their runs. Negative, zero or positive as strcmp.
int compareNumbers(std::string_view left, size_t& i, std::string_view right, size_t& j) {
    while (i < left.size() && left[i] == '0' && i + 1 < left.size() && isDigit(left[i + 1])) ++i;
    while (j < right.size() && right[j] == '0' && j + 1 < right.size() && isDigit(right[j + 1])) ++j;
    size_t leftEnd = i, rightEnd = j;
    while (leftEnd < left.size() && isDigit(left[leftEnd])) ++leftEnd;
    while (rightEnd < right.size() && isDigit(right[rightEnd])) ++rightEnd;
    // Without leading zeros, the longer run is the larger number.
    if (leftEnd - i != rightEnd - j) return leftEnd - i < rightEnd - j ? -1 : 1;
    const int digits = left.substr(i, leftEnd - i).compare(right.substr(j, rightEnd - j));
    i = leftEnd;
    j = rightEnd;
    return digits;
}

}  // namespace

bool listsBefore(std::string_view left, std::string_view right) {
    size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            if (const int order = compareNumbers(left, i, right, j); order != 0) return order < 0;
            continue;
        }
        const unsigned char a = folded(left[i]), b = folded(right[j]);
        if (a != b) return a < b;
        ++i;
        ++j;
    }
    if (i < left.size() || j < right.size()) return j < right.size();
    return left < right;
}

}  // namespace vrel
