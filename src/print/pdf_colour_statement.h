#pragma once

namespace vrel {

// States the colours of a finished PDF made by Qt's PDF writer: whatever it
// painted in DeviceRGB (pictures, text, lines) is marked as sRGB through one
// embedded sRGB profile, which is also the document's output intent, so that
// a viewer or a printer's RIP whose own RGB is not sRGB shows the page as
// meant. Grey stays DeviceGray. The names are changed where they stand, at
// the same length, and the profile and the catalogue that points at it are
// appended as an incremental update: no picture is copied. Returns 0, the
// system's reason for a failed read or write, or EINVAL for a document not
// shaped as expected.
int statePdfColours(int descriptor);

}  // namespace vrel
