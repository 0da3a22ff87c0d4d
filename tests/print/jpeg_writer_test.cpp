/*
 * Holds writeJpeg to the behaviour of Qt's own JPEG plug-in by comparing their output byte for
 * byte. Images are synthesised by photo and palette, optionally given density, texts or a colour
 * space, and then passed with the same options to writtenByQt and writtenByUs. Both return an
 * empty array on failure, which is how the tests tell a refusal from a file. The remaining tests
 * cover devices that stop accepting data, the chroma sampling found in the frame header, and which
 * handler Qt picks for "jpeg".
 */
#include "print/jpeg_writer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <memory>
#include <string>

#include "support/qt_application.h"

namespace vrel {
namespace {

// GoogleTest takes ownership of the environment, so nothing deletes it here. The namespace-scope
// initialiser registers it before main runs the tests.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtApplicationEnvironment("jpeg_writer_test"));

// Qt's own JPEG writer, loaded from Qt's plug-in folder whatever Qt finds first.
QByteArray writtenByQt(const QImage& image, const JpegWriteOptions& options) {
    // Going out of scope does not unload the plug-in; QPluginLoader does that only on an explicit
    // unload().
    QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/libqjpeg.so"));
    // The cast gives null both when loading failed and when the library is no image plug-in; the
    // caller's ASSERT turns the empty result into a failure.
    auto* plugin = qobject_cast<QImageIOPlugin*>(loader.instance());
    if (!plugin) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Declared after the buffer it writes to, so it is destroyed before it.
    std::unique_ptr<QImageIOHandler> handler(plugin->create(&buffer, "jpeg"));
    handler->setOption(QImageIOHandler::Quality, options.quality);
    handler->setOption(QImageIOHandler::OptimizedWrite, options.optimize);
    handler->setOption(QImageIOHandler::ProgressiveScanWrite, options.progressive);
    handler->setOption(QImageIOHandler::Description, options.description);
    if (!handler->write(image)) return {};
    return bytes;
}

QByteArray writtenByUs(const QImage& image, const JpegWriteOptions& options) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Bytes already in the buffer are dropped when the write fails, so an empty result means
    // failure even if it broke off midway.
    if (!writeJpeg(image, buffer, options)) return {};
    return bytes;
}

// Colours that change in every direction, and some noise, so that every
// part of the compression has work to do.
QImage photo(int width, int height, QImage::Format format) {
    // Drawn in 32 bits with alpha first, so that every format under test is converted from the
    // same pixels.
    QImage image(width, height, QImage::Format_ARGB32);
    // The constant seed gives the same picture on each run; unsigned arithmetic makes the overflow
    // below well defined.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The top five bits become the wobble, 0 to 31.
            noise = noise * 1103515245u + 12345u;
            const int wobble = int(noise >> 27);
            // The masks wrap sums above 255: at x = 36 of width 37 red is 248, and a wobble of 31
            // makes 279, stored as 23.
            image.setPixel(x, y,
                           qRgba((x * 255 / width + wobble) & 255, (y * 255 / height) & 255,
                                 ((x + y) * 7 + wobble) & 255, (x * 31 + y) & 255));
        }
    return image.convertToFormat(format);
}

// Both palettes hold 16 entries. The grey one has equal channels from 0 to 255 (15 * 17); the
// colour one ends at 240, 120, 225.
QImage palette(bool grey) {
    QImage image(29, 17, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i) colours.append(grey ? qRgb(i * 17, i * 17, i * 17) : qRgb(i * 16, 255 - i * 9, i * i));
    // The table has to be in place before setPixel, which takes an index here and rejects one
    // outside the table.
    image.setColorTable(colours);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, uint((x + 3 * y) % 16));
    return image;
}

// Taken by value, so the caller's image keeps its density. 11811 dots per metre is 300 dpi, and
// 4000 is 40 per centimetre.
QImage withDensity(QImage image, int dotsPerMeterX, int dotsPerMeterY) {
    image.setDotsPerMeterX(dotsPerMeterX);
    image.setDotsPerMeterY(dotsPerMeterY);
    return image;
}

QImage withText(QImage image) {
    image.setText(QStringLiteral("Author"), QStringLiteral("sheet"));
    image.setText(QStringLiteral("Comment"), QStringLiteral("two  words"));
    return image;
}

QImage withColourSpace(QImage image) {
    // This only attaches the profile; the pixel values are not converted.
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    return image;
}

TEST(JpegWriter, WritesWhatQtsWriterWrites) {
    const JpegWriteOptions pdf{94, false, false, {}};
    // The defaults are used as they are. Both writers get the same object, so whatever quality it
    // holds is compared like with like.
    const JpegWriteOptions plain{};
    const JpegWriteOptions optimized{80, true, false, {}};
    const JpegWriteOptions progressive{90, false, true, {}};
    const JpegWriteOptions described{94, false, false, QStringLiteral("Title: a sheet\n\nnote: kept")};
    struct Case {
        const char* name;
        QImage image;
        JpegWriteOptions options;
    } cases[] = {
        {"32-bit photo as the PDF engine writes it", photo(37, 23, QImage::Format_RGB32), pdf},
        {"32-bit photo, 75", photo(64, 48, QImage::Format_RGB32), plain},
        {"32-bit photo, optimised", photo(40, 33, QImage::Format_RGB32), optimized},
        {"32-bit photo, progressive", photo(40, 33, QImage::Format_RGB32), progressive},
        {"32-bit photo, described", photo(16, 16, QImage::Format_RGB32), described},
        {"one pixel", photo(1, 1, QImage::Format_RGB32), pdf},
        {"with alpha", photo(37, 23, QImage::Format_ARGB32), pdf},
        {"premultiplied alpha", photo(37, 23, QImage::Format_ARGB32_Premultiplied), pdf},
        {"24-bit", photo(37, 23, QImage::Format_RGB888), pdf},
        {"16-bit colour", photo(37, 23, QImage::Format_RGB16), pdf},
        {"grey levels", photo(37, 23, QImage::Format_Grayscale8), pdf},
        {"grey palette", palette(true), pdf},
        {"colour palette", palette(false), pdf},
        {"two colours", photo(37, 23, QImage::Format_Mono), pdf},
        {"300 dpi", withDensity(photo(20, 20, QImage::Format_RGB32), 11811, 11811), pdf},
        {"per centimetre", withDensity(photo(20, 20, QImage::Format_RGB32), 4000, 2000), pdf},
        {"with texts", withText(photo(20, 20, QImage::Format_RGB32)), pdf},
        {"with a colour profile", withColourSpace(photo(20, 20, QImage::Format_RGB32)), pdf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = writtenByQt(c.image, c.options);
        // Without this, two empty arrays would compare equal and the case would pass with nothing
        // written.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(writtenByUs(c.image, c.options), expected);
    }
}

// Accepts the first `room` bytes, then refuses.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    // Required because readData is pure virtual; QIODevice does not call it on a write-only
    // device.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override {
        // A block larger than the room left is refused whole, and the room stays as it was.
        if (length > room_) return -1;
        room_ -= length;
        return length;
    }

