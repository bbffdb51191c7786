// The schematic of a whole pass in every reduced picture the presenters
// show: each line the program draws must still be there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/cell_renderer.h"
#include "console/terminal/symbol_renderer.h"
#include "console/viewport.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr std::uint8_t field = 1;  // the blue field
constexpr std::uint8_t panel = 0;  // the black panel and text boxes

IndexedImage exampleSchematic() {
  const testing::HeadlessResult result =
      testing::runHeadless("{ENTER}1000{ENTER}15{ENTER}5{ENTER}");
  EXPECT_EQ(result.console.mode(), ScreenMode::graphics) << result.dump;
  return renderScreenshot(result.console);
}

// The picture pixels drawn in a colour other than the field's and the
// panel's (the wires, the symbols, the labels) whose target pixel shows the
// field or the panel instead. The target pixel of a picture pixel is the one
// whose box holds it (reduced) or whose centre falls on it (enlarged).
int lostPixels(const IndexedImage& picture, const IndexedImage& shown) {
  int lost = 0;
  for (int y = 0; y < picture.height; ++y) {
    const int ty = (2 * y + 1) * shown.height / (2 * picture.height);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t colour = picture.at(x, y);
      if (colour == field || colour == panel) continue;
      const int tx = (2 * x + 1) * shown.width / (2 * picture.width);
      const std::uint8_t got = shown.at(tx, ty);
      lost += got == field || got == panel;
    }
  }
  return lost;
}

// The window at 500x400 and at its smallest, the web page on a phone 390
// pixels wide, and the pictures of terminals with small cells.
TEST(PictureLines, EveryDrawnLineSurvivesEachReducedSize) {
  const IndexedImage schematic = exampleSchematic();
  ASSERT_EQ(schematic.width, 640);
  int drawn = 0;
  for (const std::uint8_t pixel : schematic.pixels) drawn += pixel != field && pixel != panel;
  ASSERT_GT(drawn, 5000);
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {500, 375}, {480, 360}, {390, 292}, {320, 240}, {480, 300}, {560, 420}}) {
    const IndexedImage shown =
        PictureScaler(640, 480, cellSizeOf(schematic), width, height).scale(schematic);
    EXPECT_EQ(lostPixels(schematic, shown), 0) << width << "x" << height;
  }
  // Sampling the nearest pixel instead loses whole lines at these sizes.
  const auto columns = nearestSourcePixels(640, 500);
  const auto rows = nearestSourcePixels(480, 375);
  IndexedImage nearest{500, 375, std::vector<std::uint8_t>(500 * 375)};
  for (int y = 0; y < 375; ++y) {
    for (int x = 0; x < 500; ++x) {
      nearest.pixels[static_cast<std::size_t>(y * 500 + x)] =
          schematic.at(columns[static_cast<std::size_t>(x)], rows[static_cast<std::size_t>(y)]);
    }
  }
  EXPECT_GT(lostPixels(schematic, nearest), 500);
}

// The symbols picture: a cell of the raster that holds a pixel unlike its
// most frequent colour (a piece of a wire, a symbol, a label) shows a colour
// other than that one, the colour of its thin line where it has one (a wire
// along the panel's edge, between the field and the panel), and a cell
// without one shows it alone; every symbol is one the terminal's font has.
TEST(PictureLines, EveryCellOfALineCarriesASymbolInEachSymbolSet) {
  const testing::HeadlessResult result =
      testing::runHeadless("{ENTER}1000{ENTER}15{ENTER}5{ENTER}");
  ASSERT_EQ(result.console.mode(), ScreenMode::graphics) << result.dump;
  const Console::Raster& raster = result.console.raster();
  for (const auto set : {terminal::SymbolSet::blocks, terminal::SymbolSet::blocksAndSextants}) {
    const bool sextants = set == terminal::SymbolSet::blocksAndSextants;
    terminal::SymbolRenderer renderer(set);
    const terminal::SymbolScreen& screen = renderer.render(raster);
    int lines = 0;
    int lost = 0;
    int noise = 0;
    int foreign = 0;
    for (int row = 0; row < Console::graphicsRows; ++row) {
      for (int column = 0; column < Console::columns; ++column) {
        std::array<int, 16> counts{};
        for (int y = 0; y < Console::cellHeight; ++y) {
          for (int x = 0; x < Console::cellWidth; ++x) {
            ++counts[raster[static_cast<std::size_t>((row * Console::cellHeight + y) *
                                                         Console::rasterWidth +
                                                     column * Console::cellWidth + x)]];
          }
        }
        const auto paper = static_cast<std::uint8_t>(
            std::max_element(counts.begin(), counts.end()) - counts.begin());
        const bool drawn = counts[paper] < Console::cellWidth * Console::cellHeight;
        const terminal::SymbolCell& cell =
            screen[static_cast<std::size_t>(row * Console::columns + column)];
        // A thin line: the brightest colour (the highest index) covering at
        // most a quarter of the cell.
        int line = -1;
        for (int colour = 0; colour < 16; ++colour) {
          const int count = counts[static_cast<std::size_t>(colour)];
          if (colour == paper || count == 0 ||
              count > Console::cellWidth * Console::cellHeight / 4) {
            continue;
          }
          line = colour;
        }
        const auto showsColour = [&cell](int colour) {
          return cell.background == colour || (cell.character != U' ' && cell.foreground == colour);
        };
        const bool shows =
            cell.background != paper || (cell.character != U' ' && cell.foreground != paper);
        lines += drawn;
        lost += drawn && (line >= 0 ? !showsColour(line) : !shows);
        noise += !drawn && shows;
        const char32_t c = cell.character;
        const bool block = c == U' ' || (c >= 0x2580 && c <= 0x259F);
        const bool sextant = c >= 0x1FB00 && c <= 0x1FB3B;
        foreign += !(block || (sextants && sextant)) || (c >= 0x2591 && c <= 0x2593);
      }
    }
    EXPECT_GT(lines, 300);
    EXPECT_EQ(lost, 0) << (sextants ? "with sextants" : "blocks");
    EXPECT_EQ(noise, 0) << (sextants ? "with sextants" : "blocks");
    EXPECT_EQ(foreign, 0) << (sextants ? "with sextants" : "blocks");
  }
}

}  // namespace
}  // namespace korvanis
