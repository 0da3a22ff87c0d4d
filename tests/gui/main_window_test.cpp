/*
 * Drives a real main window with mouse clicks, key presses, menu actions and drops, then compares
 * what the list, the status text and the settings hold. Dialogs block their caller in an event
 * loop of their own, so a timer-driven answerer has to be alive before the command that opens one.
 * The fixture gives each test its own configuration and picture directories, and replaces the
 * opening of links by a recorder. What a dialog stored is read back from the window's live
 * settings, and what closing stored is read back from disk.
 */
#include "gui/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../app/bmp_bytes.h"
#include "gui/help_window.h"
#include "gui/pictures.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"

namespace {

using app::CommandId;
using testsupport::TempDir;

// Answers every modal window that opens while it lives: records its title
// (and a message box's text), lets `handle` act on it, then presses `button`.
class ModalAnswerer {
public:
    // `button` is the object name of the button to press: the dialogs here call OK "1" and Cancel
    // "2". A message box is pressed by standard button instead, Ok for "1" and Cancel for anything
    // else.
    explicit ModalAnswerer(
        QString button = QStringLiteral("1"), std::function<void(QWidget*)> handle = [](QWidget*) {})
        : button_(std::move(button)), handle_(std::move(handle)) {
        timer_.setInterval(10);
        // The lambda holds `this`, and the timer is a member, so the connection ends together with
        // the object.
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    // In order of opening: "title|text" for a message box, the title alone for any other dialog.
    std::vector<QString> seen;

private:
    // Polled every 10 ms, also from inside a dialog's own loop. A dialog still open at the next
    // tick equals last_ and is skipped, so it is not recorded and handled again on each tick.
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_) return;
        last_ = modal;
        // A message box is answered without calling handle_, and it has to carry the standard
        // button asked for.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle() + "|" + box->text());
            box->button(button_ == "1" ? QMessageBox::Ok : QMessageBox::Cancel)->click();
            return;
        }
        seen.push_back(modal->windowTitle());
        handle_(modal);
        // A dialog without a button of that name is left open, and the command that opened it does
        // not return until something else closes it.
        if (auto* pressed = modal->findChild<QAbstractButton*>(button_)) pressed->click();
    }

    QString button_;
    std::function<void(QWidget*)> handle_;
    QTimer timer_;
    // Only compared, never dereferenced, since the dialog it points to may be gone by the next
    // tick.
    QWidget* last_ = nullptr;
};

class MainWindowTest : public testing::Test {
protected:
    // The members are built before this body runs, so config already has its path. The variable
    // has to point there before a window saves or a test loads settings, and the 1 replaces the
    // value an earlier test left.
    MainWindowTest() { setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }

    TempDir config;
    TempDir dir;
    // What the next window starts from; a test that needs other values changes them before
    // openWindow().
    vrel::PrintSettings settings;

    // The replaced openUrl claims success, so no browser starts during a test. It captures the
    // fixture, which therefore has to outlive the window. Waiting for exposure gives the rows real
    // positions to click on, and activation lets key presses find their focus.
    std::unique_ptr<gui::CMainWnd> openWindow() {
        auto window = std::make_unique<gui::CMainWnd>(settings);
        window->openUrl = [this](const QUrl& url) {
            openedUrls.push_back(url);
            return true;
        };
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        return window;
    }

    // files(3) writes 1.bmp, 2.bmp and 3.bmp, each 2x2 pixels, and returns their paths in that
    // order; tests rely on both the names and the size.
    std::vector<std::string> files(int count) {
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) paths.push_back(dir.write(std::to_string(i) + ".bmp", apptest::bmp(2, 2)));
        return paths;
    }

    // Reads the first column through the view's model, so the result is the order shown on screen,
    // whatever order the files were registered in.
    static std::vector<std::string> names(gui::CMainWnd& window) {
        std::vector<std::string> result;
        QAbstractItemModel* model = window.listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            result.push_back(model->index(row, 0).data().toString().toStdString());
        return result;
    }

    // Rows count from 0. A Ctrl-click toggles, which is why the selection is cleared first and why
    // a row given twice would end up unselected. The row has to lie inside the viewport for the
    // click to reach it.
    static void selectRows(gui::CMainWnd& window, std::initializer_list<int> rows) {
        QTableView* view = window.listView();
        view->clearSelection();
        for (int row : rows) {
            QRect cell = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }

    std::vector<QUrl> openedUrls;
};

