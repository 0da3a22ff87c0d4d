#pragma once

namespace vrel {

// The sheet of a PDF file; a printer prints on its own paper. B5 is JIS B5
// (182 × 257 mm), the B5 of Japanese offices.
enum class Paper { A4, A3, A5, B5, Letter, Legal };

}  // namespace vrel
