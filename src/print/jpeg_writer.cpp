#include "print/jpeg_writer.h"

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QMap>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace vrel {
namespace {

// The device is handed the compressed bytes in pieces of this size.
constexpr size_t outputPieceSize = 65536;

// Qt's 32-bit pixels are one native-endian word each, alpha on top.
constexpr J_COLOR_SPACE pixel32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

struct ErrorManager {
    jpeg_error_mgr library;  // first, so that the library's pointer is ours too
    std::jmp_buf recovery;
};

struct DeviceDestination {
    jpeg_destination_mgr library;  // first, as above
    QIODevice* device;
    JOCTET* buffer;
};

[[noreturn]] void exitToRecovery(j_common_ptr common) {
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->recovery, 1);
}

// Warnings would reach stderr, where the user is not meant to see them.
void dropMessage(j_common_ptr) {}

void startDestination(j_compress_ptr) {}

// No exception leaves into the library: a device that throws has refused the bytes.
bool handOver(DeviceDestination& destination, size_t count) {
    try {
        return destination.device->write(reinterpret_cast<const char*>(destination.buffer), qint64(count)) ==
               qint64(count);
    } catch (...) {
        return false;
    }
}

boolean emptyOutputBuffer(j_compress_ptr compress) {
    auto* destination = reinterpret_cast<DeviceDestination*>(compress->dest);
    if (!handOver(*destination, outputPieceSize)) exitToRecovery(reinterpret_cast<j_common_ptr>(compress));
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = outputPieceSize;
    return TRUE;
}

void finishDestination(j_compress_ptr compress) {
    auto* destination = reinterpret_cast<DeviceDestination*>(compress->dest);
    if (!handOver(*destination, outputPieceSize - destination->library.free_in_buffer))
        exitToRecovery(reinterpret_cast<j_common_ptr>(compress));
}

// The rows as the library reads them: Qt's own layout where the library
// reads it, otherwise converted once as Qt's writer converts each row.
struct Source {
    QImage image;
    J_COLOR_SPACE space;
    int components;
};

bool isGrayPalette(const QList<QRgb>& colours) {
    for (QRgb colour : colours)
        if (!qIsGray(colour)) return false;
    return true;
}

// A palette picture as its colours: grey levels when every colour is grey.
Source expandPalette(const QImage& image) {
    const QImage indexed =
        image.format() == QImage::Format_Indexed8 ? image : image.convertToFormat(QImage::Format_Indexed8);
    const QList<QRgb> colours = indexed.colorTable();
    const bool gray = isGrayPalette(colours);
    QImage expanded(indexed.size(), gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (expanded.isNull()) return {};
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* index = indexed.constScanLine(y);
        if (gray) {
            uchar* out = expanded.scanLine(y);
            for (int x = 0; x < indexed.width(); ++x) out[x] = uchar(qRed(colours.value(index[x])));
        } else {
            auto* out = reinterpret_cast<QRgb*>(expanded.scanLine(y));
            for (int x = 0; x < indexed.width(); ++x) out[x] = colours.value(index[x]);
        }
    }
    if (gray) return {expanded, JCS_GRAYSCALE, 1};
    return {expanded, pixel32, 4};
}

Source sourceFor(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Alpha8: return {};
    case QImage::Format_Grayscale8: return {image, JCS_GRAYSCALE, 1};
    case QImage::Format_Grayscale16: return {image.convertToFormat(QImage::Format_Grayscale8), JCS_GRAYSCALE, 1};
    case QImage::Format_RGB888: return {image, JCS_RGB, 3};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return {image, pixel32, 4};
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: return expandPalette(image);
    default: return {image.convertToFormat(QImage::Format_RGB32), pixel32, 4};
    }
}

// The image's texts and the description's "key: value" pairs, each a comment.
QList<QByteArray> commentsFor(const QImage& image, const QString& description) {
    QMap<QString, QString> texts;
    for (QStringView pair : QStringView{description}.tokenize(u"\n\n")) {
        const qsizetype colon = pair.indexOf(u':');
        if (colon >= 0 && pair.indexOf(u' ') < colon) {
            if (!pair.trimmed().isEmpty()) texts.insert(QStringLiteral("Description"), pair.toString().simplified());
        } else {
            const QStringView key = pair.left(colon);
            if (!key.trimmed().isEmpty()) texts.insert(key.toString(), pair.mid(colon + 2).toString().simplified());
        }
    }
    for (const QString& key : image.textKeys())
        if (!key.isEmpty() && key != QLatin1String(chromaSamplingKey) && !texts.contains(key))
            texts.insert(key, image.text(key));
    QList<QByteArray> comments;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        QByteArray comment = text.key().toUtf8();
        if (!comment.isEmpty()) comment += ": ";
        comment += text.value().toUtf8();
        // A marker's length field counts itself too.
        if (comment.size() > 65530) comment.truncate(65530);
        comments.append(comment);
    }
    return comments;
}

