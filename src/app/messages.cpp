#include "app/messages.h"

#include "app/localized_text.h"

namespace app {

namespace {

const char* japaneseText(MessageId id) {
    switch (id) {
    case MessageId::Success: return "成功";
    case MessageId::Unknown: return "不明";
    case MessageId::FileCount: return "%1 個のファイルを登録";
    case MessageId::NoPrintableFiles: return "印刷可能なファイルが指定されていません。";
    case MessageId::PrinterNotReady: return "プリンタの準備が出来ていません。";
    case MessageId::JobHeld:
        return "プリンタが一時停止しているため、印刷ジョブは受け付けられましたが保留されています。";
    case MessageId::WindowCreateFailed: return "ウィンドウの作成に失敗しました。";
    case MessageId::PrintPrepareFailed: return "印刷の準備に失敗しました。";
    case MessageId::ConfirmDelete: return "選択されているファイルをリストから削除します。";
    case MessageId::ConfirmClear: return "ファイルリストをクリアします。";
    case MessageId::AddFailed: return "リストの追加に失敗しました。";
    case MessageId::InvalidFileName: return "ファイル名が正しくありません。\n\n%1";
    case MessageId::FolderUnreadable: return "ディレクトリの読み込みに失敗しました。";
    case MessageId::NotRegularFile: return "通常のファイルではないため読み込めません。";
    case MessageId::HelpMissing: return "ヘルプファイルが見つかりません。\n\n%1";
    case MessageId::HelpOpenFailed: return "ヘルプを表示できませんでした。\n\n%1";
    case MessageId::ErrorTitle: return "エラー [ヴェロキン]";
    case MessageId::ConfirmTitle: return "確認 [ヴェロキン]";
    case MessageId::WindowTitle: return "ヴェロキン";
    case MessageId::AddFilesTitle: return "ファイル選択 [Velloquin]";
    case MessageId::Printing: return "印刷しています (%1 / %2)：%3";
    case MessageId::Registering: return "ファイルを登録しています：%1";
    case MessageId::PrintCancelled: return "印刷を中止しました。";
    case MessageId::ConfirmQuitPrinting: return "印刷を中止して終了しますか？";
    case MessageId::SwitchNeedsValue: return "--%1: 値を指定して下さい（--%1=…）。";
    case MessageId::SwitchTakesNoValue: return "--%1: 値は指定できません。";
    case MessageId::SwitchLayout: return "--%1: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8 のいずれかを指定して下さい。";
    case MessageId::SwitchMargins: return "--%1: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。";
    case MessageId::SwitchFontSize: return "--%1: 1から16までのポイント数を指定して下さい。";
    case MessageId::SwitchCaptions: return "--%1: under か over を指定して下さい。";
    case MessageId::SwitchAlpha: return "--%1: ignore, white, black のいずれかを指定して下さい。";
    case MessageId::SwitchPaper: return "--%1: A4, A3, A5, B5, Letter, Legal のいずれかを指定して下さい。";
    case MessageId::OutputWithPrinter: return "--output と --printer は同時に指定できません。";
    case MessageId::SwitchIgnored:
        return "%1: 知らないスイッチは無視します（ファイルなら ./%1 か -- の後に指定して下さい）。";
    case MessageId::TryHelp: return "詳しくは velloquin --help をご覧下さい。";
    case MessageId::Usage:
        return "使い方: velloquin [スイッチ]... [--] [ファイル|フォルダ]...\n"
               "画像ファイルを一枚の用紙に何枚かずつまとめて、プリンタまたはPDFファイルに印刷します。\n"
               "\n"
               "  --direct             ウィンドウを表示せずに印刷して終了します\n"
               "  --output=FILE.pdf    プリンタの代わりにPDFファイルに印刷します\n"
               "  --paper=PAPER        PDFファイルの用紙: A4（既定）, A3, A5, B5（JIS）, Letter, Legal\n"
               "  --printer=NAME       標準のプリンタの代わりにこのCUPSプリンタで印刷します\n"
               "  --preview            印刷プレビューだけを開き、閉じると終了します\n"
               "  --list               印刷するファイルの一覧を表示して終了します\n"
               "                       （名前、種類、サイズ、画像サイズ、パスをタブ区切りで）\n"
               "  --help               このヘルプを表示して終了します\n"
               "  --version            バージョンを表示して終了します\n"
               "\n"
               "この実行だけの設定（保存されません。--direct、--preview、--list で使えます）:\n"
               "  --layout=LAYOUT      用紙の画像の数: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8\n"
               "  --margins=L,R,T,B    余白（ミリ、各0から30）\n"
               "  --captions[=PLACE]   ファイル名を画像の下 (under、既定) か上 (over) に印刷します\n"
               "  --font-size=N        ファイル名の大きさ（ポイント、1から16）\n"
               "  --trim               画像を切り詰めて枠いっぱいに印刷します\n"
               "  --no-rotate          画像を枠の向きに合わせて回転しません\n"
               "  --alpha=MODE         透明部分の扱い: ignore（無視）, white（白に合成）, black（黒に合成）\n"
               "  --accept=PATTERNS    フォルダから登録するファイル（例 \"*.PNG;*.JPG\"）\n"
               "  --keep               印刷したファイルをリストに残します\n"
               "\n"
               "スイッチは \"-\" か \"--\" で始まり、\"--\" でスイッチが終わります。知らないスイッチは無視します。\n"
               "終了コード: 0 全て印刷、1 印刷できないファイルがあった、2 何も印刷できなかった。\n";
    }
    return "";
}

}  // namespace

std::string messageText(MessageId id, const std::vector<std::string>& arguments) {
    return fillTemplate(japaneseText(id), arguments);
}

std::string messageTemplate(MessageId id) {
    return japaneseText(id);
}

const std::vector<MessageId>& allMessageIds() {
    static const std::vector<MessageId> ids = [] {
        std::vector<MessageId> all;
        for (int id = 0; id <= static_cast<int>(MessageId::Last); ++id) all.push_back(static_cast<MessageId>(id));
        return all;
    }();
    return ids;
}

}  // namespace app
