#pragma once

namespace vrel {

// Which kinds the built-in decoders read; the plug-in modules read a kind
// whose switch is off, and every other kind.
struct DecodeSwitches {
    bool bmp = true;
    bool png = true;
    bool jpeg = true;
    bool gif = true;
};

}  // namespace vrel
