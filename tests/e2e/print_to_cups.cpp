// Prints on a CUPS queue as the window's print dialog hands it over, then
// writes the attributes the server holds for the job, one "name=value" a
// line, for the end-to-end test to compare.
//
// print_to_cups QUEUE COPIES collated|uncollated colour|grey TITLE
//   one empty page, with the dialog's copies, collation and colour set on
//   its printer;
// print_to_cups --attributes QUEUE TITLE
//   only the attributes of the last job named TITLE, printed by another program;
// print_to_cups --dialog QUEUE PAPER portrait|landscape IMAGE...
//   the images on 2x1 sheets through the program's own print dialog, where
//   the queue is chosen and, in its Properties, the paper (by the name the
//   dialog shows) and the orientation, as a user would.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"
#include "gui/print_dialog.h"
#include "print/qt_print_device.h"
#include "settings/print_settings.h"

namespace {

int printedJob(const std::string& queue, const std::string& title) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i)
        if (title == jobs[i].title && jobs[i].id > id) id = jobs[i].id;
    cupsFreeJobs(count, jobs);
    return id;
}

void writeAttributes(int job, const std::vector<const char*>& wanted) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()),
                  nullptr, wanted.data());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
        if (!ippGetName(attribute) || ippGetGroupTag(attribute) != IPP_TAG_JOB) continue;
        char value[256];
        ippAttributeString(attribute, value, sizeof value);
        std::printf("%s=%s\n", ippGetName(attribute), value);
    }
    ippDelete(response);
}

int reportJob(const std::string& queue, const std::string& title, const std::vector<const char*>& wanted) {
    const int job = printedJob(queue, title);
    if (job == 0) {
        std::fprintf(stderr, "no job named %s\n", title.c_str());
        return 1;
    }
    writeAttributes(job, wanted);
    return 0;
}

int printBlankPage(char** argv) {
    const std::string queue = argv[1];
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(QString::fromStdString(queue));
    printer->setCopyCount(std::atoi(argv[2]));
    printer->setCollateCopies(std::string(argv[3]) == "collated");
    printer->setColorMode(std::string(argv[4]) == "grey" ? QPrinter::GrayScale : QPrinter::Color);
    std::unique_ptr<vrel::QtPrintDevice> device = vrel::QtPrintDevice::forDialogPrinter(std::move(printer));
    const std::string title = argv[5];
    if (device->startDocument(title) <= 0 || device->startPage() <= 0 || device->endPage() <= 0 ||
        device->endDocument() <= 0) {
        std::fprintf(stderr, "the job was not accepted\n");
        return 1;
    }
    return reportJob(queue, title, {"copies", "multiple-document-handling", "print-color-mode"});
}

class StderrHost : public app::Host {
public:
    void warn(const vrel::Message& message) override { say(message); }
    void fail(const vrel::Message& message) override { say(message); }
    bool confirm(const vrel::Message&) override { return true; }
    void entryFailed(const std::string& path, const vrel::Message&) override {
        std::fprintf(stderr, "%s failed\n", path.c_str());
    }

private:
    static void say(const vrel::Message& message) {
        std::fprintf(stderr, "message %d\n", static_cast<int>(message.id));
    }
};

// Clicks a dialog's OK once it is the modal window.
void pressOk(QWidget* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

bool choosePaperAndOrientation(const QString& paper, const QString& orientation) {
    QWidget* properties = QApplication::activeModalWidget();
    auto* sizes = properties ? properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo")) : nullptr;
    auto* turn = properties ? properties->findChild<QRadioButton*>(orientation) : nullptr;
    if (!sizes || !turn || sizes->findText(paper) < 0) return false;
    sizes->setCurrentIndex(sizes->findText(paper));
    turn->click();
    pressOk(properties);
    return true;
}

int printThroughTheDialog(int argc, char** argv) {
    const std::string queue = argv[2];
    const QString paper = QString::fromLocal8Bit(argv[3]);
    const QString orientation = QString::fromLocal8Bit(argv[4]);
    bool driven = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* printers = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("printers")) : nullptr;
        auto* properties = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("properties")) : nullptr;
        if (!printers || !properties || printers->findText(QString::fromStdString(queue)) < 0) {
            if (dialog) dialog->close();
            return;
        }
        printers->setCurrentIndex(printers->findText(QString::fromStdString(queue)));
        // The Properties dialog is modal too: it is answered from inside its own loop.
        QTimer::singleShot(0, [&, dialog] {
            driven = choosePaperAndOrientation(paper, orientation);
            if (driven) QTimer::singleShot(0, [dialog] { pressOk(dialog); });
        });
        properties->click();
        if (!driven) dialog->close();
    });
    vrel::PrintSettings settings;
    settings.layoutIndex = 1;  // 2x1
    settings.printFileNames = 0;
    // A picture keeps its way round, so that its cell's shape shows in the print.
    settings.rotateImages = 0;
    StderrHost host;
    app::FileList list(settings, host);
    for (int index = 5; index < argc; ++index) list.AddFile(argv[index]);
    std::unique_ptr<vrel::PrintDevice> device = gui::chooseInPrintDialog(nullptr, list, host);
    if (!driven || !device) {
        std::fprintf(stderr, "the dialog could not be answered as asked\n");
        return 1;
    }
    const std::string title = "Velloquin - " + list.at(0).name;
    const app::PrintOutcome outcome = app::PrintList(list, settings, host, std::move(device));
    if (outcome.stopped || outcome.printed == 0) {
        std::fprintf(stderr, "the job was not accepted\n");
        return 1;
    }
    return reportJob(queue, title, {"media", "orientation-requested"});
}

}  // namespace

int main(int argc, char** argv) {
    // The attributes of the last job named TITLE, printed by another program.
    if (argc == 4 && std::string(argv[1]) == "--attributes")
        return reportJob(argv[2], argv[3], {"copies", "multiple-document-handling", "print-color-mode"});
    const bool dialog = argc >= 6 && std::string(argv[1]) == "--dialog";
    if (!dialog && argc != 6) {
        std::fprintf(stderr,
                     "usage: print_to_cups QUEUE COPIES collated|uncollated colour|grey TITLE\n"
                     "       print_to_cups --dialog QUEUE PAPER portrait|landscape IMAGE...\n");
        return 2;
    }
    QApplication application(argc, argv);
    return dialog ? printThroughTheDialog(argc, argv) : printBlankPage(argv);
}