TEST_F(MainWindowTest, ShowsTheListWithItsColumnsAndStatus) {
    auto window = openWindow();
    window->registerPaths(files(3));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("ヴェロキン"));
    QAbstractItemModel* model = window->listView()->model();
    ASSERT_EQ(model->rowCount(), 3);
    const char* headings[] = {"名前", "種類", "サイズ", "画像サイズ", "結果", "パス"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(headings[column]));
    EXPECT_EQ(model->index(0, 1).data().toString(), "BMP");
    // The role may carry a vertical flag too, so only the right-alignment bit is compared.
    EXPECT_EQ(model->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(window->statusText(), QString::fromUtf8("3 個のファイルを登録"));
    EXPECT_FALSE(window->listView()->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(window->listView()->columnWidth(3), 0) << "image sizes hidden by default";
    EXPECT_GE(window->minimumWidth(), 280);
    EXPECT_GE(window->minimumHeight(), 140);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindowTest, EmptyListOrNoSelectionDisablesCommandsAndKeysAskNothing) {
    auto window = openWindow();
    ModalAnswerer answerer;
    for (CommandId id : {CommandId::DeleteFiles, CommandId::ClearList, CommandId::Print, CommandId::PrintDefault})
        EXPECT_FALSE(window->action(id)->isEnabled()) << int(id);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    window->runCommand(CommandId::ClearList);
    // Five periods of the answerer's timer, so a dialog that opens late would still be recorded.
    QTest::qWait(50);
    EXPECT_TRUE(answerer.seen.empty());

    // Clearing needs only rows in the list, while deleting also needs a selection; both states are
    // checked before and after a row is clicked.
    window->registerPaths(files(2));
    EXPECT_TRUE(window->action(CommandId::ClearList)->isEnabled());
    EXPECT_FALSE(window->action(CommandId::DeleteFiles)->isEnabled()) << "nothing selected";
    selectRows(*window, {1});
    EXPECT_TRUE(window->action(CommandId::DeleteFiles)->isEnabled());
}

TEST_F(MainWindowTest, DeletingEntriesTwoThreeAndFiveLeavesOneAndFour) {
    auto window = openWindow();
    window->registerPaths(files(5));
    // Zero-based rows 1, 2 and 4 are the entries two, three and five.
    selectRows(*window, {1, 2, 4});
    // Has to exist before the key press, because the confirmation blocks until something presses
    // its button.
    ModalAnswerer answerer(QStringLiteral("1"));
    QTest::keyClick(window.get(), Qt::Key_Delete);
    QTRY_COMPARE(window->fileList().count(), size_t{2});
    EXPECT_EQ(names(*window), (std::vector<std::string>{"1.bmp", "4.bmp"}));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0], QString::fromUtf8("確認 [ヴェロキン]|選択されているファイルをリストから削除します。"));
    EXPECT_EQ(window->statusText(), QString::fromUtf8("2 個のファイルを登録"));
}

TEST_F(MainWindowTest, LayoutButtonCyclesAndItsPictureFollowsTheRadioMark) {
    auto window = openWindow();
    // QIcon has no equality operator, so both icons are rendered at 16x16 and compared pixel by
    // pixel.
    auto pictureOf = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    // Seven layouts starting from 0: press 3 gives index 3 and the mark on command 40014, and
    // press 7 wraps to index 0. The cast relies on the layout commands having consecutive ids from
    // 40011.
    for (int press = 1; press <= 7; ++press) {
        window->layoutButton()->click();
        const int layout = press % 7;
        EXPECT_EQ(window->printSettings().layoutIndex, layout);
        EXPECT_TRUE(window->action(static_cast<CommandId>(40011 + layout))->isChecked()) << layout;
        EXPECT_EQ(pictureOf(window->layoutButton()->icon()), pictureOf(gui::layoutPicture(layout))) << layout;
    }
    // The loop ended on index 0, so this jumps straight to 4; the button's picture and the radio
    // mark have to follow a menu choice as they follow the button.
    window->action(CommandId::Layout4x4)->trigger();
    EXPECT_EQ(window->printSettings().layoutIndex, 4);
    EXPECT_EQ(pictureOf(window->layoutButton()->icon()), pictureOf(gui::layoutPicture(4)));
    EXPECT_FALSE(window->action(CommandId::Layout1x1)->isChecked());
}

