/*
 * Runs a table of names against semicolon-separated pattern lists and checks whether
 * matchesWildcards accepts each, ignoring letter case.
 */
#include "vrel/wildcard.h"

#include <gtest/gtest.h>

namespace vrel {
namespace {

TEST(WildcardTest, Rules) {
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    };
    // "*.*" also takes names without a dot, and "?" stands for one character, not one byte: 写 is
    // three bytes in UTF-8. The long row of a's would take naive backtracking very long to reject.
    const Case cases[] = {
        {"a.bmp", "*.BMP;*.PNG", true},
        {"b.Png", "*.BMP;*.PNG", true},
        {"c.jpg", "*.BMP;*.PNG", false},
        {"README", "*.*", true},
        {"README", "*", true},
        {"a.jpeg", "*.JPG", false},
        {"a.jpg.bak", "*.jpg", false},
        {"photo1.jpg", "photo?.jpg", true},
        {"photo12.jpg", "photo?.jpg", false},
        {"写真.JPG", "*.jpg", true},
        {"写.jpg", "?.jpg", true},
        {"abc", "a*c*", true},
        {"a.gif", "*.bmp; *.gif", true},
        {"anything", "", false},
        {"a.bmp", ";;*.bmp", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.patterns);
        EXPECT_EQ(matchesWildcards(c.name, c.patterns), c.matches);
    }
}

}  // namespace
}  // namespace vrel
