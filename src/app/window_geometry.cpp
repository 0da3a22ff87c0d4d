/*
 * Describes the columns of the list view and carries their widths to and from the settings.
 * Reading and storing both go through columnWidthEntry, so a width returns to the entry it came
 * from.
 */
#include "app/window_geometry.h"

#include <algorithm>

#include "settings/print_settings.h"

namespace app {

const ColumnSpec& columnSpec(int32_t viewColumn) {
    static constexpr std::array<ColumnSpec, columnCount> specs{{
        {"名前", false},
        {"種類", false},
        {"サイズ", true},
        {"画像サイズ", false},
        {"結果", false},
        {"パス", false},
    }};
    // Out of range, the nearest column answers: -1 gives the first and 9 the last.
    return specs[static_cast<size_t>(std::clamp(viewColumn, 0, columnCount - 1))];
}

int32_t initialColumnWidth(const vrel::PrintSettings& settings, int32_t viewColumn) {
    viewColumn = std::clamp(viewColumn, 0, columnCount - 1);
    if (viewColumn == imageSizeColumn && !settings.showImageSize) return 0;
    // View column 2 reads entry 4, for example, and view column 5 reads entry 3.
    return settings.columnWidths[columnWidthEntry[static_cast<size_t>(viewColumn)]];
}

void storeWindowGeometry(vrel::PrintSettings& settings, int32_t outerWidth, int32_t outerHeight,
                         const std::array<int32_t, columnCount>& viewColumnWidths) {
    settings.windowWidth = outerWidth;
    settings.windowHeight = outerHeight;
    for (int32_t column = 0; column < columnCount; ++column) {
        if (column == imageSizeColumn && !settings.showImageSize) continue;
        settings.columnWidths[columnWidthEntry[static_cast<size_t>(column)]] =
            viewColumnWidths[static_cast<size_t>(column)];
    }
}

}  // namespace app
