#include "shell/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanis {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= Console::columns; ++column) {
      text.push_back(static_cast<char>(console.mode() == ScreenMode::text
                                           ? console.textCell(row, column).code
                                           : console.gridCell(row, column).code));
    }
    return text;
  }
  void expectCursor(int row, int column) const {
    EXPECT_EQ(console.cursorRow(), row);
    EXPECT_EQ(console.cursorColumn(), column);
  }
  static std::string numbered(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + i % 10));
    return text;
  }
  void expectIllegalFunctionCall(auto operation) {
    try {
      operation();
      ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::illegalFunctionCall);
    }
  }

  Console console;
  TextScreen screen{console};
};

TEST_F(TextScreenTest, FullRowPrintedFromColumnOneMovesDownExactlyOneRow) {
  screen.moveCursor(2, 1);
  screen.printLine(numbered(80));
  expectCursor(3, 1);
  EXPECT_EQ(rowText(2), numbered(80));
  EXPECT_EQ(rowText(1), std::string(80, ' '));
}

TEST_F(TextScreenTest, LineEndOnTheLastRowScrollsTheViewOnly) {
  screen.setColours(15, 1);
  screen.moveCursor(1, 1);
  screen.printLine("top");
  screen.moveCursor(2, 1);
  screen.printLine("second");
  screen.moveCursor(25, 1);
  screen.printLine(numbered(80));
  expectCursor(24, 1);
  EXPECT_EQ(rowText(1).substr(0, 6), "second");
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(console.textCell(24, 1).attribute, 0x1F);
  EXPECT_EQ(rowText(25), numbered(80));
}

TEST_F(TextScreenTest, LineEndOnRow24ScrollsAsOnRow25) {
  screen.moveCursor(2, 1);
  screen.printText("kept");
  screen.moveCursor(25, 1);
  screen.printText("last");
  screen.moveCursor(24, 1);
  screen.printLine("bottom");
  expectCursor(24, 1);
  EXPECT_EQ(rowText(1).substr(0, 4), "kept");
  EXPECT_EQ(rowText(23).substr(0, 6), "bottom");
  EXPECT_EQ(rowText(25).substr(0, 4), "last");
}

TEST_F(TextScreenTest, FitCheckMovesALongTextToTheNextRow) {
  struct Case {
    int column;
    int length;
    int firstRow;
    int firstColumn;
  };
  for (const Case& c :
       {Case{70, 12, 4, 1}, Case{70, 11, 3, 70}, Case{1, 100, 3, 1}, Case{21, 41, 3, 21}}) {
    Console fresh;
    TextScreen s(fresh);
    s.moveCursor(3, c.column);
    s.printText(numbered(c.length));
    EXPECT_EQ(fresh.textCell(c.firstRow, c.firstColumn).code, '0')
        << "column " << c.column << " length " << c.length;
  }
  screen.moveCursor(6, 21);
  screen.printLine(numbered(41));
  expectCursor(7, 1);
  screen.moveCursor(3, 1);
  screen.printText(numbered(100));
  EXPECT_EQ(rowText(4).substr(0, 20), numbered(100).substr(80));
  expectCursor(4, 21);
}

TEST_F(TextScreenTest, CursorStandsBeyondTheLastColumnUntilTheNextCharacter) {
  screen.moveCursor(5, 76);
  screen.printText("12345");
  expectCursor(5, 81);
  screen.printText("6");
  expectCursor(6, 2);
  EXPECT_EQ(console.textCell(6, 1).code, '6');
}

TEST_F(TextScreenTest, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  expectIllegalFunctionCall([&] { screen.moveCursor(0, 1); });
  expectIllegalFunctionCall([&] { screen.moveCursor(26, 1); });
  expectIllegalFunctionCall([&] { screen.moveCursor(1, 81); });
  expectIllegalFunctionCall([&] { screen.setColours(32, 0); });
  expectIllegalFunctionCall([&] { screen.setColours(7, 16); });
  expectIllegalFunctionCall([&] { TextScreen::repeatChar(-1, 32); });
  screen.moveCursor(25, 55);
  expectCursor(25, 55);
}

TEST_F(TextScreenTest, GraphicsGridAllowsRowsUpTo30) {
  console.setMode(ScreenMode::graphics);
  screen.moveCursor(30, 80);
  expectCursor(30, 80);
  expectIllegalFunctionCall([&] { screen.moveCursor(31, 1); });
  screen.moveCursor(29, 1);
  screen.printText("x");
  screen.lineEnd();
  expectCursor(29, 1);
  EXPECT_EQ(console.gridCell(28, 1).code, 'x');
}

TEST_F(TextScreenTest, ColoursMakeTheAttributeByte) {
  struct Case {
    int foreground;
    int background;
    std::uint8_t attribute;
  };
  for (const Case& c : {Case{14, 9, 0x1E}, Case{31, 0, 0x8F}, Case{15, 1, 0x1F}, Case{0, 7, 0x70},
                        Case{1, 3, 0x31}}) {
    screen.setColours(c.foreground, c.background);
    screen.moveCursor(1, 1);
    screen.printText("A");
    EXPECT_EQ(console.textCell(1, 1).attribute, c.attribute)
        << c.foreground << " on " << c.background;
  }
}

