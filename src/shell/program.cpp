#include "shell/program.h"

#include <string_view>

#include "design/design_pass.h"
#include "entry/parameter_form.h"
#include "output/results_panel.h"
#include "output/schematic.h"

namespace korvanis {

namespace {

constexpr std::string_view heading =
    "                                      ZUVO                                      ";
constexpr std::string_view title = "           KORVANIS OSCILLATOR           ";
constexpr std::string_view subtitle = "      Wien-bridge sine wave designer     ";
constexpr std::string_view prompt =
    "                            Press <ENTER> to continue.                          ";
constexpr std::string_view description[] = {
    "       This program computes the values  ", " of the components required to build a   ",
    " weinbridge oscillator utilizing an      ", " op-amp as the active device. This       ",
    " program will design for a bipolar opamp ", " and uses a dual supply rail. The output ",
    " is fixed at 1.414 Vpk-pk maximum.       ",
};

static_assert(heading.size() == 80 && prompt.size() == 80);
static_assert(title.size() == 41 && subtitle.size() == 41);

constexpr int boxLeft = 20;
constexpr int boxRight = 62;
constexpr int edgeLength = 41;

enum : int {
  doubleVertical = 186,
  doubleTopRight = 187,
  doubleBottomRight = 188,
  doubleBottomLeft = 200,
  doubleTopLeft = 201,
  doubleHorizontal = 205,
};

void printAt(TextScreen& screen, int row, int column, std::string_view text) {
  screen.moveCursor(row, column);
  screen.printLine(text);
}

void printFrameChar(TextScreen& screen, int row, int column, int code) {
  printAt(screen, row, column, TextScreen::repeatChar(1, code));
}

void printEdge(TextScreen& screen, int row) {
  printAt(screen, row, boxLeft + 1, TextScreen::repeatChar(edgeLength, doubleHorizontal));
}

// A box's top edge with its corners, then its sides on each row down to the
// bottom row; the two boxes draw their bottom rows in different orders.
void printBoxTopAndSides(TextScreen& screen, int topRow, int bottomRow) {
  printEdge(screen, topRow);
  printFrameChar(screen, topRow, boxLeft, doubleTopLeft);
  printFrameChar(screen, topRow, boxRight, doubleTopRight);
  for (int row = topRow + 1; row < bottomRow; ++row) {
    printFrameChar(screen, row, boxLeft, doubleVertical);
    printFrameChar(screen, row, boxRight, doubleVertical);
  }
}

// Closes any open table as the program ends; the end is reported already,
// so a failing close has nothing left to add.
void closeFiles(Session& session) {
  try {
    session.tables.closeTable();
  } catch (const RuntimeError&) {
  }
}

}  // namespace

void showTitleScreen(Session& session) {
  TextScreen& screen = session.screen;
  screen.clearScreen();
  screen.setColours(1, 3);
  screen.clearScreen();
  screen.setColours(15, 1);
  printAt(screen, 2, 1, heading);
  printAt(screen, 6, 21, title);
  printAt(screen, 7, 21, subtitle);

  screen.setColours(14, 9);
  printBoxTopAndSides(screen, 5, 8);
  printEdge(screen, 8);
  printFrameChar(screen, 8, boxLeft, doubleBottomLeft);
  printFrameChar(screen, 8, boxRight, doubleBottomRight);

  printBoxTopAndSides(screen, 11, 19);
  printFrameChar(screen, 19, boxLeft, doubleBottomLeft);
  printFrameChar(screen, 19, boxRight, doubleBottomRight);
  printEdge(screen, 19);

  screen.setColours(0, 0);
  const std::string shadowSide = TextScreen::repeatChar(2, ' ');
  const std::string shadowBottom = TextScreen::repeatChar(43, ' ');
  for (int row = 6; row <= 8; ++row) printAt(screen, row, 63, shadowSide);
  printAt(screen, 9, 22, shadowBottom);
  for (int row = 12; row <= 20; ++row) printAt(screen, row, 63, shadowSide);
  printAt(screen, 20, 22, shadowBottom);

  screen.setColours(15, 1);
  int row = 12;
  for (std::string_view line : description) printAt(screen, row++, 21, line);

  printAt(screen, 25, 1, prompt);
  screen.moveCursor(25, 55);
  session.titleLine = screen.readLine("");
}

void runDesignLoop(Session& session) {
  for (;;) {
    resetVariables(session);
    enterParameters(session);
    computeComponentValues(session);
    drawSchematic(session);
    showResults(session);
  }
}

int runProgram(Session& session) {
  try {
    try {
      showTitleScreen(session);
      runDesignLoop(session);
    } catch (const RuntimeError& error) {
      closeFiles(session);
      session.screen.fatalError(error);
    }
  } catch (const ProgramExit& exit) {
    closeFiles(session);
    return exit.status;
  } catch (const ConsoleClosed&) {
    closeFiles(session);
    return 0;
  }
}

}  // namespace korvanis
