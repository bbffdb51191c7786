#include "shell/text_screen.h"

#include <chrono>
#include <cstdio>

namespace korvanis {

void TextScreen::openTextScreen() {
  if (console_.mode() != ScreenMode::text) console_.setMode(ScreenMode::text);
}

void TextScreen::setColours(int foreground, int background) {
  if (console_.mode() != ScreenMode::text || foreground < 0 || foreground > 31 || background < 0 ||
      background > 15) {
    raiseError(ErrorCode::illegalFunctionCall);
  }
  console_.setColours(foreground, background);
}

void TextScreen::clearScreen() {
  console_.clear(console_.attribute());
  console_.setCursor(1, 1);
}

void TextScreen::moveCursor(int row, int column) {
  if (row < 1 || row > lastRow() || column < 1 || column > Console::columns) {
    raiseError(ErrorCode::illegalFunctionCall);
  }
  console_.setCursor(row, column);
}

void TextScreen::printText(std::string_view text) {
  const int column = console_.cursorColumn();
  const auto free = static_cast<std::size_t>(Console::columns + 1 - column);
  if (text.size() > free && column != 1) lineEnd();
  for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void TextScreen::printLine(std::string_view text) {
  printText(text);
  lineEnd();
}

std::string TextScreen::repeatChar(int count, int code) {
  if (count < 0) raiseError(ErrorCode::illegalFunctionCall);
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code & 0xFF));
}

void TextScreen::beep() {
  console_.ringBell();
}

void TextScreen::writeChar(std::uint8_t code) {
  if (console_.cursorColumn() > Console::columns) lineEnd();
  const int row = console_.cursorRow();
  const int column = console_.cursorColumn();
  console_.putChar(row, column, code, console_.attribute());
  console_.setCursor(row, column + 1);
}

void TextScreen::lineEnd() {
  int row = console_.cursorRow();
  if (row == lastRow()) row = viewBottomRow();
  if (row == viewBottomRow()) {
    console_.scrollUp(1, viewBottomRow(), console_.attribute());
    ++scrollCount_;
  } else {
    ++row;
  }
  console_.setCursor(row, 1);
}

void TextScreen::endProgram() {
  if (console_.mode() == ScreenMode::graphics) console_.setMode(ScreenMode::text);
  console_.setCursorShape(CursorShape::underline);
  console_.setCursorVisible(true);
  throw ProgramExit{0};
}

// The report is plain console text: a character keeps the colours of its
// cell, and a line end on the bottom row scrolls the whole screen.
void TextScreen::writeCharAsConsoleText(std::uint8_t code) {
  if (console_.cursorColumn() > Console::columns) consoleTextLineEnd();
  const int row = console_.cursorRow();
  const int column = console_.cursorColumn();
  const std::uint8_t attribute = console_.mode() == ScreenMode::text
                                     ? console_.textCell(row, column).attribute
                                     : console_.attribute();
  console_.putChar(row, column, code, attribute);
  console_.setCursor(row, column + 1);
}

void TextScreen::consoleTextLineEnd() {
  const int row = console_.cursorRow();
  if (row >= lastRow()) {
    console_.scrollUp(1, lastRow(), console_.attribute());
    ++scrollCount_;
    console_.setCursor(lastRow(), 1);
  } else {
    console_.setCursor(row + 1, 1);
  }
}

void TextScreen::printReportText(std::string_view text) {
  for (char c : text) writeCharAsConsoleText(static_cast<std::uint8_t>(c));
}

void TextScreen::returnToSystem() {
  if (console_.isConsole()) {
    consoleTextLineEnd();
    printReportText("Hit any key to return to system");
    console_.pause(std::chrono::milliseconds(200));
    console_.flushKeys();
    console_.readKey();
    console_.flushKeys();
    consoleTextLineEnd();
  }
  if (console_.mode() == ScreenMode::graphics) console_.setMode(ScreenMode::text);
}

void TextScreen::fatalError(const RuntimeError& error) {
  console_.setCursorVisible(false);
  consoleTextLineEnd();
  printReportText(errorMessage(error.code));
  printReportText(" in ");
  printReportText("module ");
  printReportText("KORVANIS");
  printReportText(" at address ");
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", (error.location >> 16) & 0xFFFFu,
                error.location & 0xFFFFu);
  printReportText(location);
  consoleTextLineEnd();
  returnToSystem();
  throw ProgramExit{255};
}

void TextScreen::breakProgram() {
  for (char c : std::string_view("*Break*")) writeChar(static_cast<std::uint8_t>(c));
  console_.setCursorVisible(false);
  returnToSystem();
  throw ProgramExit{0};
}

}  // namespace korvanis
