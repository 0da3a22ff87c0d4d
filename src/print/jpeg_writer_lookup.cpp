/*
 * Adds the folders that hold the JPEG writer plug-in to Qt's library paths, at most once per
 * process however often it is called.
 */
#include "print/jpeg_writer_lookup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <exception>
#include <mutex>
#include <string>

#include "vrel/file.h"

namespace vrel {

void preferOwnJpegWriter() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string besideExecutable;
        try {
            besideExecutable = executableDir().fullPath();
        } catch (const std::exception&) {
            // Returning normally still uses up the once flag: a failed lookup leaves Qt's paths
            // unchanged and is not retried.
            return;
        }
        // The installed plug-in folder, then the build's; Qt searches the
        // last one added first.
        const std::string folders[] = {besideExecutable + "/" VELLOQUIN_PLUGINS_FROM_EXECUTABLE, besideExecutable};
        for (const std::string& folder : folders) {
            const QString path = QFile::decodeName(QByteArray::fromStdString(folder + "/qt"));
            // Qt looks in the imageformats subfolder of a library path, so the parent folder is
            // added.
            if (QFileInfo::exists(path + QStringLiteral("/imageformats/" VELLOQUIN_JPEG_WRITER_FILE)))
                QCoreApplication::addLibraryPath(path);
        }
    });
}

}  // namespace vrel
