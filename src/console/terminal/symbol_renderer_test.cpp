#include "console/terminal/symbol_renderer.h"

#include <gtest/gtest.h>

namespace korvanis::terminal {
namespace {

TEST(SymbolColours, BlendedThinLineKeepsItsOwnColour) {
  std::array<int, 16> counts{};
  counts[1] = 120;  // blue around
  counts[15] = 8;   // a one-pixel white line
  // Chafa's colours for such a cell: both nearer to blue than to white.
  const SymbolCell cell = paletteColours(U'\u2824', 0x7F7FD4, 0x0808AC, counts);
  EXPECT_EQ(cell, (SymbolCell{U'\u2824', 15, 1}));
  const SymbolCell half = paletteColours(U'\u258C', 0x0000AA, 0x3F3FBF, counts);
  EXPECT_EQ(half, (SymbolCell{U'\u258C', 1, 15}));
}

TEST(SymbolColours, ColoursAreOnlyThoseTheCellHolds) {
  std::array<int, 16> counts{};
  counts[0] = 100;
  counts[14] = 28;
  // Chafa's light grey is nearest to colour 7, which the cell does not hold.
  const SymbolCell cell = paletteColours(U'\u2580', 0xB0B0A0, 0x000000, counts);
  EXPECT_EQ(cell, (SymbolCell{U'\u2580', 14, 0}));
  std::array<int, 16> plain{};
  plain[1] = 128;
  EXPECT_EQ(paletteColours(U'\u2588', 0x0000AA, 0x0000AA, plain), (SymbolCell{U' ', 1, 1}));
}

TEST(SymbolRendererTest, BoxOutlineOnBlueShowsAsSymbolsInItsColours) {
  Console::Raster raster{};
  raster.fill(1);
  for (int x = 100; x <= 300; ++x) {
    raster[static_cast<std::size_t>(100 * Console::rasterWidth + x)] = 15;
    raster[static_cast<std::size_t>(200 * Console::rasterWidth + x)] = 15;
  }
  for (int y = 100; y <= 200; ++y) {
    raster[static_cast<std::size_t>(y * Console::rasterWidth + 100)] = 15;
    raster[static_cast<std::size_t>(y * Console::rasterWidth + 300)] = 15;
  }
  SymbolRenderer renderer;
  const SymbolScreen& screen = renderer.render(raster);
  auto cell = [&](int row, int column) {
    return screen[static_cast<std::size_t>(row * Console::columns + column)];
  };
  EXPECT_EQ(cell(0, 0), (SymbolCell{U' ', 1, 1}));
  EXPECT_EQ(cell(9, 5), (SymbolCell{U' ', 1, 1}));  // inside the box
  // Every cell the outline passes through shows it in white on blue.
  for (int column = 13; column <= 37; ++column) {
    const SymbolCell top = cell(100 / 16, column);
    EXPECT_NE(top.character, U' ') << "column " << column;
    EXPECT_EQ(top.foreground == 15 || top.background == 15, true) << "column " << column;
  }
  for (int row = 7; row <= 11; ++row)
    EXPECT_NE(cell(row, 100 / 8).character, U' ') << "row " << row;
  for (const SymbolCell& each : screen) {
    EXPECT_TRUE(each.foreground == 1 || each.foreground == 15);
    EXPECT_TRUE(each.background == 1 || each.background == 15);
  }
}

}  // namespace
}  // namespace korvanis::terminal
