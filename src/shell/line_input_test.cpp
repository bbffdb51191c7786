#include <gtest/gtest.h>

#include <string>

#include "console/headless/headless_presenter.h"
#include "console/headless/key_script.h"
#include "shell/text_screen.h"

namespace korvanis {
namespace {

// A text screen whose keyboard types the given key script, one key each time
// the line editor asks for one.
class LineInputTest : public ::testing::Test {
 protected:
  void type(std::string_view script) {
    host_ = std::make_unique<HeadlessHost>(parseKeyScript(script));
    console.setHost(host_.get());
  }
  std::string read(std::string_view script, int row = 5, int column = 1) {
    type(script);
    screen.moveCursor(row, column);
    return screen.readLine("");
  }
  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= Console::columns; ++column) {
      text.push_back(static_cast<char>(console.textCell(row, column).code));
    }
    return text;
  }

  Console console;
  TextScreen screen{console};
  std::unique_ptr<HeadlessHost> host_;
};

TEST_F(LineInputTest, TakesOneItemFromTheLine) {
  struct Case {
    const char* keys;
    const char* item;
  };
  for (const Case& c : {
           Case{"{ENTER}", ""},
           Case{"   1000  {ENTER}", "1000"},
           Case{"q{ENTER}", "q"},
           Case{"\"a, b\"{ENTER}", "a, b"},
           Case{"\"a, b\"   {ENTER}", "a, b"},
           Case{"  \" open to the end {ENTER}", " open to the end "},
           Case{"{TAB}7{ENTER}", "7"},
           Case{"x\"y{ENTER}", "x\"y"},
       }) {
    Console fresh;
    TextScreen freshScreen(fresh);
    HeadlessHost host(parseKeyScript(c.keys));
    fresh.setHost(&host);
    EXPECT_EQ(freshScreen.readLine(""), c.item) << c.keys;
  }
}

TEST_F(LineInputTest, EditingKeysChangeTheLine) {
  struct Case {
    const char* keys;
    const char* line;
    int bells;
  };
  for (const Case& c : {
           Case{"abc{LEFT}{LEFT}X", "aXc", 0},
           Case{"abc{CTRL-]}{CTRL-]}X", "aXc", 0},
           Case{"abc{HOME}{INS}X", "Xabc", 0},
           Case{"abc{CTRL-K}{CTRL-R}X", "Xabc", 0},
           Case{"abc{HOME}{INS}{RIGHT}X", "aXc", 0},
           Case{"abc{BACKSPACE}", "ab", 0},
           Case{"abc{HOME}{BACKSPACE}", "bc", 0},
           Case{"{BACKSPACE}{DEL}a", "a", 0},
           Case{"abc{HOME}{DEL}", "bc", 0},
           Case{"abc{ESC}d", "d", 0},
           Case{"abc{CTRL-U}d", "d", 0},
           Case{"abcdef{LEFT}{LEFT}{LEFT}{CTRL-END}", "abc", 0},
           Case{"abcdef{LEFT}{LEFT}{LEFT}{CTRL-E}", "abc", 0},
           Case{"ab{TAB}c", "ab      c", 0},
           Case{"abcdefgh{TAB}c", "abcdefgh        c", 0},
           Case{"ab{RIGHT}c", "ab c", 0},
           Case{"ab{CTRL-\\}c", "ab c", 0},
           Case{"ab{HOME}{RIGHT}X", "aX", 0},
           Case{"ab{HOME}{END}X", "abX", 0},
           Case{"ab{HOME}{CTRL-N}X", "abX", 0},
           Case{"one two{CTRL-LEFT}X", "one Xwo", 0},
           Case{"one two{CTRL-B}{CTRL-B}X", "Xne two", 0},
           Case{"one. two{HOME}{CTRL-RIGHT}X", "one. Xwo", 0},
           Case{"one two{HOME}{CTRL-F}{CTRL-F}X", "one twoX", 0},
           Case{"{UP}{DOWN}{CTRL-HOME}{CTRL-L}{CTRL-PGDN}{CTRL-G}{PGUP}a", "a", 7},
           Case{"{F1}{F10}{F12}{LF}a", "a", 0},
           Case{"{CTRL-A}{CODE-130}", "\x01\x82", 0},
       }) {
    Console fresh;
    TextScreen freshScreen(fresh);
    HeadlessHost host(parseKeyScript(std::string(c.keys) + "{ENTER}"));
    fresh.setHost(&host);
    freshScreen.moveCursor(3, 1);
    const std::string item = freshScreen.readLine("");
    std::string shown;
    for (int column = 1; column <= 80; ++column)
      shown.push_back(static_cast<char>(fresh.textCell(3, column).code));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, c.line) << c.keys;
    EXPECT_EQ(fresh.bellCount(), c.bells) << c.keys;
  }
}