private:
    qint64 room_;
};

TEST(JpegWriter, FailsOnWhatItCannotWriteAndOnADeviceThatRefuses) {
    const QImage large = photo(1600, 1200, QImage::Format_RGB32);
    EXPECT_TRUE(writtenByUs(QImage(), {}).isEmpty());
    EXPECT_TRUE(writtenByUs(QImage(8, 8, QImage::Format_Alpha8), {}).isEmpty());
    const qint64 whole = writtenByUs(large, {}).size();
    // Makes sure that a room of 65536 bytes ends inside the file and not after it.
    ASSERT_GT(whole, 65536);
    // No room fails at the first block, 65536 in mid-file, and one byte short only at the last
    // block, since everything before it still fits.
    for (qint64 room : {qint64{0}, qint64{65536}, whole - 1}) {
        SCOPED_TRACE(room);
        FillingDevice device(room);
        EXPECT_FALSE(writeJpeg(large, device, {}));
    }
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writeJpeg(large, readOnly, {}));
}

// The first frame header's sampling of the first component, as "AxD".
std::string lumaSampling(const QByteArray& jpeg) {
    // Starts behind the two-byte start-of-image marker and hops from segment to segment. The bound
    // keeps every index used below, up to at + 11, inside the array. The frame header precedes the
    // first scan, so the walk ends before compressed data.
    for (qsizetype at = 2; at + 12 < jpeg.size();) {
        if (uint8_t(jpeg[at]) != 0xFF) return "no marker";
        const uint8_t marker = uint8_t(jpeg[at + 1]);
        // 0xC0 opens a baseline frame and 0xC2 a progressive one, the two kinds the test asks for.
        if (marker == 0xC0 || marker == 0xC2) {
            // Marker, length, precision, height, width, component count and component id take
            // eleven bytes. The next holds the horizontal factor in its high half and the vertical
            // in its low half: 0x21 reads "2x1".
            const uint8_t factors = uint8_t(jpeg[at + 11]);
            return std::to_string(factors >> 4) + "x" + std::to_string(factors & 15);
        }
        // The big-endian length counts its own two bytes but not the marker's: a length of 16
        // moves on by 18.
        at += 2 + (uint8_t(jpeg[at + 2]) << 8 | uint8_t(jpeg[at + 3]));
    }
    return "no frame";
}

// A picture whose source kept every colour sample keeps them: the luma
// sampling says how many pixels share one colour sample. The request itself
// is never written into the file.
TEST(JpegWriter, KeepsTheColourDetailItIsAskedFor) {
    struct Case {
        const char* asked;
        const char* written;
    };
    // A null request sets no text. The last two requests are not usable samplings and must give
    // the same 2x2 as no request.
    for (const Case& c : {Case{nullptr, "2x2"}, Case{"1x1", "1x1"}, Case{"2x1", "2x1"}, Case{"1x2", "1x2"},
                          Case{"3x1", "2x2"}, Case{"1x", "2x2"}}) {
        SCOPED_TRACE(c.asked ? c.asked : "nothing asked");
        QImage image = photo(40, 24, QImage::Format_RGB32);
        if (c.asked) image.setText(QLatin1String(chromaSamplingKey), QLatin1String(c.asked));
        for (bool progressive : {false, true}) {
            const QByteArray bytes = writtenByUs(image, {94, false, progressive, {}});
            EXPECT_EQ(lumaSampling(bytes), c.written);
            EXPECT_FALSE(bytes.contains(chromaSamplingKey));
        }
    }
}

// Qt's image writer, and so its PDF engine, finds this writer first; Qt's
// own plug-in still reads.
TEST(JpegWriter, IsTheWriterQtFindsFirst) {
    const QImage image = photo(48, 32, QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Qt's handler also reads, and says it can scale while reading.
    EXPECT_FALSE(writer.supportsOption(QImageIOHandler::ScaledSize));
    writer.setQuality(94);
    ASSERT_TRUE(writer.write(image));
    // Equal bytes cannot tell which handler wrote them; the ScaledSize check above does that.
    EXPECT_EQ(bytes, writtenByQt(image, {94, false, false, {}}));

    // Closing and reopening puts the position back at the start, and read-only mode keeps the
    // bytes just written.
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // A failed read gives a null image, whose size is 0 x 0, so this also catches a reader that
    // cannot decode the file.
    EXPECT_EQ(reader.read().size(), image.size());
}

}  // namespace
}  // namespace vrel
