/*
 * Holds the texts of the program's messages in Japanese and English and turns a message into the
 * string to show. The id picks a row of one compile-time table by plain indexing, which works
 * because a static check proves that row n holds id n. Rendering takes the row's text in the
 * wanted language, replaces its numbered marks %1 to %9 with the message's arguments, and appends
 * the detail last. The language is a parameter throughout, and it can be derived from the locale
 * variables of the environment. The table is constant, so lookups share no changing state and need
 * no set-up call.
 */
#include "vrel/message.h"

#include <array>
#include <cstdlib>

namespace vrel {

namespace {

// One row of the table. The texts are pointers to string literals, so the table can be built at
// compile time and owns nothing. Both texts are filled from the same argument list: %1 has to mean
// the same thing in both, though a translation may place the marks in another order or repeat one.
// With the argument "gap", "--%1: needs a value (--%1=...)." names the switch twice.
struct MessageTexts {
    MessageId id;
    const char* japanese;
    const char* english;
};

// Last is the value of the final message itself, not one past it, hence the + 1. It sets the
// length of the table, so an id added at the end has to become Last as well: a row more than this
// count has too many initialisers and does not compile, while an id beyond it finds no row and
// gets an empty text.
constexpr size_t messageCount = static_cast<size_t>(MessageId::Last) + 1;

// In the order of the ids: checked below, so a row cannot slip.
// clang-format off
constexpr std::array<MessageTexts, messageCount> catalogue{{
    {MessageId::Success, "成功",
     "Printed"},
    {MessageId::Unknown, "不明",
     "Unknown"},
    // Short: it stands in the narrow kind column beside "JPEG".
    {MessageId::OtherKind, "不明",
     "Other"},
    {MessageId::FileCount, "%1 個のファイルを登録",
     "Files registered: %1"},
    {MessageId::NoPrintableFiles, "印刷可能なファイルが指定されていません。",
     "No printable files were given."},
    {MessageId::PrinterNotReady, "プリンタの準備が出来ていません。",
     "The printer is not ready."},
    {MessageId::JobHeld, "プリンタが一時停止しているため、印刷ジョブは受け付けられましたが保留されています。",
     "The printer is paused: the job was accepted and is held until it resumes."},
    {MessageId::WindowCreateFailed, "ウィンドウの作成に失敗しました。",
     "The window could not be created."},
    {MessageId::PrintPrepareFailed, "印刷の準備に失敗しました。",
     "Printing could not be prepared."},
    {MessageId::ConfirmDelete, "選択されているファイルをリストから削除します。",
     "The selected files will be removed from the list."},
    {MessageId::ConfirmClear, "ファイルリストをクリアします。",
     "The file list will be cleared."},
    {MessageId::AddFailed, "リストの追加に失敗しました。",
     "The file could not be added to the list."},
    {MessageId::InvalidFileName, "ファイル名が正しくありません。\n\n%1",
     "The file name is not valid.\n\n%1"},
    {MessageId::FolderUnreadable, "ディレクトリの読み込みに失敗しました。",
     "The folder could not be read."},
    {MessageId::NotRegularFile, "通常のファイルではないため読み込めません。",
     "Not a regular file: it cannot be read."},
    {MessageId::HelpMissing, "ヘルプファイルが見つかりません。\n\n%1",
     "The help file was not found.\n\n%1"},
    {MessageId::HelpOpenFailed, "ヘルプを表示できませんでした。\n\n%1",
     "The help could not be shown.\n\n%1"},
    {MessageId::ErrorTitle, "エラー [ヴェロキン]",
     "Error [Velloquin]"},
    {MessageId::ConfirmTitle, "確認 [ヴェロキン]",
     "Confirm [Velloquin]"},
    {MessageId::WindowTitle, "ヴェロキン",
     "Velloquin"},
    {MessageId::AddFilesTitle, "ファイル選択 [Velloquin]",
     "Choose Files [Velloquin]"},
    {MessageId::Printing, "印刷しています (%1 / %2)：%3",
     "Printing (%1 of %2): %3"},
    {MessageId::Registering, "ファイルを登録しています：%1",
     "Adding files: %1"},
    {MessageId::PrintCancelled, "印刷を中止しました。",
     "Printing was cancelled."},
    {MessageId::ConfirmQuitPrinting, "印刷を中止して終了しますか？",
     "Stop printing and quit?"},
    {MessageId::SwitchNeedsValue, "--%1: 値を指定して下さい（--%1=…）。",
     "--%1: needs a value (--%1=...)."},
    {MessageId::SwitchTakesNoValue, "--%1: 値は指定できません。",
     "--%1: takes no value."},
    {MessageId::SwitchLayout, "--%1: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8 のいずれかを指定して下さい。",
     "--%1: expects 1x1, 2x1, 2x2, 4x2, 4x4, 8x4 or 8x8."},
    {MessageId::SwitchMargins, "--%1: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。",
     "--%1: expects four whole millimetres 0 to 30 as L,R,T,B."},
    {MessageId::SwitchFontSize, "--%1: 1から16までのポイント数を指定して下さい。",
     "--%1: expects a whole number of points from 1 to 16."},
    {MessageId::SwitchCaptions, "--%1: under か over を指定して下さい。",
     "--%1: expects under or over."},
    {MessageId::SwitchAlpha, "--%1: ignore, white, black のいずれかを指定して下さい。",
     "--%1: expects ignore, white or black."},
    {MessageId::SwitchPaper, "--%1: A4, A3, A5, B5, Letter, Legal のいずれかを指定して下さい。",
     "--%1: expects A4, A3, A5, B5, Letter or Legal."},
    {MessageId::OutputWithPrinter, "--output と --printer は同時に指定できません。",
     "--output and --printer cannot be given together."},
    {MessageId::SwitchIgnored, "%1: 知らないスイッチは無視します（ファイルなら ./%1 か -- の後に指定して下さい）。",
     "%1: unknown switch ignored (for a file, write ./%1 or put it after --)."},
    {MessageId::TryHelp, "詳しくは velloquin --help をご覧下さい。",
     "Try 'velloquin --help'."},
    {MessageId::Usage,
     "使い方: velloquin [スイッチ]... [--] [ファイル|フォルダ]...\n"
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
     "  --caption-text=TEMPLATE  見出しのひな形（既定 {name}）: {name} {stem} {ext} {folder}\n"
     "                       {index} {count} {page} {pages} {width} {height} {date} {time}\n"
     "                       {camera} {lens} {exposure} {aperture} {iso} {focal}（{{ と }} は括弧）\n"
     "  --header=TEMPLATE    用紙の上の一行: {page} {pages} {count} {today} {folder}\n"
     "  --footer=TEMPLATE    用紙の下の一行（項目はヘッダと同じ）\n"
     "  --gap=MM             画像と画像の間隔（ミリ、0から30）\n"
     "  --cut-marks          余白と間隔に裁ちトンボを印刷します\n"
     "  --sort=ORDER         並べ替え: given（指定順）, name（名前）, date（撮影日時）, modified（更新日時）\n"
     "  --picture-ppi=N      画像を印刷する細かさの上限（1インチあたりの画素数、72から1200、既定300）\n"
     "\n"
     "スイッチは \"-\" か \"--\" で始まり、\"--\" でスイッチが終わります。知らないスイッチは無視します。\n"
     "終了コード: 0 全て印刷、1 印刷できないファイルがあった、2 何も印刷できなかった。\n",

     "Usage: velloquin [SWITCHES] [--] [FILE|FOLDER]...\n"
     "Print image files several to a sheet, on a printer or into a PDF file.\n"
     "\n"
     "  --direct             print the files without showing the window, then end\n"
     "  --output=FILE.pdf    print into a PDF file instead of a printer\n"
     "  --paper=PAPER        a PDF file's sheet: A4 (default), A3, A5, B5 (JIS), Letter, Legal\n"
     "  --printer=NAME       print on this CUPS printer instead of the default one\n"
     "  --preview            open the print preview alone; end when it closes\n"
     "  --list               list the files that would be printed, then end\n"
     "                       (name, kind, size, image size, path; tab-separated)\n"
     "  --help               show this help, then end\n"
     "  --version            show the version, then end\n"
     "\n"
     "Settings for this run only (never saved; for --direct, --preview and --list):\n"
     "  --layout=LAYOUT      1x1, 2x1, 2x2, 4x2, 4x4, 8x4 or 8x8 images per sheet\n"
     "  --margins=L,R,T,B    page margins in millimetres, 0 to 30 each\n"
     "  --captions[=PLACE]   print file names, under (default) or over the images\n"
     "  --font-size=N        caption size in points, 1 to 16\n"
     "  --trim               fill each cell, cutting the excess off\n"
     "  --no-rotate          never turn images to their cell's orientation\n"
     "  --alpha=MODE         transparency: ignore, white or black\n"
     "  --accept=PATTERNS    files taken from folders, e.g. \"*.PNG;*.JPG\"\n"
     "  --keep               keep printed files in the list, marked as printed\n"
     "  --caption-text=TEMPLATE  the caption (default {name}): {name} {stem} {ext} {folder}\n"
     "                       {index} {count} {page} {pages} {width} {height} {date} {time}\n"
     "                       {camera} {lens} {exposure} {aperture} {iso} {focal} ({{ and }} are braces)\n"
     "  --header=TEMPLATE    a line above the cells: {page} {pages} {count} {today} {folder}\n"
     "  --footer=TEMPLATE    a line below the cells, with the header's fields\n"
     "  --gap=MM             space between the cells in millimetres, 0 to 30\n"
     "  --cut-marks          print cut marks in the margins and the gaps\n"
     "  --sort=ORDER         given (default), name, date (taken) or modified\n"
     "  --picture-ppi=N      the finest pictures are printed at, in pixels per inch:\n"
     "                       72 to 1200 (default 300)\n"
     "\n"
     "Switches begin with \"-\" or \"--\"; \"--\" ends them. Unknown switches are ignored.\n"
     "Exit status: 0 all printed, 1 some files failed, 2 nothing could be printed.\n"},
    {MessageId::StreamOpenFailed, "ファイルのオープンに失敗しました。\n\n%1",
     "The file could not be opened.\n\n%1"},
    {MessageId::StreamNotFound, "ファイルが見つかりません。\n\n%1",
     "File not found.\n\n%1"},
    {MessageId::StreamReadFailed, "ファイルの読み込みに失敗しました。\n\n%1",
     "The file could not be read.\n\n%1"},
    {MessageId::StreamOperationFailed, "ファイル操作に失敗しました。\n\n%1",
     "The file operation failed.\n\n%1"},
    {MessageId::StreamInsufficientData, "入力に必要なデータが足りません。%1",
     "The data ends too early.%1"},
    {MessageId::StreamSeekFailed, "ストリームのシークに失敗しました。%1",
     "Seeking in the stream failed.%1"},
    {MessageId::StreamWriteFailed, "ファイルの書き込みに失敗しました。\n\n%1",
     "The file could not be written.\n\n%1"},
    {MessageId::StreamNoOutputSpace, "出力に必要なデータ領域がありません。%1",
     "There is no room for the output.%1"},
    {MessageId::StreamNotSupported, "この機能はサポートされていません。%1",
     "This operation is not supported.%1"},
    {MessageId::StreamIoError, "データの入出力に何らかのエラーが発生しました。%1",
     "An input or output error occurred.%1"},
    {MessageId::StreamInvalidStream, "無効なストリームを使用しました。。%1",
     "An invalid stream was used.%1"},
    {MessageId::StreamCompressorInitFailed, "圧縮ライブラリの初期化に失敗しました。%1",
     "The compression library could not be started.%1"},
    {MessageId::StreamCompressFailed, "データの圧縮に失敗しました。%1",
     "The data could not be compressed.%1"},
    {MessageId::StreamDecompressFailed, "データの展開に失敗しました。%1",
     "The data could not be decompressed.%1"},
    {MessageId::FileNotDirectory, "ディレクトリではありません。\n\n%1",
     "Not a folder.\n\n%1"},
    {MessageId::FileCreateDirectoryFailed, "ディレクトリの作成に失敗しました。\n\n%1",
     "The folder could not be created.\n\n%1"},
    {MessageId::FileRemoveDirectoryFailed, "ディレクトリの削除に失敗しました。\n\n%1",
     "The folder could not be removed.\n\n%1"},
    {MessageId::FileDeleteFileFailed, "ファイルの削除に失敗しました。\n\n%1",
     "The file could not be deleted.\n\n%1"},
    {MessageId::FileTempDirectoryFailed, "テンポラリディレクトリの作成に失敗しました。%1",
     "The temporary folder could not be created.%1"},
    {MessageId::FileNoParentDirectory, "親ディレクトリは存在しません。%1",
     "The parent folder does not exist.%1"},
    {MessageId::FileInvalidFileName, "ファイル名が正しくありません。\n\n%1",
     "The file name is not valid.\n\n%1"},
    {MessageId::FileNotFile, "ファイルではありません。\n\n%1",
     "Not a file.\n\n%1"},
    {MessageId::FileOutputNotFile, "出力先がファイルではありません。\n\n%1",
     "The output is not a file.\n\n%1"},
    {MessageId::FileOutputNotWritable, "出力先のファイルに書き込めません。\n\n%1",
     "The output file cannot be written.\n\n%1"},
    {MessageId::FileOutputIsInput, "出力先が入力ファイルと同じです。\n\n%1",
     "The output is one of the files to print.\n\n%1"},
    {MessageId::FileOutputForeignLink, "他のユーザーのシンボリックリンクには書き込みません：%1",
     "Will not write through another user's symbolic link: %1"},
    {MessageId::ImageCreateFailed, "イメージの作成に失敗しました。",
     "The image could not be created."},
    {MessageId::ImageDrawFailed, "イメージの描画に失敗しました。",
     "The image could not be drawn."},
    {MessageId::ImageInvalidData, "イメージデータが正しくありません。",
     "The image data is not valid."},
    {MessageId::ImageInvalidParameter, "イメージの指定が正しくありません。",
     "The image was not given correctly."},
    {MessageId::ImageInvalidSize, "イメージの大きさが正しくありません(%1x%2)",
     "The image size is not valid (%1x%2)."},
    {MessageId::ImageInvalidColorCount, "イメージの色数が正しくありません(%1色)",
     "The number of colours is not valid (%1 colours)."},
    {MessageId::ImageNoPalette, "パレットが指定されていません。",
     "The image has no palette."},
    {MessageId::ImageUnsupportedDepth, "非対応のイメージデータです(%1bpp))",
     "This kind of image is not supported (%1 bpp)."},
    {MessageId::ImageUnsupported, "非対応のイメージデータです。",
     "This kind of image is not supported."},
    {MessageId::ImageDecodeFailed, "イメージの展開に失敗しました。",
     "The image could not be decoded."},
    {MessageId::ImageEncodeFailed, "イメージの圧縮に失敗しました。",
     "The image could not be compressed."},
    {MessageId::ImagePluginNotFound, "プラグインが見つかりません。\n\n%1",
     "Plug-in not found.\n\n%1"},
    {MessageId::ImagePluginInvalid, "プラグインが正しくありません。\n\n%1",
     "The plug-in is not valid.\n\n%1"},
    {MessageId::ImagePluginMismatch, "プラグインが一致しません。",
     "The plug-in does not read this file."},
    {MessageId::ImageNoPluginCanDecode, "展開可能なプラグインがありません。",
     "No plug-in can read this file."},
    {MessageId::ImageFormatMismatch, "イメージの形式が一致しません",
     "The image format does not match."},
    {MessageId::ImageInvalidImage, "無効なイメージを使用しました。。",
     "An invalid image was used."},
    {MessageId::ImageTooLarge, "イメージが大きすぎるため展開できません。",
     "The image is too large to be decoded."},
    {MessageId::PrinterNoMemory, "スプールに必要なメモリがありません。",
     "There is not enough memory to spool the job."},
    {MessageId::PrinterNoDiskSpace, "スプールに必要なディスク領域がありません。",
     "There is not enough disk space to spool the job."},
    {MessageId::PrinterCancelled, "印刷が中止されました。",
     "Printing was stopped."},
    {MessageId::PrinterFailed, "プリンターエラーが発生しました。",
     "A printer error occurred."},
    {MessageId::CaptionTooLarge, "文字が大きすぎます。",
     "The captions are too large."},
    {MessageId::MarginsTooLarge, "余白が大きすぎます。",
     "The margins are too large."},
    {MessageId::CannotPrintImage, "データの印刷が出来ませんでした。",
     "The image could not be printed."},
    {MessageId::Generic, "エラーが発生しました。",
     "An error occurred."},
    {MessageId::DecodeTookTooLong, "イメージの展開に時間がかかりすぎるため中止しました。",
     "Decoding the image took too long and was stopped."},
    {MessageId::SwitchNotForWindow, "%1: ウィンドウでは使いません（--direct、--preview、--list と一緒に使います）。",
     "%1: not used by the window (use it with --direct, --preview or --list)."},
    {MessageId::CharacterNotStorable, "この文字は保存できません：%1",
     "This character cannot be stored: %1"},
    {MessageId::ColourProfileIgnored, "埋め込まれたカラープロファイルを使えないため、無視しました。",
     "The embedded colour profile could not be used and was ignored."},
    {MessageId::ConversionFailed, "文字列の変換に失敗しました。",
     "The text could not be converted."},
    {MessageId::ImageSize, "%1x%2 %3bit",
     "%1x%2 %3bit"},
    {MessageId::TemplateUnknownField, "%1{%2} という項目はありません。使える項目: %3",
     "%1there is no field {%2}. The fields are: %3"},
    {MessageId::TemplateUnbalanced,
     "%1「{」と「}」が対になっていません（括弧そのものは {{ と }} と書いて下さい）。",
     "%1a brace is not closed or was never opened (write {{ and }} for the braces themselves)."},
    {MessageId::TemplateControlCharacter, "%1制御文字（改行やタブなど）は使えません。",
     "%1control characters (line breaks, tabs and the like) cannot be used."},
    {MessageId::TemplateNotText, "%1文字として読めないバイトが含まれています。",
     "%1holds bytes that are not text."},
    {MessageId::TemplateTooLong, "%1長すぎます（%2文字まで）。",
     "%1too long (at most %2 characters)."},
    {MessageId::SwitchGap, "--%1: 0から30までのミリ数を指定して下さい。",
     "--%1: expects whole millimetres from 0 to 30."},
    {MessageId::SwitchSort, "--%1: given, name, date, modified のいずれかを指定して下さい。",
     "--%1: expects given, name, date or modified."},
    {MessageId::SwitchPicturePpi, "--%1: 72から1200までの解像度（ppi）を指定して下さい。",
     "--%1: expects a resolution from 72 to 1200 pixels per inch."},
    {MessageId::GapTooLarge, "間隔が大きすぎます（枠の幅が%1ミリより狭くなります）。",
     "The gap is too large: a cell would be narrower than %1 mm."},
    {MessageId::SettingsUnreadable, "設定ファイルを読み込めなかったため、今回は設定を保存しません。",
     "The settings could not be read; they will not be saved this time."},
    {MessageId::PluginHelperNotStarted, "プラグインの補助プロセスを起動できませんでした。",
     "The plug-in's helper process could not be started."},
    {MessageId::PluginHelperFailed, "プラグインの補助プロセスが異常終了しました。",
     "The plug-in's helper process ended abnormally."},
    {MessageId::Literal, "%1",
     "%1"},
}};
// clang-format on

constexpr bool inIdOrder() {
    // Runs at compile time over the whole array, including rows left out of the initialiser. Such
    // rows are zero-filled at the end of the array, so their id is 0, which differs from their
    // index, and the check fails for them too. A forgotten last row is caught this way even though
    // the rows before it are all in place.
    for (size_t index = 0; index < catalogue.size(); ++index) {
        // Swapped, missing and repeated rows all show up here. If the row for id 5 were left out,
        // the row of id 6 would stand at index 5, and 6 != 5 ends the check.
        if (static_cast<size_t>(catalogue[index].id) != index) return false;
    }
    return true;
}
// The lookup in messageTemplate relies on this: it indexes by the id's number and never compares
// the row's own id. Without the check, a row inserted in the wrong place would still build, and
// the messages after it would show one another's texts. A new message therefore needs its row at
// the same position as its id in the enumeration.
static_assert(inIdOrder(), "the catalogue lists every message once, in the order of the ids");

// Tells whether a mark %1 to %9 begins at `at`, which has to be an index inside the text. The
// caller then reads the digit from the following character without testing again, so a true result
// also promises that this character exists.
bool isPlaceholder(const std::string& text, size_t at) {
    // The length test comes before the look at the next character, so a "%" that ends the text
    // counts as an ordinary character. "%0" is no mark, and neither is "%%", as there is no
    // escape. A mark has a single digit: "%10" is the mark %1 followed by a plain "0".
    return text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9';
}

}  // namespace

// Decides the language from the three values alone, without touching the environment, so it can be
// called with chosen values. Null stands for an unset variable. Only the beginning "en", in lower
// case, selects English: "en_GB.UTF-8" does, while "C", "de_DE.UTF-8" and "ja_JP.UTF-8" give
// Japanese.
Language messageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
    // The order is the POSIX precedence of the locale variables: LC_ALL overrides LC_MESSAGES,
    // which overrides LANG. Reordering the list would change which setting wins.
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first value that is neither null nor empty settles the matter, and later ones are
        // not consulted. With LC_ALL empty, LC_MESSAGES unset and LANG "en_US.UTF-8" the answer is
        // English; with LC_ALL "C" and the same LANG it is Japanese. The null test has to come
        // first, since `*value` reads through the pointer.
        if (value && *value) return std::string(value).starts_with("en") ? Language::English : Language::Japanese;
    }
    // Reached when all three are unset or empty, so Japanese is the default here as well as for
    // locales that are not English.
    return Language::Japanese;
}