TEST_F(MainWindowTest, ImageSizeColumnAndToolBarShowAndHide) {
    auto window = openWindow();
    window->registerPaths(files(1));
    window->action(CommandId::ImageSizeColumn)->trigger();
    EXPECT_EQ(window->listView()->columnWidth(3), 90);
    EXPECT_EQ(window->listView()->model()->index(0, 3).data().toString(), "2x2 24bit");
    EXPECT_TRUE(window->action(CommandId::ImageSizeColumn)->isChecked());
    window->action(CommandId::ImageSizeColumn)->trigger();
    EXPECT_EQ(window->listView()->columnWidth(3), 0);

    // Taken while the bar is visible. Hiding it moves the list up only once the event loop has
    // redone the layout, hence the retrying checks, and showing it again must bring back exactly
    // this position.
    const int listTop = window->listView()->geometry().top();
    window->action(CommandId::ToolBar)->trigger();
    QTRY_VERIFY(window->listView()->geometry().top() < listTop);
    EXPECT_FALSE(window->commandBar()->isVisible());
    window->action(CommandId::ToolBar)->trigger();
    QTRY_COMPARE(window->listView()->geometry().top(), listTop);
}

// Typed with real keys: a value out of range gives way to the previous one
// when the field is left, and a value in range is stored whole.
TEST_F(MainWindowTest, MarginFieldsTakeWhatIsTypedWhole) {
    auto window = openWindow();
    vrel::PrintSettings& live = window->printSettings();
    // A start value different from zero, so that a rejected entry can be told from one that was
    // reset.
    live.marginTopMm = 10;
    struct Case {
        const char* typed;
        int32_t stored;
    } cases[] = {{"45", 10}, {"31", 10}, {"25", 25}, {"7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The live value carries over from case to case. 45 and 31 exceed the limit of 30 and
        // leave it at 10, then 25 and 7 are stored; a `stored` of 10 stands for "unchanged".
        const int32_t before = live.marginTopMm;
        ModalAnswerer ok(QStringLiteral("1"), [&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("1010");
            // A failing ASSERT leaves only this lambda. The answerer still presses its button
            // afterwards, so the dialog closes and the test goes on.
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed)) << "every digit is taken";
            // The range is applied when the focus leaves, so the typed text is compared before
            // this Tab and the stored value after the dialog has closed.
            QTest::keyClick(edit, Qt::Key_Tab);
        });
        window->runCommand(CommandId::Margins);
        EXPECT_EQ(live.marginTopMm, c.stored == 10 ? before : c.stored);
    }
}

// Key presses that carry any text, as an input method delivers Japanese
// (QTest's own key clicks know Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    for (int at = 0; at < text.size();) {
        // A character outside the basic plane, such as the emoji 😀, takes two UTF-16 units. Both
        // have to travel in one key event, or the field would receive half a character; 写 takes
        // one.
        const int length = text.at(at).isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(at, length));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(at, length));
        QApplication::sendEvent(widget, &release);
        at += length;
    }
}

// The accepted-files field refuses, as they are typed, a character the
// settings file cannot store (saying which) and text beyond what it stores.
TEST_F(MainWindowTest, AcceptedFilesFieldTakesOnlyWhatCanBeStored) {
    auto window = openWindow();
    vrel::PrintSettings& live = window->printSettings();
    ModalAnswerer ok(QStringLiteral("1"), [](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>("1001");
        auto* refusal = dialog->findChild<QLabel*>("refusal");
        ASSERT_NE(refusal, nullptr);
        QLineEdit* edit = combo->lineEdit();
        edit->setFocus();
        edit->selectAll();
        // Japanese that the settings file can hold passes without a message, which shows that the
        // refusal below concerns the emoji and not everything outside Latin-1.
        typeText(edit, QString::fromUtf8("*.png;写真*.jpg"));
        EXPECT_TRUE(refusal->isHidden());
        typeText(edit, QString::fromUtf8("😀"));
        EXPECT_EQ(edit->text(), QString::fromUtf8("*.png;写真*.jpg")) << "the emoji is refused";
        EXPECT_FALSE(refusal->isHidden());
        EXPECT_EQ(refusal->text(), QString::fromUtf8("この文字は保存できません：😀"));
        // 254 bytes and three two-byte characters: the third would pass the 259 stored.
        edit->selectAll();
        QTest::keyClicks(edit, QString(254, QLatin1Char('a')));
        typeText(edit, QString::fromUtf8("写真集"));
        // 254 + 2 + 2 = 258 bytes fit into 259, and a third character would make 260, so only that
        // one is dropped and the text before it stays.
        EXPECT_EQ(edit->text(), QString(254, QLatin1Char('a')) + QString::fromUtf8("写真"));
    });
    window->runCommand(CommandId::AcceptedFiles);
    // The limit counts bytes in the settings file's encoding. In memory the string is UTF-8, where
    // each of the two characters takes three bytes, so it is 260 bytes long here and still fits.
    EXPECT_EQ(live.acceptedFiles, std::string(254, 'a') + "写真");
}