TEST_F(TextScreenTest, ClearScreenFillsEveryRowInTheCurrentColours) {
  screen.setColours(0, 7);
  screen.moveCursor(10, 10);
  screen.clearScreen();
  expectCursor(1, 1);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(console.textCell(row, 80).attribute, 0x70);
    EXPECT_EQ(console.textCell(row, 1).code, ' ');
  }
}

TEST_F(TextScreenTest, OpenTextScreenKeepsAShownTextScreen) {
  screen.setColours(14, 1);
  screen.moveCursor(3, 4);
  screen.printText("stay");
  screen.openTextScreen();
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_EQ(rowText(3).substr(3, 4), "stay");
  expectCursor(3, 8);

  console.setMode(ScreenMode::graphics);
  screen.openTextScreen();
  EXPECT_EQ(console.mode(), ScreenMode::text);
  EXPECT_EQ(console.attribute(), 0x07);
  expectCursor(1, 1);
}

TEST_F(TextScreenTest, RepeatCharUsesTheLowEightBits) {
  EXPECT_EQ(TextScreen::repeatChar(41, 205), std::string(41, '\xCD'));
  EXPECT_EQ(TextScreen::repeatChar(1, 201), "\xC9");
  EXPECT_EQ(TextScreen::repeatChar(1, 256 + 65), "A");
  EXPECT_EQ(TextScreen::repeatChar(0, 205), "");
}

TEST_F(TextScreenTest, BeepRingsTheBellAndChangesNothingElse) {
  screen.moveCursor(4, 9);
  screen.beep();
  EXPECT_EQ(console.bellCount(), 1);
  expectCursor(4, 9);
}

TEST_F(TextScreenTest, EndProgramRestoresTheTextScreenFromGraphics) {
  console.setMode(ScreenMode::graphics);
  EXPECT_THROW(screen.endProgram(), ProgramExit);
  EXPECT_EQ(console.mode(), ScreenMode::text);
  EXPECT_TRUE(console.cursorVisible());

  Console text;
  TextScreen textScreen(text);
  textScreen.setColours(0, 7);
  textScreen.moveCursor(5, 5);
  try {
    textScreen.endProgram();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_EQ(text.attribute(), 0x70);
  EXPECT_EQ(text.cursorRow(), 5);
}

TEST_F(TextScreenTest, FatalErrorReportKeepsTheCellColoursAndWaitsForAKey) {
  screen.setColours(15, 1);
  screen.clearScreen();
  screen.moveCursor(12, 32);
  screen.printLine("COMPUTING VALUES");
  console.pushKey(Key::ordinary('x'));  // typed before the report: thrown away
  try {
    screen.fatalError(RuntimeError{ErrorCode::pathNotFound, 0x12AB34CD});
    ADD_FAILURE();
  } catch (const KeyboardExhausted&) {
    // The report waits for a key the test never types.
  }
  EXPECT_EQ(rowText(14).substr(0, 59),
            "Path not found in module KORVANIS at address 12AB:34CD     ");
  EXPECT_EQ(console.textCell(14, 1).attribute, 0x1F);
  EXPECT_EQ(rowText(16).substr(0, 31), "Hit any key to return to system");

  Console typed;
  TextScreen typedScreen(typed);
  typed.setIsConsole(true);
  int status = -1;
  try {
    typedScreen.fatalError(RuntimeError{ErrorCode::overflow, 0});
  } catch (const KeyboardExhausted&) {
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, -1) << "the report must wait for a key on the console";
}

TEST_F(TextScreenTest, FatalErrorWithoutAConsoleEndsAtOnceWithStatus255) {
  console.setIsConsole(false);
  console.setMode(ScreenMode::graphics);
  try {
    screen.fatalError(RuntimeError{static_cast<ErrorCode>(99), 0});
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 255);
  }
  EXPECT_EQ(console.mode(), ScreenMode::text);
}

TEST_F(TextScreenTest, FatalReportOnTheBottomRowScrollsAllRows) {
  console.setIsConsole(false);
  screen.moveCursor(25, 1);
  screen.printText("last row");
  screen.moveCursor(1, 1);
  screen.printText("first row");
  screen.moveCursor(25, 9);
  EXPECT_THROW(screen.fatalError(RuntimeError{ErrorCode::typeMismatch, 0}), ProgramExit);
  // Line end, message, line end: two scrolls of the whole screen.
  EXPECT_EQ(rowText(23).substr(0, 8), "last row");
  EXPECT_EQ(rowText(24).substr(0, 13), "Type mismatch");
  EXPECT_EQ(rowText(25), std::string(80, ' '));
}

TEST(ErrorMessages, EveryNumberHasItsMessage) {
  struct Case {
    int number;
    const char* message;
  };
  for (const Case& c :
       {Case{5, "Illegal function call"}, Case{6, "Overflow"}, Case{7, "Out of memory"},
        Case{11, "Division by zero"}, Case{13, "Type mismatch"}, Case{14, "Out of string space"},
        Case{52, "Bad file name or number"}, Case{53, "File not found"},
        Case{57, "Device I/O error"}, Case{62, "Input past end of file"},
        Case{63, "Bad record number"}, Case{67, "Too many files"}, Case{70, "Permission denied"},
        Case{71, "Disk not ready"}, Case{72, "Disk-media error"},
        Case{75, "Path/File access error"}, Case{76, "Path not found"},
        Case{1, "Unprintable error"}, Case{99, "Unprintable error"}}) {
    EXPECT_EQ(errorMessage(c.number), c.message) << c.number;
  }
}

}  // namespace
}  // namespace korvanis
