// The console service every screen is drawn through: colours, cursor,
// printing with its line-end and scroll rules, the bell, the end of the
// program and the fatal error report, and the line input with its editor.
//
// The cursor and print operations address whichever screen is shown: the
// 80x25 text screen (view rows 1-24, last row 25) or the 80x30 character
// grid of the graphics screen (view rows 1-29, last row 30).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "shell/program_errors.h"

namespace korvanis {

class TextScreen {
 public:
  explicit TextScreen(Console& console) : console_(console) {}

  // Switches to the text screen (blank, 7 on 0, cursor at 1,1) unless it is
  // already shown, in which case nothing changes.
  void openTextScreen();
  // Foreground 0-31 (16-31 blink), background 0-15.
  void setColours(int foreground, int background);
  void clearScreen();
  void moveCursor(int row, int column);
  void printText(std::string_view text);
  void printLine(std::string_view text);
  static std::string repeatChar(int count, int code);
  void beep();

  // Ends the program normally: restores the text screen if graphics are
  // shown, shows the cursor, and throws ProgramExit{0}.
  [[noreturn]] void endProgram();
  // Writes the fatal error report and throws ProgramExit{255}.
  [[noreturn]] void fatalError(const RuntimeError& error);

  // Reads one line with the line editor and returns its first item.
  std::string readLine(std::string_view prompt);
  // Ctrl-C or Ctrl-BREAK while a line is read: "*Break*" at the cursor,
  // "Hit any key to return to system", and ProgramExit{0}.
  [[noreturn]] void breakProgram();

  // A line end at the cursor, with the scroll of the view.
  void lineEnd();
  // Writes one character at the cursor with the printing rules (no fit check).
  void writeChar(std::uint8_t code);

  [[nodiscard]] Console& console() { return console_; }
  [[nodiscard]] int lastRow() const { return console_.rows(); }
  [[nodiscard]] int viewBottomRow() const { return console_.rows() - 1; }
  // How often a line end has scrolled the screen; the line editor follows
  // its echoed text up the screen with it.
  [[nodiscard]] long scrollCount() const { return scrollCount_; }

 private:
  void writeCharAsConsoleText(std::uint8_t code);
  void consoleTextLineEnd();
  void printReportText(std::string_view text);
  void returnToSystem();

  Console& console_;
  long scrollCount_ = 0;
};

}  // namespace korvanis