// The sheet options dialog refuses a template as it is typed (and OK with
// it), shows what the selected row's caption would be, and stores on OK.
TEST_F(MainWindowTest, SheetOptionsShowTheSelectedRowsCaptionAndRefuseAsTyped) {
    auto window = openWindow();
    window->registerPaths(files(3));
    selectRows(*window, {1});
    {
        // The answerer's scope ends before the next one is made; two alive at once would both
        // answer the same dialog.
        ModalAnswerer ok(QStringLiteral("1"), [](QWidget* dialog) {
            auto* caption = dialog->findChild<QLineEdit*>("captionTemplate");
            auto* example = dialog->findChild<QLabel*>("captionExample");
            auto* problem = dialog->findChild<QLabel*>("templateProblem");
            auto* okButton = dialog->findChild<QPushButton*>("1");
            ASSERT_TRUE(caption && example && problem && okButton);
            // Row 1 is the second file, and the caption template the dialog starts with yields its
            // file name.
            EXPECT_EQ(example->text(), QStringLiteral("2.bmp"));
            caption->setFocus();
            caption->selectAll();
            // The unclosed brace is an intermediate state of typing: OK has to be disabled at
            // once, and the message changes when the closing brace turns it into an unknown item.
            QTest::keyClicks(caption, QStringLiteral("{index}/{count} {stem} {width}x{height} {shut"));
            EXPECT_FALSE(okButton->isEnabled());
            EXPECT_TRUE(problem->text().startsWith(QString::fromUtf8("「{」と「}」が対になっていません")))
                << problem->text().toStdString();
            QTest::keyClicks(caption, QStringLiteral("ter}"));
            EXPECT_TRUE(problem->text().startsWith(QString::fromUtf8("{shutter} という項目はありません。")));
            // Ten presses remove " {shutter}": one space, two braces and seven letters. What
            // remains is valid again.
            for (int i = 0; i < 10; ++i) QTest::keyClick(caption, Qt::Key_Backspace);
            EXPECT_TRUE(okButton->isEnabled());
            EXPECT_TRUE(problem->text().isEmpty());
            // Index 2 of 3 files, stem "2" of 2.bmp, and a picture of 2x2 pixels.
            EXPECT_EQ(example->text(), QStringLiteral("2/3 2 2x2"));
            auto* header = dialog->findChild<QLineEdit*>("headerTemplate");
            header->setFocus();
            QTest::keyClicks(header, QStringLiteral("{page}/{pages}"));
            dialog->findChild<QSpinBox*>("gap")->setValue(4);
            dialog->findChild<QCheckBox*>("cutMarks")->setChecked(true);
        });
        window->runCommand(CommandId::SheetOptions);
        EXPECT_EQ(ok.seen, std::vector<QString>{QString::fromUtf8("シート設定")});
    }
    const vrel::SheetOptions& sheet = window->printSettings().sheet;
    EXPECT_EQ(sheet.captionTemplate, "{index}/{count} {stem} {width}x{height}");
    EXPECT_EQ(sheet.headerTemplate, "{page}/{pages}");
    EXPECT_EQ(sheet.gapMm, 4);
    EXPECT_TRUE(sheet.cutMarks);
    {
        // A refused template is not stored even when OK is pressed by key.
        ModalAnswerer cancel(QStringLiteral("2"), [](QWidget* dialog) {
            auto* footer = dialog->findChild<QLineEdit*>("footerTemplate");
            footer->setFocus();
            QTest::keyClicks(footer, QStringLiteral("{name}"));
            // {name} is refused in the footer, so Return must not accept the dialog. It stays
            // visible until the answerer presses Cancel, and the stored footer remains empty.
            QTest::keyClick(footer, Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible());
        });
        window->runCommand(CommandId::SheetOptions);
    }
    EXPECT_EQ(window->printSettings().sheet.footerTemplate, "");
}

