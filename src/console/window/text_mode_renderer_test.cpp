#include "console/window/text_mode_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/font.h"

namespace korvanis::window {
namespace {

constexpr std::uint8_t yellowOnBlue = 0x1E;
constexpr std::uint8_t blue = 1;
constexpr std::uint8_t yellow = 14;

// The colour of dot (dotX, line) of the text cell at row, column.
std::uint8_t dotOf(const IndexedImage& image, int row, int column, int dotX, int line) {
  return image.at((column - 1) * textModeCellWidth + dotX, (row - 1) * 16 + line);
}

// Which lines of a cell are wholly in `colour`, as a string of 16 '#' / '.'.
std::string solidLines(const IndexedImage& image, int row, int column, std::uint8_t colour) {
  std::string lines;
  for (int line = 0; line < 16; ++line) {
    bool solid = true;
    for (int dot = 0; dot < textModeCellWidth; ++dot) {
      solid = solid && dotOf(image, row, column, dot, line) == colour;
    }
    lines += solid ? '#' : '.';
  }
  return lines;
}

TEST(TextModeRenderer, EveryCodeIsItsGlyphWithTheNinthColumnRule) {
  Console console;
  for (int code = 0; code < 256; ++code) {
    console.putChar(1 + code / 80, 1 + code % 80, static_cast<std::uint8_t>(code), yellowOnBlue);
  }
  const IndexedImage image = renderTextMode(console, BlinkPhase{});
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  for (int code = 0; code < 256; ++code) {
    const int row = 1 + code / 80;
    const int column = 1 + code % 80;
    const Glyph& glyph = glyphFor(static_cast<std::uint8_t>(code));
    const bool lineDrawing = code >= 0xC0 && code <= 0xDF;
    for (int line = 0; line < 16; ++line) {
      const auto bits = glyph[static_cast<std::size_t>(line)];
      for (int dot = 0; dot < 8; ++dot) {
        const bool set = (bits & (0x80 >> dot)) != 0;
        ASSERT_EQ(dotOf(image, row, column, dot, line), set ? yellow : blue)
            << "code " << code << " line " << line << " dot " << dot;
      }
      const bool ninthSet = lineDrawing && (bits & 0x01) != 0;
      ASSERT_EQ(dotOf(image, row, column, 8, line), ninthSet ? yellow : blue)
          << "ninth dot of code " << code << " line " << line;
    }
  }
}

TEST(TextModeRenderer, LineDrawingJoinsAcrossCellsButLettersDoNot) {
  Console console;
  console.putChar(1, 1, 205, 0x07);  // double horizontal line
  console.putChar(1, 2, 205, 0x07);
  console.putChar(2, 1, 219, 0x07);  // full block
  console.putChar(3, 1, 186, 0x07);  // double vertical line: outside the range
  const IndexedImage image = renderTextMode(console, BlinkPhase{});
  int joined = 0;
  for (int line = 0; line < 16; ++line) {
    if (dotOf(image, 1, 1, 7, line) == 7) {
      ++joined;
      EXPECT_EQ(dotOf(image, 1, 1, 8, line), 7) << line;
    }
  }
  EXPECT_EQ(joined, 2);  // the two strokes of the double line run on
  EXPECT_EQ(solidLines(image, 2, 1, 7), "################");
  for (int line = 0; line < 16; ++line) EXPECT_EQ(dotOf(image, 3, 1, 8, line), 0) << line;
}

TEST(TextModeRenderer, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  Console console;
  console.putChar(5, 10, 219, makeAttribute(14 + 16, 1));  // blinking yellow on blue
  console.putChar(5, 11, 219, yellowOnBlue);               // the same, steady
  const IndexedImage on = renderTextMode(console, BlinkPhase{true, true});
  const IndexedImage off = renderTextMode(console, BlinkPhase{false, true});
  EXPECT_EQ(solidLines(on, 5, 10, yellow), "################");
  EXPECT_EQ(solidLines(off, 5, 10, blue), "################");
  EXPECT_EQ(solidLines(off, 5, 11, yellow), "################");
}

struct CursorCase {
  const char* name;
  bool visible;
  CursorShape shape;
  bool phaseOn;
  int column;       // where the cursor stands
  int shownColumn;  // where the mark is drawn
  const char* lines;
};

TEST(TextModeRenderer, CursorMark) {
  const std::vector<CursorCase> cases = {
      {"underline in overwrite mode", true, CursorShape::underline, true, 5, 5, "..............##"},
      {"lower half in insert mode", true, CursorShape::lowerHalf, true, 5, 5, "........########"},
      {"off phase of the blink", true, CursorShape::underline, false, 5, 5, "................"},
      {"hidden cursor", false, CursorShape::lowerHalf, true, 5, 5, "................"},
      {"beyond the last column: shown in column 80", true, CursorShape::underline, true, 81, 80,
       "..............##"},
  };
  for (const CursorCase& c : cases) {
    Console console;
    console.setCursor(3, c.column);
    console.setCursorVisible(c.visible);
    console.setCursorShape(c.shape);
    const IndexedImage image = renderTextMode(console, BlinkPhase{true, c.phaseOn});
    EXPECT_EQ(solidLines(image, 3, c.shownColumn, 7), c.lines) << c.name;
    EXPECT_EQ(solidLines(image, 3, c.shownColumn - 1, 0), "################") << c.name;
  }
}

TEST(TextModeRenderer, CursorTakesTheForegroundOfItsCell) {
  Console console;
  console.putChar(2, 2, ' ', yellowOnBlue);
  console.setCursor(2, 2);
  console.setCursorVisible(true);
  const IndexedImage image = renderTextMode(console, BlinkPhase{});
  EXPECT_EQ(solidLines(image, 2, 2, yellow), "..............##");
  EXPECT_EQ(solidLines(image, 2, 2, blue), "##############..");
}

TEST(TextModeRenderer, GraphicsScreenIsItsRaster) {
  Console console;
  console.setMode(ScreenMode::graphics);
  console.setPixel(0, 0, 15);
  console.setPixel(639, 479, 14);
  console.setPixel(320, 200, 1);
  const IndexedImage image = renderShownScreen(console, BlinkPhase{});
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), console.raster().begin()));
}

