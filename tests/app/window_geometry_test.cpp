/*
 * Checks how column widths move between the order on screen and the order in which they are
 * stored, in both directions, and what happens to the image size column while it is hidden.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

#include "settings/print_settings.h"

namespace {

TEST(WindowGeometry, ViewColumnsMapToTheirStoredEntries) {
    vrel::PrintSettings settings;
    settings.columnWidths = {10, 11, 12, 13, 14, 15};
    settings.showImageSize = 1;
    // View column 2 reads stored entry 4, which holds 14. All widths differ, so any swap shows.
    const int32_t expected[] = {10, 11, 14, 15, 12, 13};
    for (int32_t column = 0; column < app::columnCount; ++column)
        EXPECT_EQ(app::initialColumnWidth(settings, column), expected[column]) << column;
    EXPECT_STREQ(app::columnSpec(2).heading, "サイズ");
    EXPECT_TRUE(app::columnSpec(2).alignRight);
    EXPECT_STREQ(app::columnSpec(3).heading, "画像サイズ");
    EXPECT_FALSE(app::columnSpec(5).alignRight);
}

TEST(WindowGeometry, HiddenImageSizeColumnKeepsItsRememberedWidth) {
    vrel::PrintSettings settings;
    settings.showImageSize = 0;
    // Stored entry 5 belongs to view column 3. While hidden, the 200 passed for it is dropped and
    // 77 stays; once shown, 95 is stored.
    settings.columnWidths[5] = 77;
    EXPECT_EQ(app::initialColumnWidth(settings, app::imageSizeColumn), 0);
    // Dragged open by hand while hidden: not stored.
    app::storeWindowGeometry(settings, 640, 480, {100, 40, 60, 200, 150, 300});
    EXPECT_EQ(settings.columnWidths, (std::array<int32_t, 6>{100, 40, 150, 300, 60, 77}));
    EXPECT_EQ(settings.windowWidth, 640);
    EXPECT_EQ(settings.windowHeight, 480);
    settings.showImageSize = 1;
    app::storeWindowGeometry(settings, 640, 480, {100, 40, 60, 95, 150, 300});
    EXPECT_EQ(settings.columnWidths[5], 95);
}

}  // namespace