TEST_F(LineInputTest, InsertModeShowsTheHalfBlockCursorAndEndsWithTheKeysThatEndIt) {
  type("ab{INS}");
  screen.moveCursor(2, 1);
  EXPECT_THROW(screen.readLine(""), KeyboardExhausted);
  EXPECT_TRUE(console.cursorVisible());
  EXPECT_EQ(console.cursorShape(), CursorShape::lowerHalf);

  EXPECT_EQ(read("x{INS}{LEFT}y{ENTER}"), "y");
  EXPECT_EQ(console.cursorShape(), CursorShape::underline);
  EXPECT_FALSE(console.cursorVisible());
}

TEST_F(LineInputTest, ACommaIsAnsweredWithRedoFromStart) {
  EXPECT_EQ(read("1,5{ENTER}7{ENTER}", 8, 51), "7");
  EXPECT_EQ(rowText(8).substr(50, 3), "1,5");
  EXPECT_EQ(rowText(10).substr(0, 16), "Redo from start ");
  EXPECT_EQ(rowText(11).substr(0, 2), "7 ");
  EXPECT_EQ(console.cursorRow(), 12);

  EXPECT_EQ(read("\"a\" b{ENTER}{ENTER}", 2, 1), "");
  EXPECT_EQ(rowText(4).substr(0, 15), "Redo from start");
}

TEST_F(LineInputTest, The256thCharacterIsRefusedWithTheBell) {
  const std::string line = read(std::string(256, 'x') + "{ENTER}", 1, 1);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(console.bellCount(), 1);

  // Overwriting within a full line is no lengthening.
  EXPECT_EQ(read(std::string(255, 'y') + "{HOME}z{INS}w{ENTER}", 10, 1).substr(0, 2), "zy");
}

TEST_F(LineInputTest, FillingColumn80OpensTheNextRowAtOnce) {
  screen.setColours(15, 1);
  screen.moveCursor(1, 1);
  screen.printText("top");
  type(std::string(26, 'a'));
  screen.moveCursor(25, 55);
  EXPECT_THROW(screen.readLine(""), KeyboardExhausted);
  // Rows 1-24 scrolled up once; the typed row 25 stays, the line goes on at row 24.
  EXPECT_EQ(rowText(25).substr(54), std::string(26, 'a'));
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.textCell(24, 1).code, ' ');
  EXPECT_EQ(console.textCell(24, 1).attribute, 0x1F);
  EXPECT_NE(rowText(1).substr(0, 3), "top");

  // The 27th character goes on the blank, with no further scroll.
  Console wide;
  TextScreen wideScreen(wide);
  HeadlessHost host(parseKeyScript(std::string(27, 'b') + "{ENTER}"));
  wide.setHost(&host);
  wideScreen.moveCursor(25, 55);
  EXPECT_EQ(wideScreen.readLine(""), std::string(27, 'b'));
  // ENTER's own line end from row 24 then scrolls once more.
  EXPECT_EQ(wide.textCell(23, 1).code, 'b');
  EXPECT_EQ(wide.textCell(23, 2).code, ' ');
  EXPECT_EQ(wide.textCell(22, 1).code, ' ');
}

TEST_F(LineInputTest, BackspaceAcrossTheWrapBlanksTheOldCells) {
  EXPECT_EQ(read(std::string(82, 'c') + "{BACKSPACE}{BACKSPACE}{BACKSPACE}{ENTER}", 3, 1),
            std::string(79, 'c'));
  EXPECT_EQ(rowText(4).substr(0, 3), "   ");
  EXPECT_EQ(console.textCell(3, 80).code, ' ');
}

TEST_F(LineInputTest, BreakWritesBreakAfterTheTextAndEndsWithStatusZero) {
  type("12{HOME}{BREAK}k");
  screen.moveCursor(8, 51);
  int status = -1;
  try {
    screen.readLine("");
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rowText(8).substr(50, 9), "12*Break*");
  EXPECT_EQ(rowText(9).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(host_->keysLeft(), 0u);

  Console quiet;
  quiet.setIsConsole(false);
  TextScreen quietScreen(quiet);
  quiet.pushKey(keys::ctrlC);
  EXPECT_THROW(quietScreen.readLine(""), ProgramExit);
}

TEST_F(LineInputTest, PromptIsPrintedWithoutAFitCheck) {
  EXPECT_EQ(read("ok{ENTER}", 9, 70), "ok");
  EXPECT_EQ(rowText(9).substr(69, 2), "ok");

  type("{ENTER}");
  screen.moveCursor(9, 14);
  screen.readLine(" Press <ENTER> to try again.");
  EXPECT_EQ(rowText(9).substr(13, 28), " Press <ENTER> to try again.");
  EXPECT_EQ(console.cursorRow(), 10);
}

}  // namespace
}  // namespace korvanis
