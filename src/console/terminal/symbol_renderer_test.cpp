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

// A white wire along the edge of the black panel, and a frame's corner
// beside the screen's black border: each cell can show two colours, and the
// wire's is the one it keeps, in either symbol set.
TEST(SymbolRendererTest, WireBetweenFieldAndPanelKeepsItsColour) {
  Console::Raster raster{};
  raster.fill(1);
  const auto set = [&raster](int x, int y, std::uint8_t colour) {
    raster[static_cast<std::size_t>(y * Console::rasterWidth + x)] = colour;
  };
  for (int y = 100; y < 300; ++y) {
    for (int x = 476; x < 600; ++x) set(x, y, 0);
    set(475, y, 15);  // the wire, in the field's last column of cell 59
    set(0, y, 0);     // the border
    set(1, y, 15);    // the frame
  }
  for (const auto symbols : {SymbolSet::blocks, SymbolSet::blocksAndSextants}) {
    SymbolRenderer renderer(symbols);
    const SymbolScreen& screen = renderer.render(raster);
    for (int row = 7; row < 18; ++row) {
      for (const int column : {0, 59}) {
        const SymbolCell cell = screen[static_cast<std::size_t>(row * Console::columns + column)];
        EXPECT_TRUE(cell.character != U' ' && cell.foreground == 15)
            << "row " << row << " column " << column;
      }
    }
  }
}

TEST(SymbolRendererTest, QuadrantSymbols) {
  EXPECT_EQ(quadrantSymbol(0), U' ');
  EXPECT_EQ(quadrantSymbol(1 | 2), U'\u2580');      // upper half
  EXPECT_EQ(quadrantSymbol(4 | 8), U'\u2584');      // lower half
  EXPECT_EQ(quadrantSymbol(1 | 4), U'\u258C');      // left half
  EXPECT_EQ(quadrantSymbol(2 | 8), U'\u2590');      // right half
  EXPECT_EQ(quadrantSymbol(1 | 8), U'\u259A');      // upper left and lower right
  EXPECT_EQ(quadrantSymbol(2 | 4 | 8), U'\u259F');  // all but the upper left
  EXPECT_EQ(quadrantSymbol(15), U'\u2588');
}

}  // namespace
}  // namespace korvanis::terminal
