#include "app/localized_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/messages.h"
#include "vrel/error.h"

namespace {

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

class TextRendererTest : public testing::Test {
protected:
    std::map<std::string, std::string> catalogue{
        {"成功", "Printed"},
        {"スプールに必要なディスク領域がありません。", "Not enough disk space to spool."},
        {"ファイルが見つかりません。\n\n%1", "File not found.\n\n%1"},
        {"イメージの大きさが正しくありません(%1x%2)", "The image size is not valid (%1x%2)."},
        {"印刷しています (%1 / %2)：%3", "Printing (%1 of %2): %3"},
    };
    app::TextRenderer renderer{[this](const std::string& source) {
        auto found = catalogue.find(source);
        return found == catalogue.end() ? std::string() : found->second;
    }};
};

TEST_F(TextRendererTest, WholeTextsAndTemplatesWithTheirArguments) {
    EXPECT_EQ(renderer.render("成功"), "Printed");
    EXPECT_EQ(renderer.render(vrel::StreamError(vrel::StreamError::NotFound, "/a b/ç.png").message),
              "File not found.\n\n/a b/ç.png");
    EXPECT_EQ(renderer.render(vrel::ImageError(vrel::ImageError::InvalidSize, 0, -7).message),
              "The image size is not valid (0x-7).");
    EXPECT_EQ(renderer.render(app::messageText(app::MessageId::Printing, {"3", "10", "写真 (1).jpg"})),
              "Printing (3 of 10): 写真 (1).jpg");
    EXPECT_EQ(renderer.render(vrel::PrinterError(-4, "/out/a.pdf: No space left on device").message),
              "Not enough disk space to spool.\n\n/out/a.pdf: No space left on device");
}

TEST_F(TextRendererTest, TextsWithoutATranslationStayAsTheyAre) {
    EXPECT_EQ(renderer.render("プリンタの準備が出来ていません。"), "プリンタの準備が出来ていません。");
    EXPECT_EQ(renderer.render(""), "");
    EXPECT_EQ(app::TextRenderer().render("成功"), "成功");
}

TEST(MessageTemplates, EveryErrorWithArgumentsHasOne) {
    const std::vector<std::string>& templates = app::messageTemplates();
    auto has = [&](const std::string& pattern) {
        return std::find(templates.begin(), templates.end(), pattern) != templates.end();
    };
    EXPECT_TRUE(has("ファイルが見つかりません。\n\n%1"));
    EXPECT_TRUE(has("イメージの色数が正しくありません(%1色)"));
    EXPECT_TRUE(has("%1 個のファイルを登録"));
    EXPECT_TRUE(has("--%1: 値は指定できません。"));
    EXPECT_EQ(app::fillTemplate("--%1: x (--%1=…)", {"layout"}), "--layout: x (--layout=…)");
}

}  // namespace
