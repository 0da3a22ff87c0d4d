/*
 * Holds the fixed table of the program's commands and finds a command's row by its id. The table
 * is a compile-time constant in which a row's position follows from its id, counted from
 * firstCommandId, so commandInfo needs a subtraction and no search. Each toggle row carries a
 * pointer to the PrintSettings member it concerns, so code that has a PrintSettings can reach the
 * flag without a case for each command; rows of the other kinds hold null there.
 */
#include "app/command_table.h"

#include "settings/print_settings.h"

namespace app {

namespace {

using Id = CommandId;
using Kind = CommandKind;
using Key = CommandKey;
using Settings = vrel::PrintSettings;

// clang-format off
constexpr std::array<CommandInfo, commandCount> table{{
    {Id::Exit, Kind::Action, "終了(&X)", Key::CtrlQ, nullptr, nullptr, nullptr, false},
    {Id::AddFiles, Kind::Action, "ファイル追加(&A)", Key::Insert, "ファイルの追加", "add.svg", nullptr, false},
    {Id::DeleteFiles, Kind::Action, "ファイル削除(&D)", Key::Delete, "ファイルの削除", "delete.svg", nullptr, false},
    {Id::Print, Kind::Action, "印刷(&P)", Key::CtrlP, nullptr, nullptr, nullptr, false},
    {Id::TrimImages, Kind::Toggle, "画像のトリミング(&T)", Key::None, "画像のトリミング", "trim.svg",
     &Settings::trimImages, true},
    {Id::FileNames, Kind::Toggle, "ファイル名の印刷(&F)", Key::None, "ファイル名の印刷", "captions.svg",
     &Settings::printFileNames, false},
    {Id::DecodeBmp, Kind::Toggle, "BMPを展開する(&B)", Key::None, nullptr, nullptr, &Settings::decodeBmp, true},
    {Id::DecodePng, Kind::Toggle, "PNGを展開する(&P)", Key::None, nullptr, nullptr, &Settings::decodePng, true},
    {Id::DecodeJpeg, Kind::Toggle, "JPEGを展開する(&J)", Key::None, nullptr, nullptr, &Settings::decodeJpeg, true},
    {Id::DecodeGif, Kind::Toggle, "GIFを展開する(&G)", Key::None, nullptr, nullptr, &Settings::decodeGif, true},
    {Id::Layout1x1, Kind::Layout, "1x1(&0)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout2x1, Kind::Layout, "2x1(&1)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout2x2, Kind::Layout, "2x2(&2)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout4x2, Kind::Layout, "4x2(&3)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout4x4, Kind::Layout, "4x4(&4)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout8x4, Kind::Layout, "8x4(&5)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::Layout8x8, Kind::Layout, "8x8(&6)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::AcceptedFiles, Kind::Action, "受け付けるファイル(&A)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::KeepAfterPrint, Kind::Toggle, "印刷後もリストに残す(&D)", Key::None, nullptr, nullptr,
     &Settings::keepAfterPrint, true},
    {Id::ToolBar, Kind::Toggle, "ツールバーの表示(&B)", Key::None, nullptr, nullptr, &Settings::showToolBar, true},
    // The layout button's picture shows the current layout.
    {Id::NextLayout, Kind::Action, nullptr, Key::None, "用紙の画像の数", nullptr, nullptr, false},
    {Id::HelpContents, Kind::Action, "目次の表示(&H)", Key::F1, nullptr, nullptr, nullptr, false},
    {Id::About, Kind::Action, "バージョン情報(&A)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::ImageSizeColumn, Kind::Toggle, "画像サイズ表示(&S)", Key::None, nullptr, nullptr, &Settings::showImageSize,
     false},
    {Id::RotateImages, Kind::Toggle, "画像を回転する(&R)", Key::None, "用紙に合わせて画像を回転", "rotate.svg",
     &Settings::rotateImages, true},
    {Id::ClearList, Kind::Action, "ファイルクリア(&N)", Key::CtrlN, "ファイルリストのクリア", "clear.svg", nullptr,
     false},
    {Id::Margins, Kind::Action, "余白設定(&P)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::PrintDefault, Kind::Action, nullptr, Key::None, "標準プリンタで印刷", "print.svg", nullptr, false},
    {Id::AlphaMode, Kind::Action, "α値の印刷(&L)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::PrintPreview, Kind::Action, "印刷プレビュー(&V)", Key::None, "印刷プレビュー", "preview.svg", nullptr,
     false},
    {Id::SheetOptions, Kind::Action, "シート設定(&E)...", Key::None, nullptr, nullptr, nullptr, false},
    {Id::SortGiven, Kind::Sort, "指定した順(&G)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::SortName, Kind::Sort, "名前順(&N)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::SortDate, Kind::Sort, "撮影日時順(&D)", Key::None, nullptr, nullptr, nullptr, false},
    {Id::SortModified, Kind::Sort, "更新日時順(&M)", Key::None, nullptr, nullptr, nullptr, false},
}};
// clang-format on

constexpr bool inIdOrder() {
    // Row i must hold the id firstCommandId + i: Exit in row 0 is firstCommandId itself, and
    // Layout2x2 in row 12 is firstCommandId + 12. A row left out in the middle moves the later
    // ones up by one, so the first of those already fails.
    for (size_t i = 0; i < table.size(); ++i)
        if (static_cast<int32_t>(table[i].id) != firstCommandId + static_cast<int32_t>(i)) return false;
    return true;
}
// Evaluated while compiling, so a misplaced row stops the build instead of making commandInfo
// return another command's row.
static_assert(inIdOrder(), "the command table is in id order, a row for each id");

}  // namespace

// The table has static storage, so callers may keep this reference, or pointers to its rows, for
// the whole run.
const std::array<CommandInfo, commandCount>& commandTable() { return table; }

const CommandInfo& commandInfo(CommandId id) {
    // The distance from firstCommandId is the index: Print lies 3 past the first id and gets row
    // 3. An id below the first gives a negative distance, which the cast to size_t turns into a
    // huge number, so at() throws std::out_of_range for it just as for an id past the last row.
    return table.at(static_cast<size_t>(static_cast<int32_t>(id) - firstCommandId));
}

}  // namespace app
