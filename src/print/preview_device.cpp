/*
 * Lets a document be painted on a preview's QPrinter, with sheet size and resolution taken from
 * that printer; a painter that cannot start gives SpoolerGeneralFailure.
 */
#include "print/preview_device.h"

#include <QPrinter>

namespace vrel {

PreviewDevice::~PreviewDevice() { discardDocument(); }

DeviceCaps PreviewDevice::capabilities() {
    return DeviceCaps{printer_.width(), printer_.height(), printer_.logicalDpiX(), printer_.logicalDpiY()};
}

int32_t PreviewDevice::begin(const QString&) { return painter_.begin(&printer_) ? 1 : SpoolerGeneralFailure; }

QPagedPaintDevice& PreviewDevice::pages() { return printer_; }

}  // namespace vrel
