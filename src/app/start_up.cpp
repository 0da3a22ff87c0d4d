#include "app/start_up.h"

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_list.h"
#include "app/host.h"
#include "app/print_job.h"
#include "print/print_device.h"
#include "settings/print_settings.h"
#include "vrel/error.h"
#include "vrel/output_file.h"

namespace app {

namespace {

constexpr const char* noFilesText = "印刷可能なファイルが指定されていません。";
constexpr const char* printerNotReadyText = "プリンタの準備が出来ていません。";

// Passes everything on and counts the failures reported while files are registered.
class CountingHost : public Host {
public:
    explicit CountingHost(Host& inner) : inner(inner) {}

    void warn(const std::string& message) override {
        ++failures;
        inner.warn(message);
    }
    void fail(const std::string& message) override { inner.fail(message); }
    bool confirm(const std::string& message) override { return inner.confirm(message); }
    void entryFailed(const std::string& path, const std::string& message) override {
        inner.entryFailed(path, message);
    }
    void fileRefused(const std::string& path, const std::string& message) override {
        ++failures;
        inner.fileRefused(path, message);
    }
    void setStatusText(const std::string& text) override { inner.setStatusText(text); }
    void repaint() override { inner.repaint(); }
    void setWaitCursor(bool on) override { inner.setWaitCursor(on); }

    size_t failures = 0;

private:
    Host& inner;
};

// The output is checked before anything is printed: a target that is not a
// writable file, or that is one of the files to print, stops the run with
// nothing touched.
bool outputTargetAccepted(const std::string& target, const FileList& list, Host& host) {
    std::vector<std::string> inputs;
    for (size_t index = 0; index < list.count(); ++index) inputs.push_back(list.at(index).path);
    try {
        vrel::checkOutputTarget(target, inputs);
        return true;
    } catch (const vrel::FileError& error) {
        host.fileRefused(target, vrel::FileError(static_cast<vrel::FileError::Code>(error.code)).message);
        return false;
    }
}

}  // namespace

void registerPaths(const CommandLine& commandLine, FileList& list, Host& host) {
    for (const std::string& path : commandLine.filePaths) {
        // A name typed on the command line that names nothing is a mistake
        // worth a line (a dropped file that vanished is not).
        struct stat status;
        if (::stat(path.c_str(), &status) != 0) {
            host.fileRefused(path, vrel::StreamError(vrel::StreamError::NotFound).message);
            continue;
        }
        try {
            list.AddPath(path);
        } catch (const vrel::Error& error) {
            // A folder that cannot be walked costs only its own files.
            host.warn(error.message);
        }
    }
}

ExitStatus runDirect(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     PrinterSource& printers) {
    CountingHost counting(host);
    FileList list(settings, counting);
    registerPaths(commandLine, list, counting);
    const size_t registrationFailures = counting.failures;
    if (commandLine.outputFile && !outputTargetAccepted(*commandLine.outputFile, list, host)) return ExitNotPrinted;
    if (list.count() == 0) {
        host.warn(noFilesText);
        return ExitNotPrinted;
    }
    std::unique_ptr<vrel::PrintDevice> device = printers.open();
    if (!device) {
        host.warn(printerNotReadyText);
        return ExitNotPrinted;
    }
    PrintOutcome outcome = PrintList(list, settings, host, std::move(device));
    if (outcome.stopped) return ExitNotPrinted;
    if (outcome.failed > 0 || registrationFailures > 0) return ExitSomeFailed;
    return ExitAllPrinted;
}

ExitStatus listFiles(const CommandLine& commandLine, const vrel::PrintSettings& settings, Host& host,
                     std::ostream& out) {
    CountingHost counting(host);
    FileList list(settings, counting);
    registerPaths(commandLine, list, counting);
    list.fillEmptyImageSizes();
    for (size_t index = 0; index < list.count(); ++index) {
        const FileEntry& entry = list.at(index);
        out << entry.name << '\t' << entry.kindText << '\t' << entry.sizeText << '\t' << entry.imageSize << '\t'
            << entry.path << '\n';
    }
    out.flush();
    return counting.failures > 0 ? ExitSomeFailed : ExitAllPrinted;
}

}  // namespace app
