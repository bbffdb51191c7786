#include "console/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace korvanis::terminal {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

TEST(TerminalColours, PcColoursMapToTheMatchingAnsiColours) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 white.
  // ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColour(pc), expected[pc]) << "PC colour " << pc;

  struct Case {
    ColourDepth depth;
    int colour;
    bool background;
    std::string sgr;
  };
  const Case cases[] = {
      {ColourDepth::ansi16, 1, false, "34"},
      {ColourDepth::ansi16, 6, false, "33"},
      {ColourDepth::ansi16, 4, true, "41"},
      {ColourDepth::ansi16, 14, false, "93"},
      {ColourDepth::ansi16, 9, true, "104"},
      {ColourDepth::ansi16, 15, false, "97"},
      {ColourDepth::trueColour, 6, false, "38;2;170;85;0"},
      {ColourDepth::trueColour, 1, true, "48;2;0;0;170"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendColour(out, c.depth, c.colour, c.background);
    EXPECT_EQ(out, c.sgr) << "colour " << c.colour;
  }
}

class TerminalFrameTest : public ::testing::Test {
 protected:
  Console console;
};

TEST_F(TerminalFrameTest, TextScreenIsCentredWithItsColoursAndCodes) {
  console.putChar(1, 1, 'A', makeAttribute(14, 9));  // yellow on (blue: background mod 8)
  console.putChar(1, 2, 0, makeAttribute(7, 0));     // code 0 shows blank
  console.putChar(25, 80, 1, makeAttribute(31, 0));  // blinking bright white smiley
  const Frame frame = composeFrame(console, 100, 32, PictureKind::symbols, nullptr);
  ASSERT_TRUE(frame.origin);
  EXPECT_EQ(*frame.origin, (std::pair{3, 10}));
  EXPECT_EQ(frame.at(3, 10), (TerminalCell{U'A', CellStyle{14, 1, false, false}, false}));
  EXPECT_EQ(frame.at(3, 11).character, U' ');
  EXPECT_EQ(frame.at(27, 89), (TerminalCell{U'\u263A', CellStyle{15, 0, true, false}, false}));
  EXPECT_TRUE(frame.at(0, 0).style.plain);
  EXPECT_TRUE(frame.at(3, 9).style.plain);
  EXPECT_FALSE(frame.cursor.visible);
}

TEST_F(TerminalFrameTest, CursorBeyondTheLastColumnIsShownInColumn80) {
  console.setCursorVisible(true);
  console.setCursor(5, 81);
  console.setCursorShape(CursorShape::lowerHalf);
  const Frame frame = composeFrame(console, 80, 25, PictureKind::symbols, nullptr);
  EXPECT_EQ(frame.cursor, (FrameCursor{true, 4, 79, CursorShape::lowerHalf}));
}

TEST_F(TerminalFrameTest, TooSmallTerminalShowsTheNoticeForTheShownScreen) {
  const Frame small = composeFrame(console, 70, 20, PictureKind::symbols, nullptr);
  EXPECT_FALSE(small.origin);
  std::string firstRow;
  for (int column = 0; column < 70; ++column) appendUtf8(firstRow, small.at(0, column).character);
  EXPECT_EQ(firstRow, std::string(tooSmallNotice.substr(0, 70)) +
                          std::string(70 - std::min<std::size_t>(70, tooSmallNotice.size()), ' '));
  EXPECT_TRUE(composeFrame(console, 80, 25, PictureKind::symbols, nullptr).origin);
  console.setMode(ScreenMode::graphics);
  EXPECT_FALSE(composeFrame(console, 80, 25, PictureKind::symbols, nullptr).origin);
  EXPECT_TRUE(composeFrame(console, 80, 30, PictureKind::symbols, nullptr).origin);
}

