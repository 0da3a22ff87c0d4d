#include "vrel/error.h"

#include <array>
#include <boost/format.hpp>
#include <utility>

namespace vrel {

namespace {

constexpr int32_t categoryError = 0;
constexpr int32_t categoryStream = 1;
constexpr int32_t categoryFile = 2;
constexpr int32_t categoryImage = 4;
constexpr int32_t categoryPrinter = 5;

constexpr std::array<const char*, 14> streamTexts{
    "ファイルのオープンに失敗しました。\n\n",
    "ファイルが見つかりません。\n\n",
    "ファイルの読み込みに失敗しました。\n\n",
    "ファイル操作に失敗しました。\n\n",
    "入力に必要なデータが足りません。",
    "ストリームのシークに失敗しました。",
    "ファイルの書き込みに失敗しました。\n\n",
    "出力に必要なデータ領域がありません。",
    "この機能はサポートされていません。",
    "データの入出力に何らかのエラーが発生しました。",
    "無効なストリームを使用しました。。",
    "圧縮ライブラリの初期化に失敗しました。",
    "データの圧縮に失敗しました。",
    "データの展開に失敗しました。",
};

constexpr std::array<const char*, 11> fileTexts{
    "ディレクトリではありません。\n\n",
    "ディレクトリの作成に失敗しました。\n\n",
    "ディレクトリの削除に失敗しました。\n\n",
    "ファイルの削除に失敗しました。\n\n",
    "テンポラリディレクトリの作成に失敗しました。",
    "親ディレクトリは存在しません。",
    "ファイル名が正しくありません。\n\n",
    "ファイルではありません。\n\n",
    "出力先がファイルではありません。\n\n",
    "出力先のファイルに書き込めません。\n\n",
    "出力先が入力ファイルと同じです。\n\n",
};

constexpr std::array<const char*, 18> imageTexts{
    "イメージの作成に失敗しました。",
    "イメージの描画に失敗しました。",
    "イメージデータが正しくありません。",
    "イメージの指定が正しくありません。",
    "イメージの大きさが正しくありません(%dx%d)",
    "イメージの色数が正しくありません(%d色)",
    "パレットが指定されていません。",
    "非対応のイメージデータです(%dbpp))",
    "非対応のイメージデータです。",
    "イメージの展開に失敗しました。",
    "イメージの圧縮に失敗しました。",
    "プラグインが見つかりません。\n\n%s",
    "プラグインが正しくありません。\n\n%s",
    "プラグインが一致しません。",
    "展開可能なプラグインがありません。",
    "イメージの形式が一致しません",
    "無効なイメージを使用しました。。",
    "イメージが大きすぎるため展開できません。",
};

// A code outside its table is a caller's error; an empty text beats a crash.
template <size_t N>
std::string tableText(const std::array<const char*, N>& table, int32_t code) {
    if (code < 0 || static_cast<size_t>(code) >= N) return std::string();
    return table[static_cast<size_t>(code)];
}

std::string printerText(int32_t printCode) {
    switch (printCode) {
    case -5: return "スプールに必要なメモリがありません。";
    case -4: return "スプールに必要なディスク領域がありません。";
    case -3:
    case -2: return "印刷が中止されました。";
    default: return "プリンターエラーが発生しました。";
    }
}

template <typename... Args>
std::string formatted(const std::string& format, const Args&... args) {
    boost::format formatter(format);
    // A code used with the wrong arguments must not throw a second error.
    formatter.exceptions(boost::io::no_error_bits);
    (formatter % ... % args);
    return formatter.str();
}

}  // namespace

Error::Error(std::string text) : code(Generic), category(categoryError), message(std::move(text)) {}

Error::Error(int32_t code, int32_t category, std::string message)
    : code(code), category(category), message(std::move(message)) {}

PrinterError::PrinterError(int32_t printCode)
    : Error(printCode, categoryPrinter, printerText(printCode)) {}

PrinterError::PrinterError(int32_t printCode, const std::string& detail)
    : Error(printCode, categoryPrinter, detail.empty() ? printerText(printCode) : printerText(printCode) + "\n\n" + detail) {}

StreamError::StreamError(Code code) : Error(code, categoryStream, tableText(streamTexts, code)) {}

StreamError::StreamError(Code code, const std::string& name)
    : Error(code, categoryStream, tableText(streamTexts, code) + name), fileName(name) {}

FileError::FileError(Code code) : Error(code, categoryFile, tableText(fileTexts, code)) {}

FileError::FileError(Code code, const std::string& name)
    : Error(code, categoryFile, tableText(fileTexts, code) + name), fileName(name) {}

ImageError::ImageError(Code code) : Error(code, categoryImage, tableText(imageTexts, code)) {}

ImageError::ImageError(Code code, const std::string& text)
    : Error(code, categoryImage, formatted(tableText(imageTexts, code), text)), fileName(text) {}

ImageError::ImageError(Code code, int32_t number)
    : Error(code, categoryImage, formatted(tableText(imageTexts, code), number)), value(number) {}

ImageError::ImageError(Code code, int32_t width, int32_t height)
    : Error(code, categoryImage, formatted(tableText(imageTexts, code), width, height)),
      width(width),
      height(height) {}

namespace {

// "%d" and "%s" become "%1", "%2"… in order.
std::string numbered(const std::string& format) {
    std::string result;
    int next = 1;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')) {
            result += '%';
            result += static_cast<char>('0' + next++);
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

}  // namespace

std::vector<std::string> errorTexts() {
    std::vector<std::string> texts;
    for (const char* text : imageTexts) {
        if (std::string(text).find('%') == std::string::npos) texts.push_back(text);
    }
    for (int32_t code : {-5, -4, -3, -1}) texts.push_back(printerText(code));
    return texts;
}

std::vector<std::string> errorTemplates() {
    std::vector<std::string> templates;
    // Stream and file errors put the file's name after their text.
    for (const char* text : streamTexts) templates.push_back(std::string(text) + "%1");
    for (const char* text : fileTexts) templates.push_back(std::string(text) + "%1");
    for (const char* text : imageTexts) {
        std::string pattern = numbered(text);
        if (pattern.find('%') != std::string::npos) templates.push_back(pattern);
    }
    return templates;
}

}  // namespace vrel
