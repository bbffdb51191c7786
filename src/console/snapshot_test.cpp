#include "console/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/font.h"
#include "console/png/png_file.h"
#include "support/temporary_directory.h"

namespace korvanis {
namespace {

TEST(Snapshot, DumpOfTheTextScreen) {
  Console console;
  console.setColours(31, 1);
  console.putChar(1, 1, 'A', console.attribute());
  console.putChar(1, 2, 1, 0x07);
  console.putChar(2, 80, 234, 0x1E);
  console.setCursor(3, 81);
  console.setCursorVisible(true);
  console.ringBell();

  const std::string dump = dumpScreen(console, 255);
  const std::string head =
      "screen text\ncursor 3 81 visible\ncolours 31 1\nbells 1\nexit 255\nchars\n";
  ASSERT_EQ(dump.substr(0, head.size()), head);
  const std::string rest = dump.substr(head.size());
  EXPECT_EQ(rest.substr(0, rest.find('\n')), "A☺" + std::string(78, ' '));
  EXPECT_NE(dump.find(std::string(79, ' ') + "Ω\n"), std::string::npos);
  const std::string attrs = dump.substr(dump.find("attrs\n") + 6);
  EXPECT_EQ(attrs.substr(0, 8), "9F070707");
  EXPECT_EQ(attrs.substr(161 + 158, 2), "1E");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 6 + 25 + 1 + 25);
}

TEST(Snapshot, DumpOfTheGraphicsGridShowsOnlyPrintedCells) {
  Console console;
  console.setMode(ScreenMode::graphics);
  console.setColours(14, 0);
  console.putChar(28, 60, 'D', 0);
  const std::string dump = dumpScreen(console, std::nullopt);
  EXPECT_EQ(dump.substr(0, 16), "screen graphics\n");
  EXPECT_NE(dump.find("exit waiting\n"), std::string::npos);
  const std::string attrs = dump.substr(dump.find("attrs\n") + 6);
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), 30);
  const std::string row28 = attrs.substr(27 * 161, 160);
  EXPECT_EQ(row28.substr(118, 2), "0E");
  EXPECT_EQ(row28.substr(0, 2), "--");
}

TEST(Snapshot, TextScreenRendersGlyphsInTheirColoursAndBlinkPhase) {
  Console console;
  console.putChar(1, 1, 0xDB, 0x9E);  // full block, yellow on blue, blinking
  const IndexedImage shown = renderScreen(console, true);
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 400);
  EXPECT_EQ(shown.at(3, 8), 14);
  const IndexedImage hidden = renderScreen(console, false);
  EXPECT_EQ(hidden.at(3, 8), 1);
  EXPECT_EQ(shown.at(8, 0), 0);  // the next cell: blank in 7 on 0
}

TEST(Snapshot, PngRoundTripKeepsEveryPaletteIndex) {
  Console console;
  console.setMode(ScreenMode::graphics);
  for (int x = 0; x < 640; ++x) console.setPixel(x, x % 480, static_cast<std::uint8_t>(x % 16));
  const IndexedImage image = renderScreen(console);
  const testing::TemporaryDirectory directory("korvanis-snapshot");
  const auto file = directory / "snapshot.png";
  writePng(file, image);
  const IndexedImage back = readPng(file);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
  EXPECT_EQ(back.pixels, image.pixels);
}

TEST(Snapshot, FontHasTheCodePageGlyphs) {
  // A blank is empty, the full block is full, and the double line 205 has
  // two horizontal strokes.
  for (std::uint8_t line : glyphFor(' ')) EXPECT_EQ(line, 0);
  for (std::uint8_t line : glyphFor(0xDB)) EXPECT_EQ(line, 0xFF);
  int strokes = 0;
  for (std::uint8_t line : glyphFor(205)) strokes += line == 0xFF ? 1 : 0;
  EXPECT_EQ(strokes, 2);
}

}  // namespace
}  // namespace korvanis
