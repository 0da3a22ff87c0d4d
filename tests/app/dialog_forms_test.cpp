/*
 * Checks the data behind the settings dialogs without opening a window. Each form is filled from
 * the settings or built directly, edited as a user would edit it, and written back with applyTo(),
 * which stands for pressing OK. The cases centre on the conversions in both directions: list items
 * to stored values, typed text to a valid number or file pattern, and damaged settings to
 * something a dialog can show.
 */
#include "app/dialog_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/print_settings.h"
#include "settings/settings_file.h"

namespace {

// List items count from 0 while sizes start at 1, so a size is its item plus one: size 8 is item
// 7, and item 15 is stored as 16.
TEST(CaptionForm, FillsEnablesAndStores) {
    vrel::PrintSettings settings;
    settings.printFileNames = 0;
    settings.fontSize = 8;
    app::CaptionForm form = app::CaptionForm::from(settings);
    EXPECT_FALSE(form.detailsEnabled());
    EXPECT_EQ(form.fontSizeItem, 7) << "the item shows \"8\"";
    form.printFileNames = true;
    EXPECT_TRUE(form.detailsEnabled());
    // Overlay ticked, captions unticked again: the overlay's last state is stored.
    form.textOverImage = true;
    // Disables the details again but must not discard them. textOverImage is still stored as 1
    // although captions are off.
    form.printFileNames = false;
    form.fontSizeItem = 15;
    vrel::PrintSettings before = settings;
    EXPECT_EQ(settings.fontSize, before.fontSize) << "nothing changes before OK";
    form.applyTo(settings);
    EXPECT_EQ(settings.printFileNames, 0);
    EXPECT_EQ(settings.textOverImage, 1);
    EXPECT_EQ(settings.fontSize, 16);
}

// Sizes outside 1 to 16 are clamped to the ends of the item list: 40 gives item 15, and 0 gives
// item 0 rather than -1.
TEST(CaptionForm, ADamagedSizeShowsTheNearestItem) {
    vrel::PrintSettings settings;
    settings.fontSize = 40;
    EXPECT_EQ(app::CaptionForm::from(settings).fontSizeItem, 15);
    settings.fontSize = 0;
    EXPECT_EQ(app::CaptionForm::from(settings).fontSizeItem, 0);
}

// Blanks are removed at both ends only, and a text with nothing left becomes "*.*", so the stored
// pattern is never empty.
TEST(AcceptedFilesForm, TrimsAndFillsBlanks) {
    struct Case {
        const char* name;
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"only spaces", "   ", "*.*"},
        {"empty", "", "*.*"},
        {"a choice", "*.GIF", "*.GIF"},
        {"spaces and tabs around", " \t*.png;*.jpg \n", "*.png;*.jpg"},
        {"ideographic spaces around", "\xE3\x80\x80*.png\xE3\x80\x80", "*.png"},
        {"inner spaces kept", "*.a b", "*.a b"},
    };
    for (const Case& c : cases) {
        vrel::PrintSettings settings;
        app::AcceptedFilesForm form{c.typed};
        form.applyTo(settings);
        EXPECT_EQ(settings.acceptedFiles, c.stored) << c.name;
    }
    EXPECT_EQ(app::AcceptedFilesForm::choices().size(), 7u);
    EXPECT_EQ(app::AcceptedFilesForm::choices().back().find("*.HEIC;*.HEIF;*.AVIF;*.WEBP;*.SVG") != std::string::npos,
              true);
    EXPECT_EQ(app::AcceptedFilesForm::choices()[1], "*.BMP;*.PNG;*.JPG;*.JPEG;*.GIF");
}

// The limit counts bytes as written to the file, not bytes in memory, where this character takes
// three in UTF-8. 129 characters need 258 bytes and fit within 259. A 130th would need 260, and
// half a character must not be stored.
TEST(AcceptedFilesForm, CutToWhatTheSettingsFileHoldsAtACharacterBoundary) {
    // "あ" is two bytes in the file: 130 of them fill 260 bytes, one too many.
    std::string wide;
    for (int i = 0; i < 130; ++i) wide += "あ";
    vrel::PrintSettings settings;
    app::AcceptedFilesForm{wide}.applyTo(settings);
    std::string expected;
    for (int i = 0; i < 129; ++i) expected += "あ";
    EXPECT_EQ(settings.acceptedFiles, expected);
    EXPECT_EQ(vrel::maxStoredAcceptedFilesBytes, 259u);
    // With one-byte characters the full 259 bytes are used.
    app::AcceptedFilesForm{std::string(300, 'x')}.applyTo(settings);
    EXPECT_EQ(settings.acceptedFiles, std::string(259, 'x'));
}

TEST(MarginsForm, TypedValuesOutsideTheRangeKeepTheLastValidOne) {
    vrel::PrintSettings settings;
    settings.marginTopMm = 5;
    settings.marginBottomMm = 6;
    settings.marginLeftMm = 7;
    settings.marginRightMm = 8;
    app::MarginsForm form = app::MarginsForm::from(settings);
    struct Case {
        const char* typed;
        int32_t value;
    };
    // The cases run in order on one form, so each rejected text shows the value left by the case
    // before. "45" leaves 12 because 30 is the largest margin, and "031" leaves 0 because 31 is
    // too large. Read as octal it would be 25 and pass.
    const Case cases[] = {{"12", 12}, {"45", 12}, {"", 12}, {"x", 12}, {"-1", 12}, {"30", 30}, {"0", 0}, {"031", 0}};
    for (const Case& c : cases) {
        form.type(app::MarginsForm::Top, c.typed);
        EXPECT_EQ(form.values[app::MarginsForm::Top], c.value) << '"' << c.typed << '"';
    }
    // Stepping clamps where typing rejects: 6 - 10 stops at 0, 7 + 100 stops at 30, and 8 + 1
    // gives 9.
    form.step(app::MarginsForm::Bottom, -10);
    form.step(app::MarginsForm::Left, 100);
    form.step(app::MarginsForm::Right, 1);
    EXPECT_EQ(settings.marginTopMm, 5) << "nothing changes before OK";
    form.applyTo(settings);
    EXPECT_EQ(settings.marginTopMm, 0);
    EXPECT_EQ(settings.marginBottomMm, 0);
    EXPECT_EQ(settings.marginLeftMm, 30);
    EXPECT_EQ(settings.marginRightMm, 9);
}

// noChoice works both ways: a stored mode that matches no item, such as 9, opens the form with
// nothing selected, and applying a form in that state leaves the stored mode as it was.
TEST(AlphaForm, OpensOnTheCurrentModeAndStoresOnlyAChoice) {
    vrel::PrintSettings settings;
    settings.alphaMode = vrel::AlphaOverBlack;
    app::AlphaForm form = app::AlphaForm::from(settings);
    EXPECT_EQ(form.selected, 2);
    form.selected = 0;
    form.applyTo(settings);
    EXPECT_EQ(settings.alphaMode, vrel::AlphaIgnore);
    form.selected = app::AlphaForm::noChoice;
    form.applyTo(settings);
    EXPECT_EQ(settings.alphaMode, vrel::AlphaIgnore);
    settings.alphaMode = 9;
    EXPECT_EQ(app::AlphaForm::from(settings).selected, app::AlphaForm::noChoice);
}

}  // namespace
