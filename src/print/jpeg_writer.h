#pragma once

#include <QString>

class QImage;
class QIODevice;

namespace vrel {

// What Qt's image writer can ask of a JPEG handler.
struct JpegWriteOptions {
    int quality = 75;  // 0 to 100
    bool optimize = false;
    bool progressive = false;
    QString description;
};

// Writes `image` as JPEG, byte for byte what Qt's own JPEG writer writes,
// but hands Qt's 32-bit pixels to the library as they lie: Qt's writer
// first copies every pixel into a row of red, green and blue, which is a
// good part of a sheet's PDF time. False when the image cannot be written
// or the device refuses the bytes.
bool writeJpeg(const QImage& image, QIODevice& device, const JpegWriteOptions& options);

}  // namespace vrel