// The sort submenu re-orders the rows the window shows, with a radio mark.
TEST_F(MainWindowTest, TheSortMenuReordersTheRows) {
    auto window = openWindow();
    std::vector<std::string> paths;
    for (const char* name : {"c10.bmp", "c9.bmp", "a.bmp"}) paths.push_back(dir.write(name, apptest::bmp(1, 1)));
    window->registerPaths(paths);
    auto* sort = window->findChild<QMenu*>("sortMenu");
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->title(), QString::fromUtf8("並べ替え(&O)"));
    window->action(CommandId::SortName)->trigger();
    // Digits are compared as numbers: 9 comes before 10, where a plain character comparison would
    // put c10.bmp first.
    EXPECT_EQ(names(*window), (std::vector<std::string>{"a.bmp", "c9.bmp", "c10.bmp"}));
    EXPECT_TRUE(window->action(CommandId::SortName)->isChecked());
    EXPECT_FALSE(window->action(CommandId::SortGiven)->isChecked());
    // A file added while a sort is active goes to its sorted place, not to the end.
    window->registerPaths({dir.write("b.bmp", apptest::bmp(1, 1))});
    EXPECT_EQ(names(*window), (std::vector<std::string>{"a.bmp", "b.bmp", "c9.bmp", "c10.bmp"}));
    window->action(CommandId::SortGiven)->trigger();
    // The order of registration survives sorting, with b.bmp last because it was added last.
    EXPECT_EQ(names(*window), (std::vector<std::string>{"c10.bmp", "c9.bmp", "a.bmp", "b.bmp"}));
}

TEST_F(MainWindowTest, DialogsStoreOnOkOnly) {
    auto window = openWindow();
    vrel::PrintSettings& live = window->printSettings();
    {
        // Changes the field and then cancels: the top margin has to stay 0 although the dialog
        // showed 12.
        ModalAnswerer cancel(QStringLiteral("2"),
                             [](QWidget* dialog) { dialog->findChild<QSpinBox*>("1011")->setValue(12); });
        window->runCommand(CommandId::Margins);
    }
    EXPECT_EQ(live.marginTopMm, 0);
    {
        ModalAnswerer ok(QStringLiteral("1"), [](QWidget* dialog) {
            auto* top = dialog->findChild<QSpinBox*>("1011");
            top->setValue(12);
            top->stepBy(100);  // stops at 30
            // The second field shows that each box writes its own margin: 1007 the left one, 1011
            // the top one.
            dialog->findChild<QSpinBox*>("1007")->setValue(5);
        });
        window->runCommand(CommandId::Margins);
        EXPECT_EQ(ok.seen, std::vector<QString>{QString::fromUtf8("余白設定")});
    }
    EXPECT_EQ(live.marginTopMm, 30);
    EXPECT_EQ(live.marginLeftMm, 5);
    {
        ModalAnswerer ok(QStringLiteral("1"), [](QWidget* dialog) {
            auto* names = dialog->findChild<QCheckBox*>("1002");
            // The size list is usable only while captions are switched on, so the test looks at it
            // before and after the click.
            EXPECT_FALSE(dialog->findChild<QComboBox*>("1004")->isEnabled());
            names->click();
            EXPECT_TRUE(dialog->findChild<QComboBox*>("1004")->isEnabled());
            // The list counts from 0, so index 15 gives font size 16.
            dialog->findChild<QComboBox*>("1004")->setCurrentIndex(15);
        });
        window->runCommand(CommandId::FileNames);
    }
    EXPECT_EQ(live.printFileNames, 1);
    EXPECT_EQ(live.fontSize, 16);
    EXPECT_TRUE(window->action(CommandId::FileNames)->isChecked()) << "shown pressed while captions print";
    {
        // A pattern of blanks alone would match nothing, so it is stored as "*.*".
        ModalAnswerer ok(QStringLiteral("1"),
                         [](QWidget* dialog) { dialog->findChild<QComboBox*>("1001")->setEditText("   "); });
        window->runCommand(CommandId::AcceptedFiles);
    }
    EXPECT_EQ(live.acceptedFiles, "*.*");
    {
        // The same choice is made twice, first cancelled and then confirmed, so the value read
        // after the first run proves that the click alone stores nothing.
        ModalAnswerer cancel(QStringLiteral("2"), [](QWidget* dialog) {
            EXPECT_TRUE(dialog->findChild<QRadioButton*>("1015")->isChecked());
            dialog->findChild<QRadioButton*>("1016")->setChecked(true);
        });
        window->runCommand(CommandId::AlphaMode);
    }
    EXPECT_EQ(live.alphaMode, vrel::AlphaOverWhite);
    {
        ModalAnswerer ok(QStringLiteral("1"),
                         [](QWidget* dialog) { dialog->findChild<QRadioButton*>("1016")->setChecked(true); });
        window->runCommand(CommandId::AlphaMode);
    }
    EXPECT_EQ(live.alphaMode, vrel::AlphaOverBlack);
    {
        ModalAnswerer ok(QStringLiteral("1"));
        window->runCommand(CommandId::About);
        // The title stands without a "|", so this window is a dialog of its own and not a message
        // box.
        EXPECT_EQ(ok.seen, std::vector<QString>{QString::fromUtf8("バージョン情報")});
    }
}