// Pixels across and down per colour sample that the picture asks for: 1 or 2
// each way, 2 x 2 (the library's default) unless it says otherwise.
std::pair<int, int> chromaSamplingOf(const QImage& image) {
    const QString text = image.text(QLatin1String(chromaSamplingKey));
    if (text.size() != 3 || text[1] != u'x') return {2, 2};
    const int across = text[0].digitValue();
    const int down = text[2].digitValue();
    if (across < 1 || across > 2 || down < 1 || down > 2) return {2, 2};
    return {across, down};
}

// The density in whichever unit states it more exactly.
void setDensity(jpeg_compress_struct& compress, const QImage& image) {
    const double perInchX = image.dotsPerMeterX() * 2.54 / 100.0;
    const double perInchY = image.dotsPerMeterY() * 2.54 / 100.0;
    const double inchError = qAbs(perInchX - qRound(perInchX)) + qAbs(perInchY - qRound(perInchY));
    const double centimetreError = (qAbs(image.dotsPerMeterX() / 100.0 - qRound(image.dotsPerMeterX() / 100.0)) +
                                    qAbs(image.dotsPerMeterY() / 100.0 - qRound(image.dotsPerMeterY() / 100.0))) *
                                   2.54;
    if (inchError < centimetreError) {
        compress.density_unit = 1;
        compress.X_density = UINT16(qRound(perInchX));
        compress.Y_density = UINT16(qRound(perInchY));
    } else {
        compress.density_unit = 2;
        compress.X_density = UINT16((image.dotsPerMeterX() + 50) / 100);
        compress.Y_density = UINT16((image.dotsPerMeterY() + 50) / 100);
    }
}

// One compression. Library errors, a refusing device among them, leave by
// longjmp to the recovery point of run().
class Compressor {
public:
    explicit Compressor(QIODevice& device) : buffer_(outputPieceSize) {
        compress_.err = jpeg_std_error(&errors_.library);
        errors_.library.error_exit = &exitToRecovery;
        errors_.library.output_message = &dropMessage;
        destination_.library.init_destination = &startDestination;
        destination_.library.empty_output_buffer = &emptyOutputBuffer;
        destination_.library.term_destination = &finishDestination;
        destination_.library.next_output_byte = buffer_.data();
        destination_.library.free_in_buffer = outputPieceSize;
        destination_.device = &device;
        destination_.buffer = buffer_.data();
    }
    // Safe however far creation came: the struct starts zeroed.
    ~Compressor() { jpeg_destroy_compress(&compress_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct& compress() { return compress_; }
    jpeg_destination_mgr* destination() { return &destination_.library; }

    // The step holds no object with a destructor: a longjmp may leave it anywhere.
    template <class Step>
    bool run(Step&& step) {
        if (setjmp(errors_.recovery)) return false;
        step();
        return true;
    }

private:
    jpeg_compress_struct compress_{};
    ErrorManager errors_{};
    DeviceDestination destination_{};
    std::vector<JOCTET> buffer_;
};

}  // namespace

bool writeJpeg(const QImage& image, QIODevice& device, const JpegWriteOptions& options) {
    const Source source = sourceFor(image);
    if (source.image.isNull()) return false;
    const QList<QByteArray> comments = commentsFor(image, options.description);
    const QByteArray profile = source.components > 1 ? image.colorSpace().iccProfile() : QByteArray();
    std::vector<JSAMPROW> rows(size_t(source.image.height()));
    for (int y = 0; y < source.image.height(); ++y)
        rows[size_t(y)] = const_cast<JSAMPROW>(source.image.constScanLine(y));
    const int quality = options.quality < 0 ? 75 : std::min(options.quality, 100);
    const auto [chromaAcross, chromaDown] = chromaSamplingOf(image);

    Compressor compressor(device);
    jpeg_compress_struct& compress = compressor.compress();
    return compressor.run([&] {
        jpeg_create_compress(&compress);
        compress.dest = compressor.destination();
        compress.image_width = JDIMENSION(source.image.width());
        compress.image_height = JDIMENSION(source.image.height());
        compress.input_components = source.components;
        compress.in_color_space = source.space;
        jpeg_set_defaults(&compress);
        setDensity(compress, image);
        if (options.optimize) compress.optimize_coding = TRUE;
        if (options.progressive) jpeg_simple_progression(&compress);
        jpeg_set_quality(&compress, quality, TRUE);
        if (compress.jpeg_color_space == JCS_YCbCr) {
            compress.comp_info[0].h_samp_factor = chromaAcross;
            compress.comp_info[0].v_samp_factor = chromaDown;
        }
        jpeg_start_compress(&compress, TRUE);
        for (const QByteArray& comment : comments)
            jpeg_write_marker(&compress, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.constData()),
                              unsigned(comment.size()));
        if (!profile.isEmpty())
            jpeg_write_icc_profile(&compress, reinterpret_cast<const JOCTET*>(profile.constData()),
                                   unsigned(profile.size()));
        while (compress.next_scanline < compress.image_height)
            jpeg_write_scanlines(&compress, rows.data() + compress.next_scanline,
                                 compress.image_height - compress.next_scanline);
        jpeg_finish_compress(&compress);
    });
}

}  // namespace vrel
