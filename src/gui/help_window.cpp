/*
 * Sends a page to the user's browser, or shows it in a window of its own. openInBrowser first
 * tries the commands of BROWSER, started detached, and stops at the first that starts. Then it
 * runs xdg-open as a watched child whose exit code decides whether notTaken is called. So failure
 * reaches the caller in one of two ways: false at once, or notTaken later from the event loop.
 */
#include "gui/help_window.h"

#include <QAction>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolBar>

#include <memory>
#include <optional>

#include "gui/pictures.h"
#include "vrel/private_temporary_folder.h"

namespace gui {

HelpWindow::HelpWindow(const QUrl& page, QWidget* parent) : QMainWindow(parent) {
    // Closing the window frees it, so a pointer to it must not be used after that.
    setObjectName(QStringLiteral("help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(programIcon());
    pages_ = new QTextBrowser(this);
    pages_->setObjectName(QStringLiteral("pages"));
    // Pages of other sites are the browser's business; ours open here.
    pages_->setOpenExternalLinks(true);
    setCentralWidget(pages_);

    auto* bar = addToolBar(tr("ヘルプ"));
    bar->setMovable(false);
    QAction* back = bar->addAction(tr("戻る(&B)"), pages_, &QTextBrowser::backward);
    back->setObjectName(QStringLiteral("back"));
    back->setShortcut(QKeySequence::Back);
    // Back and forward start disabled; the browser's availability signals, connected below, switch
    // them from then on.
    back->setEnabled(false);
    QAction* forward = bar->addAction(tr("進む(&F)"), pages_, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("forward"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    QAction* home = bar->addAction(tr("目次(&H)"), pages_, &QTextBrowser::home);
    home->setObjectName(QStringLiteral("home"));
    connect(pages_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(pages_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(pages_, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(pages_->documentTitle()); });

    // Comes after the connections, so that the first page already sets the window title.
    pages_->setSource(page);
    resize(720, 600);
}

namespace {

// The environment of a program started on the user's behalf: TMPDIR as the
// user had it, not the program's private folder.
QProcessEnvironment environmentForOthers() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const std::optional<std::string> original = vrel::originalTemporaryFolder()) {
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(*original));
    } else {
        environment.remove(QStringLiteral("TMPDIR"));
    }
    return environment;
}

bool startDetached(const QString& program, const QStringList& arguments) {
    // A bare name must be found in PATH. One with a slash is a path, and startDetached finds out
    // whether it runs.
    if (QStandardPaths::findExecutable(program).isEmpty() && !program.contains(QLatin1Char('/'))) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environmentForOthers());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace

bool openInBrowser(const QUrl& page, std::function<void()> notTaken) {
    // Percent-encoded, so the address holds no spaces or letters outside ASCII.
    const QString address = page.toString(QUrl::FullyEncoded);
    const QString browsers = qEnvironmentVariable("BROWSER");
    for (const QString& command : browsers.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The command is split before the address goes in, so the address stays within one
        // argument. With BROWSER as "first --tab %s:second", the program is first and its
        // arguments are --tab and the address.
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty()) continue;
        bool placed = false;
        for (QString& word : words) {
            if (word.contains(QLatin1String("%s"))) {
                word.replace(QLatin1String("%s"), address);
                placed = true;
            }
        }
        if (!placed) words << address;
        const QString program = words.takeFirst();
        // Only a successful start counts here; what a detached program does afterwards is not
        // followed.
        if (startDetached(program, words)) return true;
    }
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) return false;
    // The launcher says whether some program took the page, when it ends.
    auto* process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({address});
    process->setProcessEnvironment(environmentForOthers());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, notTaken](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) notTaken();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, notTaken](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so that case is handled here. A
        // crash emits both signals and is left to the other handler; otherwise notTaken would run
        // twice.
        if (error != QProcess::FailedToStart) return;
        notTaken();
        process->deleteLater();
    });
    process->start();
    return true;
}

}  // namespace gui
