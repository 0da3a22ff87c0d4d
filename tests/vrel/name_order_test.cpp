#include "vrel/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vrel {
namespace {

TEST(NameOrderTest, OrdersAsAFileManagerShowsNames) {
    struct Case {
        const char* before;
        const char* after;
    };
    // clang-format off
    const Case cases[] = {
        {"IMG_9.jpg", "IMG_10.jpg"},      // digit runs by value
        {"img_0009.jpg", "IMG_0010.jpg"}, // letters without regard to case
        {"a", "B"},
        {"photo", "photo 2"},             // a name before its longer forms
        {"x-1", "x1"},                    // punctuation before digits, digits before letters
        {"x1", "xa"},
        {"a2b", "a10a"},
        {"a01", "a1"},                    // equal as numbers: the bytes decide
        {"A", "a"},                       // equal but for case: the bytes decide
        {"99999999999999999999999", "100000000000000000000000"}, // beyond any integer
        {"z", "\xc3\xa9t\xc3\xa9"},       // other bytes after ASCII, as they are
        {"", "a"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        EXPECT_TRUE(listsBefore(c.before, c.after));
        EXPECT_FALSE(listsBefore(c.after, c.before));
        EXPECT_FALSE(listsBefore(c.before, c.before));
    }
}

// A sort needs a strict weak order: every name sorts to one place, whatever
// order the names come in.
TEST(NameOrderTest, SortsTheSameFromAnyStart) {
    std::vector<std::string> names = {"a10", "A9",  "a009", "a9", "a", "a 1", "a-1",
                                      "a1b", "A1B", "b",    "",   "0", "00",  "1"};
    std::vector<std::string> first = names;
    std::sort(first.begin(), first.end(), listsBefore);
    std::sort(names.begin(), names.end());
    do {
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), listsBefore);
        ASSERT_EQ(sorted, first);
    } while (std::next_permutation(names.begin(), names.begin() + 5));
    for (size_t i = 0; i + 1 < first.size(); ++i) EXPECT_TRUE(listsBefore(first[i], first[i + 1])) << first[i];
}

}  // namespace
}  // namespace vrel