TEST_F(MainWindowTest, DroppedFolderKeepsItsPlaceAmongDroppedFiles) {
    auto window = openWindow();
    std::string first = dir.write("a.bmp", apptest::bmp(2, 2));
    dir.write("folder/b.bmp", apptest::bmp(2, 2));
    std::string last = dir.write("z.bmp", apptest::bmp(2, 2));
    QMimeData data;
    // A file, a folder, a web address, a missing file and a file. The folder is replaced by what
    // it contains at its own position, and the web address and the missing file add no row.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                  QUrl::fromLocalFile(QString::fromStdString(dir.file("folder"))), QUrl("https://example.com/x.png"),
                  QUrl::fromLocalFile(QString::fromStdString(dir.file("gone.bmp"))),
                  QUrl::fromLocalFile(QString::fromStdString(last))});
    // The events keep a pointer to `data`, which therefore has to outlive both. The positions are
    // relative to the window, which receives them directly.
    QDragEnterEvent enter(QPoint(20, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(names(*window), (std::vector<std::string>{"a.bmp", "b.bmp", "z.bmp"}));
}

TEST_F(MainWindowTest, ClosingStoresWhatTheNextWindowRestores) {
    {
        auto window = openWindow();
        window->resize(500, 300);
        window->listView()->setColumnWidth(0, 111);
        window->runCommand(CommandId::ImageSizeColumn);
        window->listView()->setColumnWidth(3, 66);
        window->runCommand(CommandId::ImageSizeColumn);  // hidden again: 66 remembered
        window->runCommand(CommandId::Layout8x4);
        // Closing is what writes the settings, so the checks below read the file back into a fresh
        // object.
        window->close();
    }
    vrel::PrintSettings saved;
    saved.load(nullptr);
    EXPECT_EQ(saved.layoutIndex, 5);
    // The stored widths have an order of their own: the image size column is column 3 of the view
    // but entry 5 here.
    EXPECT_EQ(saved.columnWidths[5], 66);
    EXPECT_EQ(saved.showImageSize, 0);
    settings = saved;
    auto window = openWindow();
    EXPECT_EQ(window->size(), QSize(500, 300));
    EXPECT_EQ(window->listView()->columnWidth(0), 111);
    EXPECT_EQ(window->listView()->columnWidth(3), 0);
    window->runCommand(CommandId::ImageSizeColumn);
    // The column returns with the remembered 66 and not with its default of 90.
    EXPECT_EQ(window->listView()->columnWidth(3), 66);
}

// Settings that could not be read are said once, and closing the window
// leaves the files as they were; settings that were read are saved.
TEST_F(MainWindowTest, SettingsThatCouldNotBeReadAreSaidOnceAndNeverSaved) {
    const std::string saved = config.path() + "/velloquin/velloquin.dat";
    const QString said =
        QString::fromUtf8("エラー [ヴェロキン]|設定ファイルを読み込めなかったため、今回は設定を保存しません。");
    // The failed case has to come first. Both rounds share one configuration directory, and a file
    // saved by the good round would make the check that nothing was written fail.
    for (const bool readFailed : {true, false}) {
        SCOPED_TRACE(readFailed ? "could not be read" : "read");
        settings.readFailed = readFailed;
        ModalAnswerer answerer;
        {
            auto window = openWindow();
            // The message may appear only once the event loop runs, so the test waits for it
            // before going on.
            if (readFailed) QTRY_COMPARE(answerer.seen.size(), size_t{1});
            window->runCommand(CommandId::Layout8x4);
            // Three periods of the answerer's timer, time enough for a second message to be
            // recorded if one came.
            QTest::qWait(30);
            window->close();
        }
        EXPECT_EQ(answerer.seen, readFailed ? std::vector<QString>{said} : std::vector<QString>{});
        EXPECT_EQ(std::filesystem::exists(saved), !readFailed);
    }
}

TEST_F(MainWindowTest, HelpOpensTheContentsPageOrNamesTheMissingFile) {
    auto window = openWindow();
    ModalAnswerer answerer;
    QTest::keyClick(window.get(), Qt::Key_F1);
    QTest::qWait(30);
    // Whether the help pages are found depends on where the test runs, so both outcomes count: the
    // page handed to openUrl, or one message that names the missing file.
    if (openedUrls.empty()) {
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_TRUE(answerer.seen[0].contains(QString::fromUtf8("ヘルプファイルが見つかりません。")))
            << answerer.seen[0].toStdString();
        EXPECT_TRUE(answerer.seen[0].contains("index.html"));
    } else {
        EXPECT_TRUE(openedUrls[0].toLocalFile().endsWith("/ja/index.html"));
    }
}

// Without a browser to take them, the help pages open in a window of the
// program's own: the contents, its links, and back to where one came from.
TEST_F(MainWindowTest, HelpOpensInItsOwnWindowWhenNoBrowserTakesIt) {
    const QUrl contents = QUrl::fromLocalFile(QStringLiteral(VELLOQUIN_TEST_DATA "/../../docs/help/ja/index.html"));
    gui::HelpWindow help(contents);
    // The window lives on the stack, and deleting itself on close would free memory that was never
    // allocated on the heap.
    help.setAttribute(Qt::WA_DeleteOnClose, false);
    help.show();
    QTextBrowser* pages = help.browser();
    EXPECT_TRUE(pages->source().toLocalFile().endsWith("/ja/index.html"));
    EXPECT_FALSE(help.windowTitle().isEmpty());
    EXPECT_FALSE(pages->toPlainText().isEmpty());
    // A relative address, as a link in a page has it, resolved against the page being shown. It
    // also gives the history its first step back.
    pages->setSource(QUrl(QStringLiteral("window.html")));
    EXPECT_TRUE(pages->source().toString().endsWith("window.html"));
    EXPECT_TRUE(help.findChild<QAction*>("back")->isEnabled());
    help.findChild<QAction*>("back")->trigger();
    EXPECT_TRUE(pages->source().toLocalFile().endsWith("/ja/index.html"));
}

// The user's browser is the one $BROWSER names, and it sees TMPDIR as the user set it.
TEST_F(MainWindowTest, TheBrowserNamedByTheUserOpensTheHelp) {
    const std::string seen = dir.file("seen.txt");
    // The script writes its TMPDIR and first argument into seen.txt, which shows the test both the
    // environment and the address the browser was given.
    const std::string script = dir.write("browser.sh", "#!/bin/sh\necho \"$TMPDIR|$1\" > '" + seen + "'\n");
    ::chmod(script.c_str(), 0755);
    const QByteArray before = qgetenv("BROWSER");
    // $BROWSER is a list separated by colons. The first entry does not exist, so the launcher has
    // to move on to the script.
    qputenv("BROWSER", QByteArray("no-such-browser:") + script.c_str());
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/help/index.html"));
    bool notTaken = false;
    EXPECT_TRUE(gui::openInBrowser(page, [&] { notTaken = true; }));
    // The shell creates the file before echo fills it, so existence alone is too early. It is
    // tested first because file_size throws for a missing file.
    QTRY_VERIFY(std::filesystem::exists(seen) && std::filesystem::file_size(seen) > 0);
    const std::vector<unsigned char> bytes = testsupport::readFile(seen);
    const std::string line(bytes.begin(), bytes.end());
    EXPECT_EQ(line, qEnvironmentVariable("TMPDIR").toStdString() + "|file:///help/index.html\n");
    EXPECT_FALSE(notTaken);
    // The environment belongs to the whole process, so the value is put back for whatever runs
    // next.
    qputenv("BROWSER", before);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before a test creates its first widget, and it keeps references to argc and
    // argv, which live here until the tests have ended.
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
