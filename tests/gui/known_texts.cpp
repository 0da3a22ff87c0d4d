// Lists every text of the window that the core names and that no tr() call
// shows lupdate (column headings, file filters, the commands' menu texts and
// tooltips): "CONTEXT<TAB>SOURCE<NUL>"
// for each. The messages have their English beside them in the catalogue. Used by
// scripts/update_translations.py and by the translation test.
#include <iostream>

#include "app/command_table.h"
#include "app/file_filters.h"
#include "app/window_geometry.h"

int main() {
    auto put = [](const char* context, const std::string& source) { std::cout << context << '\t' << source << '\0'; };
    for (int32_t column = 0; column < app::columnCount; ++column) put("FileListModel", app::columnSpec(column).heading);
    for (const app::FileFilter& filter : app::addFilesFilters()) put("gui::CMainWnd", filter.label);
    for (const app::CommandInfo& command : app::commandTable()) {
        if (command.menuText) put("gui::CMainWnd", command.menuText);
        if (command.toolTip) put("gui::CMainWnd", command.toolTip);
    }
    return 0;
}
