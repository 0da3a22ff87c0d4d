#pragma once

namespace vrel {

// Repeats the pages of a finished PDF made by Qt's PDF writer, `copies` times
// in all, each run of pages whole (collated) or each page repeated in place.
// The copies are appended as an incremental update whose page objects share
// the originals' contents and resources, so a copy costs a few hundred bytes
// however many pictures its sheet holds. Returns 0, the system's reason for
// a failed read or write, or EINVAL for a document not shaped as expected.
int appendPdfCopies(int descriptor, int copies, bool collated);

}  // namespace vrel
