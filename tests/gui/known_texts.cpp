// Lists every text that the program translates without a tr() call that
// lupdate could find: "CONTEXT<TAB>SOURCE<NUL>" for each. Used by
// scripts/update_translations.py and by the translation test.
#include <iostream>

#include "app/file_filters.h"
#include "app/localized_text.h"
#include "app/window_geometry.h"

int main() {
    auto put = [](const char* context, const std::string& source) { std::cout << context << '\t' << source << '\0'; };
    for (const std::string& text : app::knownTexts()) put("Messages", text);
    for (int32_t column = 0; column < app::columnCount; ++column) put("FileListModel", app::columnSpec(column).heading);
    for (const app::FileFilter& filter : app::addFilesFilters()) put("gui::CMainWnd", filter.label);
    return 0;
}
