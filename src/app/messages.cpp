#include "app/messages.h"

namespace app {

namespace {

const char* japaneseText(MessageId id) {
    switch (id) {
    case MessageId::Success: return "成功";
    case MessageId::Unknown: return "不明";
    case MessageId::FileCount: return "%1 個のファイルを登録";
    case MessageId::NoPrintableFiles: return "印刷可能なファイルが指定されていません。";
    case MessageId::PrinterNotReady: return "プリンタの準備が出来ていません。";
    case MessageId::WindowCreateFailed: return "ウィンドウの作成に失敗しました。";
    case MessageId::PrintPrepareFailed: return "印刷の準備に失敗しました。";
    case MessageId::ConfirmDelete: return "選択されているファイルをリストから削除します。";
    case MessageId::ConfirmClear: return "ファイルリストをクリアします。";
    case MessageId::AddFailed: return "リストの追加に失敗しました。";
    case MessageId::InvalidFileName: return "ファイル名が正しくありません。\n\n%1";
    case MessageId::FolderUnreadable: return "ディレクトリの読み込みに失敗しました。";
    case MessageId::HelpMissing: return "ヘルプファイルが見つかりません。\n\n%1";
    case MessageId::HelpOpenFailed: return "ヘルプを表示できませんでした。\n\n%1";
    case MessageId::ErrorTitle: return "エラー [ヴェロキン]";
    case MessageId::ConfirmTitle: return "確認 [ヴェロキン]";
    case MessageId::WindowTitle: return "ヴェロキン";
    case MessageId::AddFilesTitle: return "ファイル選択 [Velloquin]";
    case MessageId::Printing: return "印刷しています (%1 / %2)：%3";
    case MessageId::Registering: return "ファイルを登録しています：%1";
    case MessageId::PrintCancelled: return "印刷を中止しました。";
    }
    return "";
}

}  // namespace

std::string messageText(MessageId id, const std::vector<std::string>& arguments) {
    std::string text = japaneseText(id);
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            size_t argument = static_cast<size_t>(text[i + 1] - '1');
            if (argument < arguments.size()) result += arguments[argument];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace app
