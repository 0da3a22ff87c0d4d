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

// The text by which a picture tells the writer how finely its source stored
// colour, "ACROSSxDOWN" pixels per colour sample ("1x1" for 4:4:4): the
// JPEG keeps that detail rather than the usual 2 x 2. It is not written.
inline constexpr char chromaSamplingKey[] = "Velloquin-Chroma-Sampling";

// Writes `image` as JPEG, byte for byte what Qt's own JPEG writer writes,
// but hands Qt's 32-bit pixels to the library as they lie: Qt's writer
// first copies every pixel into a row of red, green and blue, which is a
// good part of a sheet's PDF time. False when the image cannot be written
// or the device refuses the bytes.
bool writeJpeg(const QImage& image, QIODevice& device, const JpegWriteOptions& options);

}  // namespace vrel
