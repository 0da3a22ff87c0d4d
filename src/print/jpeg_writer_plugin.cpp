/*
 * Connects Qt's image writing to writeJpeg. The plug-in answers for the format and creates a
 * handler bound to the device; the handler gathers options one by one, and write passes them on
 * with the image.
 */
#include "print/jpeg_writer_plugin.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

#include "print/jpeg_writer.h"

namespace vrel {
namespace {

class JpegWriteHandler : public QImageIOHandler {
public:
    bool canRead() const override { return false; }
    bool read(QImage*) override { return false; }
    bool write(const QImage& image) override { return device() && writeJpeg(image, *device(), options_); }

    // QImageWriter sets only the options accepted here, so this list must match the cases of
    // option() and setOption().
    bool supportsOption(ImageOption option) const override {
        return option == Quality || option == OptimizedWrite || option == ProgressiveScanWrite || option == Description;
    }

    QVariant option(ImageOption option) const override {
        switch (option) {
        case Quality: return options_.quality;
        case OptimizedWrite: return options_.optimize;
        case ProgressiveScanWrite: return options_.progressive;
        case Description: return options_.description;
        default: return {};
        }
    }

    void setOption(ImageOption option, const QVariant& value) override {
        switch (option) {
        // A negative quality is stored as given: writeJpeg turns -1 into 75, and 150 into 100.
        case Quality: options_.quality = value.toInt(); break;
        case OptimizedWrite: options_.optimize = value.toBool(); break;
        case ProgressiveScanWrite: options_.progressive = value.toBool(); break;
        case Description: options_.description = value.toString(); break;
        default: break;
        }
    }

private:
    JpegWriteOptions options_;
};

}  // namespace

QImageIOPlugin::Capabilities JpegWriterPlugin::capabilities(QIODevice* device, const QByteArray& format) const {
    // Without a device the question is about the format alone, and "jpeg" still gets CanWrite.
    if (format != "jpeg" || (device && !device->isWritable())) return {};
    return CanWrite;
}

QImageIOHandler* JpegWriterPlugin::create(QIODevice* device, const QByteArray& format) const {
    // The caller owns the handler; the handler only borrows the device.
    auto* handler = new JpegWriteHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}

}  // namespace vrel
