#pragma once

#include "loaders/decode_switches.h"
#include "settings/print_settings.h"

namespace app {

// The settings' decoder flags, read at the moment of the call.
inline vrel::DecodeSwitches decodeSwitches(const vrel::PrintSettings& settings) {
    return {settings.decodeBmp != 0, settings.decodePng != 0, settings.decodeJpeg != 0, settings.decodeGif != 0};
}

}  // namespace app
