/*
 * Checks which language messages are shown in and how a message, carried as an id with arguments,
 * becomes text. The language is chosen from three environment values; the renderer then fills the
 * chosen language's template with the arguments as given.
 */
#include "app/localized_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "vrel/error.h"

namespace {

// The first value that is neither null nor empty decides alone, even when it is not English: "C"
// in front of "en_US.UTF-8" gives false.
TEST(EnglishMessages, TheFirstSetVariableDecides) {
    struct Case {
        const char *all, *messages, *lang;
        bool english;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "ja_JP.UTF-8", false},
        {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", true},
        {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", false},
        {"", "", "en", true},  // empty counts as not set
        {"C", nullptr, "en_US.UTF-8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::englishMessages(c.all, c.messages, c.lang), c.english)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

// Messages travel as ids with their arguments and are rendered where they
// are shown: the same error in either language, its arguments as given.
TEST(TextRenderer, RendersByIdInTheChosenLanguage) {
    const app::TextRenderer english(vrel::Language::English);
    EXPECT_EQ(english.render(app::Message(app::MessageId::Success)), "Printed");
    EXPECT_EQ(english.render(vrel::StreamError(vrel::StreamError::NotFound, "/a b/ç.png").text),
              "File not found.\n\n/a b/ç.png");
    // Numbers are put in as they are, so zero and negative sizes appear unchanged in the text.
    EXPECT_EQ(english.render(vrel::ImageError(vrel::ImageError::InvalidSize, 0, -7).text),
              "The image size is not valid (0x-7).");
    EXPECT_EQ(english.render(app::Message(app::MessageId::Printing, {"3", "10", "写真 (1).jpg"})),
              "Printing (3 of 10): 写真 (1).jpg");
    EXPECT_EQ(english.render(vrel::PrinterError(-4, "/out/a.pdf: No space left on device").text),
              "There is not enough disk space to spool the job.\n\n/out/a.pdf: No space left on device");
    // An argument that looks like a placeholder stays as it is.
    EXPECT_EQ(english.render(app::Message(app::MessageId::Registering, {"%1%2.png"})), "Adding files: %1%2.png");

    // A renderer made without a language does not translate: an error comes out as the text it
    // already carries, and an empty message as an empty string.
    const app::TextRenderer japanese;
    EXPECT_FALSE(japanese.translates());
    EXPECT_EQ(japanese.render(app::Message(app::MessageId::Success)), "成功");
    EXPECT_EQ(japanese.render(vrel::PrinterError(-4, "/out/a.pdf: No space left on device").text),
              vrel::PrinterError(-4, "/out/a.pdf: No space left on device").message);
    EXPECT_EQ(japanese.render(app::Message()), "");
}

// A placeholder may appear twice or out of order. One without an argument is replaced by nothing,
// so "%3" with a single argument vanishes.
TEST(MessageTemplates, PlaceholdersAreFilledByNumber) {
    EXPECT_EQ(vrel::fillTemplate("--%1: x (--%1=…)", {"layout"}), "--layout: x (--layout=…)");
    EXPECT_EQ(vrel::fillTemplate("%2 of %1", {"a", "b"}), "b of a");
    EXPECT_EQ(vrel::fillTemplate("%1 and %3", {"a"}), "a and ");
}

}  // namespace
