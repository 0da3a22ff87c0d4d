#include "app/file_filters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first choice of the add-files dialog takes every picture the program
// reads: its own kinds and those of the modules, each once, in upper case.
TEST(FileFilters, TheFirstChoiceTakesEveryKindThatCanBeRead) {
    const std::vector<app::FileFilter> filters = app::addFilesFilters("*.tif;*.TIFF; *.png;*.heic");
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters.front().label, "画像ファイル");
    EXPECT_EQ(filters.front().patterns, "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF;*.TIF;*.TIFF;*.HEIC");
    for (const app::FileFilter& filter : filters) EXPECT_NE(filter.label, "全ての画像ファイル");
    EXPECT_EQ(app::addFilesFilters().front().patterns, "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF");

    // The shipped modules, found beside this program.
    const std::string shipped = app::modulePatterns();
    for (const char* pattern : {"*.TIF", "*.HEIC", "*.AVIF", "*.WEBP", "*.SVG"})
        EXPECT_NE(shipped.find(pattern), std::string::npos) << pattern << " in " << shipped;
}

}  // namespace
