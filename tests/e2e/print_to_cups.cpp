// Prints one page on a CUPS queue as the window's print dialog hands it
// over (the dialog's copies, collation and colour on its printer), then
// writes the attributes the server holds for the job, one "name=value" a
// line, for the end-to-end test to compare.
// Usage: print_to_cups QUEUE COPIES collated|uncollated colour|grey TITLE
//        print_to_cups --attributes QUEUE TITLE  (only writes the attributes of
//        the last job named TITLE, printed by another program)
#include <QApplication>
#include <QPrinter>

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "print/qt_print_device.h"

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

void writeAttributes(int job) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    static const char* const wanted[] = {"copies", "multiple-document-handling", "print-color-mode"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
        if (!ippGetName(attribute) || ippGetGroupTag(attribute) != IPP_TAG_JOB) continue;
        char value[256];
        ippAttributeString(attribute, value, sizeof value);
        std::printf("%s=%s\n", ippGetName(attribute), value);
    }
    ippDelete(response);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--attributes") {
        const int job = printedJob(argv[2], argv[3]);
        if (job == 0) {
            std::fprintf(stderr, "no job named %s\n", argv[3]);
            return 1;
        }
        writeAttributes(job);
        return 0;
    }
    if (argc != 6) {
        std::fprintf(stderr, "usage: print_to_cups QUEUE COPIES collated|uncollated colour|grey TITLE\n");
        return 2;
    }
    QApplication application(argc, argv);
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
    const int job = printedJob(queue, title);
    if (job == 0) {
        std::fprintf(stderr, "no job named %s\n", title.c_str());
        return 1;
    }
    writeAttributes(job);
    return 0;
}