TEST_F(TerminalFrameTest, GraphicsGridTextIsRealTextOverTheSymbolsOrThePicture) {
  console.setMode(ScreenMode::graphics);
  console.setColours(14, 0);
  console.putChar(13, 62, 'R', console.attribute());
  SymbolScreen symbols{};
  symbols.fill(SymbolCell{U'\u2800', 15, 1});
  const Frame drawn = composeFrame(console, 80, 30, PictureKind::symbols, &symbols);
  EXPECT_EQ(drawn.at(12, 61), (TerminalCell{U'R', CellStyle{14, 0, false, false}, false}));
  EXPECT_EQ(drawn.at(12, 60), (TerminalCell{U'\u2800', CellStyle{15, 1, false, false}, false}));
  const Frame pictured = composeFrame(console, 80, 30, PictureKind::pixels, nullptr);
  EXPECT_EQ(pictured.at(12, 61).character, U'R');
  EXPECT_TRUE(pictured.at(0, 0).underPicture);
}

// A text screen frame of 80x25 in a terminal of the same size.
Frame textFrame(const Console& console) {
  return composeFrame(console, 80, 25, PictureKind::symbols, nullptr);
}

TEST_F(TerminalFrameTest, WriterSendsOnlyTheChangedCells) {
  FrameWriter writer(ColourDepth::ansi16);
  std::string out;
  writer.update(textFrame(console), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0U);
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "");

  console.putChar(3, 5, 'X', makeAttribute(7, 0));
  console.putChar(3, 6, 'Y', makeAttribute(7, 0));
  out.clear();
  writer.update(textFrame(console), out);
  // One move, no colour change: the cells' colours are those already set.
  EXPECT_EQ(out, "\x1b[3;5HXY");

  console.putChar(3, 7, 'Z', makeAttribute(14, 1));
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[93;44mZ");  // the cursor already stands there

  console.putChar(10, 1, 'W', makeAttribute(14 + 16, 1));
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[10;1H\x1b[5mW");  // only the blink is new

  console.putChar(10, 2, 'V', makeAttribute(2, 1));
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[32;25mV");
}

TEST_F(TerminalFrameTest, WriterShowsTheCursorInItsShape) {
  FrameWriter writer(ColourDepth::trueColour);
  std::string out;
  writer.update(textFrame(console), out);
  console.setCursorVisible(true);
  console.setCursor(25, 81);
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[25;80H\x1b[3 q\x1b[?25h");
  console.setCursorShape(CursorShape::lowerHalf);
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[1 q");
  console.setCursorVisible(false);
  out.clear();
  writer.update(textFrame(console), out);
  EXPECT_EQ(out, "\x1b[?25l");
}

TEST_F(TerminalFrameTest, NoControlCharacterIsEverWritten) {
  for (int code = 0; code < 256; ++code) {
    console.putChar(1 + code / 80, 1 + code % 80, static_cast<std::uint8_t>(code),
                    makeAttribute(code % 32, code % 8));
  }
  FrameWriter writer(ColourDepth::ansi16);
  std::string out;
  writer.update(textFrame(console), out);
  for (char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == 0x1B) << "byte " << int(byte);
    EXPECT_NE(byte, 0x7F);
  }
  EXPECT_NE(out.find(utf8(U'\u2302')), std::string::npos);  // code 127 as ⌂
  EXPECT_NE(out.find(utf8(U'\u2665')), std::string::npos);  // code 3 as ♥
}

TEST_F(TerminalFrameTest, ResizeOrForgettingRedrawsEverything) {
  FrameWriter writer(ColourDepth::ansi16);
  std::string out;
  console.putChar(1, 1, 'K', makeAttribute(7, 0));
  writer.update(textFrame(console), out);
  out.clear();
  writer.update(composeFrame(console, 90, 25, PictureKind::symbols, nullptr), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0U);
  EXPECT_NE(out.find('K'), std::string::npos);
  out.clear();
  writer.forgetAll();
  writer.update(composeFrame(console, 90, 25, PictureKind::symbols, nullptr), out);
  EXPECT_NE(out.find('K'), std::string::npos);
}

}  // namespace
}  // namespace korvanis::terminal
