// The graphics screen's raster in terminal symbols: libchafa picks, for each
// 8x16 cell, the braille, sextant or half-block character and the two
// colours that come closest; the colours are then taken back to the
// palette colours that the cell really holds.
#pragma once

#include <array>

#include "console/console.h"
#include "console/terminal/terminal_frame.h"

namespace korvanis::terminal {

class SymbolRenderer {
 public:
  SymbolRenderer();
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

}  // namespace korvanis::terminal
