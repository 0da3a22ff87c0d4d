#pragma once

#include <QImageIOPlugin>

namespace vrel {

// Qt's image-format plug-in for JPEG writing through writeJpeg. Found
// before Qt's own (see preferOwnJpegWriter), it is what Qt's PDF engine
// compresses photos with. It claims "jpeg" only: Qt drops a plug-in whose
// every name another claimed first, and Qt's own must stay for reading.
class JpegWriterPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jpeg_writer_plugin.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace vrel