TEST(TextModeRenderer, WhatBlinks) {
  Console console;
  EXPECT_FALSE(screenBlinks(console));
  console.putChar(25, 80, 'x', makeAttribute(31, 0));
  EXPECT_TRUE(screenBlinks(console));
  console.setMode(ScreenMode::graphics);
  EXPECT_FALSE(screenBlinks(console));
  console.setCursorVisible(true);
  EXPECT_TRUE(screenBlinks(console));
}

TEST(TextModeRenderer, PictureKeepsFourByThree) {
  EXPECT_EQ(fitFourByThree(960, 720), (Viewport{0, 0, 960, 720}));
  EXPECT_EQ(fitFourByThree(1000, 720), (Viewport{20, 0, 960, 720}));
  EXPECT_EQ(fitFourByThree(960, 800), (Viewport{0, 40, 960, 720}));
  EXPECT_EQ(fitFourByThree(1920, 1080), (Viewport{240, 0, 1440, 1080}));
  EXPECT_EQ(fitFourByThree(0, 0), (Viewport{}));
}

// Reading a picture pixel back from the window at the centre of its area
// must find that pixel again, for the sizes the window takes.
TEST(TextModeRenderer, NearestScalingKeepsEveryPixel) {
  const std::vector<std::pair<int, int>> sizes = {{640, 640}, {640, 960},  {480, 720}, {720, 960},
                                                  {400, 720}, {640, 1280}, {400, 1080}};
  for (const auto& [source, target] : sizes) {
    const std::vector<int> map = nearestSourcePixels(source, target);
    ASSERT_EQ(static_cast<int>(map.size()), target);
    EXPECT_EQ(map.front(), 0);
    EXPECT_EQ(map.back(), source - 1);
    for (int s = 0; s < source; ++s) {
      const int centre = (2 * s + 1) * target / (2 * source);
      EXPECT_EQ(map[static_cast<std::size_t>(centre)], s) << source << " to " << target;
    }
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
  }
  EXPECT_EQ(nearestSourcePixels(720, 640).size(), 640u);  // a small window drops columns
  EXPECT_TRUE(nearestSourcePixels(640, 0).empty());
}

}  // namespace
}  // namespace korvanis::window