// Reads the environment anew on each call and keeps nothing, so a changed variable takes effect at
// the next call. std::getenv returns null for an unset variable, which the overload above accepts.
// The pointers belong to the environment and are used up before this returns; no other thread may
// modify the environment meanwhile.
Language messageLanguage() {
    return messageLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Returns the raw text with its marks still in it, as a string of the caller's own. Text meant for
// display goes through render or fillTemplate, or the reader would see "%1".
std::string messageTemplate(MessageId id, Language language) {
    const auto index = static_cast<size_t>(id);
    // An id can hold a number outside the table, for instance through a cast. It yields an empty
    // string instead of a read past the end. A negative number is covered by the same test,
    // because the conversion to size_t turns it into a very large one.
    if (index >= catalogue.size()) return std::string();
    // Any value other than English falls to Japanese, so a further language would need a column in
    // the table and a choice here.
    return language == Language::English ? catalogue[index].english : catalogue[index].japanese;
}

// Builds the complete text of a message: template, then arguments, then detail. Nothing is
// remembered between calls, so the same message can be rendered in either language at any time.
std::string render(const Message& message, Language language) {
    std::string text = fillTemplate(messageTemplate(message.id, language), message.arguments);
    // The detail is joined on after the marks have been replaced, so a "%1" inside it, perhaps
    // from a file name, stays as it is. A blank line sets it apart: "The image could not be
    // decoded." with the detail "x.png" becomes the sentence, an empty line and "x.png". An empty
    // detail adds no blank line.
    if (!message.detail.empty()) text += "\n\n" + message.detail;
    return text;
}

// Lists the ids in table order, so the element at index n is the id with the number n. The caller
// gets a reference to one shared vector that lives until the program's static objects are
// destroyed, and need not copy it.
const std::vector<MessageId>& allMessageIds() {
    // The function-local static is filled on the first call and, by the language's rules, just
    // once even when several threads arrive together. Taking the ids from the table keeps the list
    // in step with it: a new row appears here without further work.
    static const std::vector<MessageId> ids = [] {
        std::vector<MessageId> all;
        for (const MessageTexts& texts : catalogue) all.push_back(texts.id);
        return all;
    }();
    return ids;
}

// Replaces the marks in one pass from left to right. What an argument brings in is not scanned
// again, so a file called "50%1.jpg" comes through unchanged. For "Printing (%1 of %2): %3" and
// the arguments "3", "12" and "a.jpg" the result is "Printing (3 of 12): a.jpg". Braces mean
// nothing here, so the "{{ and }}" in the help text survive.
std::string fillTemplate(const std::string& pattern, const std::vector<std::string>& arguments) {
    std::string result;
    // Only a first estimate that saves reallocations: arguments longer than their marks let the
    // string grow past it.
    result.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (isPlaceholder(pattern, i)) {
            // Marks count from 1 and arguments from 0, so "%1" gives '1' - '1' = 0 and "%9" gives
            // 8. isPlaceholder has already limited the digit to 1 to 9, so the subtraction cannot
            // go below zero.
            const auto number = static_cast<size_t>(pattern[i + 1] - '1');
            // A mark without an argument vanishes instead of being shown. "The data ends too
            // early.%1" depends on this: without arguments it reads "The data ends too early.",
            // and an argument is put straight after the full stop, with no space added. Arguments
            // that no mark names are ignored.
            if (number < arguments.size()) result += arguments[number];
            // Steps over the digit, as the loop's own increment passes only the "%". Without it
            // "%2" would leave a stray "2" behind the argument. It applies to a mark without an
            // argument too.
            ++i;
        } else {
            // Copies single bytes, which keeps Japanese text whole: in UTF-8 the bytes of a
            // multi-byte character are all 0x80 or above, so none of them can be taken for "%" or
            // a digit.
            result += pattern[i];
        }
    }
    return result;
}

}  // namespace vrel
