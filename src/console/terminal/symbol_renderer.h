// The graphics screen's raster in terminal symbols. The raster is first
// reduced to the 8x8 pixels a cell has in libchafa by the line-keeping
// reduction of the pictures (a drawn colour wins over the background in
// each pixel), so no thin line is averaged away; libchafa then picks, for
// each cell, the symbol and the two colours that come closest, among the
// symbols the terminal's font can show; the colours are taken back to the
// palette colours the cell holds. A cell that holds a drawn colour always
// shows it: where chafa's choice would show only the background, the cell
// gets the quadrant symbol of where its drawn pixels lie.
#pragma once

#include <array>

#include "console/console.h"
#include "console/terminal/terminal_frame.h"

namespace korvanis::terminal {

// The symbols a terminal can show. Block elements (U+2580 to U+259F: the
// solid, eighth and half blocks and the quadrants) are in the usual
// monospaced fonts (DejaVu Sans Mono, Debian's default, among them); braille
// and the sextants (U+1FB00) are not, and a terminal without them shows
// blanks or boxes. kitty draws the block and sextant symbols itself,
// whatever its font.
enum class SymbolSet {
  blocks,             // space, solid, eighth and half blocks, quadrants
  blocksAndSextants,  // those and the sextants
};

class SymbolRenderer {
 public:
  explicit SymbolRenderer(SymbolSet set = SymbolSet::blocks);
  ~SymbolRenderer();
  SymbolRenderer(const SymbolRenderer&) = delete;
  SymbolRenderer& operator=(const SymbolRenderer&) = delete;

  // The symbol screen of the raster; the last one again while the raster
  // has not changed.
  const SymbolScreen& render(const Console::Raster& raster);

 private:
  struct Chafa;
  Chafa* chafa_;
  std::optional<Console::Raster> rendered_;
  SymbolScreen screen_{};
};

// The palette colour nearest to an RGB colour packed as 0xRRGGBB, among
// those the cell holds (counts: pixels of each colour in the cell).
std::uint8_t nearestPresentColour(std::uint32_t rgb, const std::array<int, 16>& counts);

// Chafa's choice for a cell (its symbol and colours) in palette colours the
// cell holds; a thin line that chafa blended away keeps its own colour.
SymbolCell paletteColours(char32_t character, std::uint32_t foreground, std::uint32_t background,
                          const std::array<int, 16>& counts);

// The quadrant symbol (U+2596 to U+259F, the half blocks, the full block,
// or a space) with a quadrant set where `quadrants` has its bit: 1 the upper
// left, 2 the upper right, 4 the lower left, 8 the lower right.
char32_t quadrantSymbol(unsigned quadrants);

}  // namespace korvanis::terminal
