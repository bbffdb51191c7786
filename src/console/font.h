// The 8x16 code-page-437 glyphs of the PC display, one byte a scan line,
// bit 7 the leftmost dot. Generated at build time from Debian's console font.
#pragma once

#include <array>
#include <cstdint>

namespace korvanis {

using Glyph = std::array<std::uint8_t, 16>;

extern const std::array<Glyph, 256> cp437Font;

inline const Glyph& glyphFor(std::uint8_t code) {
  return cp437Font[code];
}

}  // namespace korvanis
