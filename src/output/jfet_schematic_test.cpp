#include "output/jfet_schematic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/snapshot.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr int rows = 30;
constexpr int columns = Console::columns;

// The parts list of the 1 kHz, 15 V design on the J113 and NE5534, as the
// panel prints it.
std::vector<JfetPanelLine> thousandHertzLines() {
  const std::string ohm(1, static_cast<char>(234));
  return {
      {"R1", " 10.7 K" + ohm},  {"R2", " 10.7 K" + ohm}, {"R3", " 8.87 K" + ohm},
      {"R4", " 3.9 K" + ohm},   {"R5", " 100 K" + ohm},  {"R6", " 100 K" + ohm},
      {"R7", " 3.9 M" + ohm},   {"R8", " 1.3 M" + ohm},  {"R9", " 5.23 M" + ohm},
      {"R10", " 62 K" + ohm},   {"R11", " 1 K" + ohm},   {"R12", " 357 " + ohm},
      {"R13", " 2.05 K" + ohm}, {"R14", " 357 " + ohm},  {"R15", " 2.05 K" + ohm},
      {"C1", " .015 uf"},       {"C2", " .015 uf"},      {"C3", " .68 uf"},
      {"C4", " .012 uf"},       {"C5", " .1 uf"},        {"C6", " .018 uf"},
      {"C7", " 1.2 uf"},        {"Q1", " J113"},         {"D1", " 1N914"},
      {"D2", " 1N914"},         {"D3", " 2N3904"},       {"D4", " 2N3904"},
      {"IC1", " NE5534"},       {"IC2", " NE5534"},      {"Freq", " 1 KHz"},
      {"Vcc/ee", "+- 15 Vdc"},  {"Vout", " 5 Vpk"},
  };
}

std::string rowText(const Console& console, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(console.gridCell(row, column).code);
  return text;
}

TEST(JfetSchematic, MatchesTheReviewedImage) {
  Console console;
  GraphicsScreen graphics(console);
  TextScreen screen(console);
  drawJfetSchematicPicture(graphics);
  printJfetSchematicLabels(screen);
  printJfetPartsList(graphics, screen, thousandHertzLines());
  EXPECT_TRUE(testing::matchesGoldenImage(renderScreen(console), "jfet_schematic"));
}

// Every label stands on the blue field, clear of the lines and of the
// other labels: the picture alone has nothing but blue in its cells.
TEST(JfetSchematic, LabelsStandClearOfTheLines) {
  Console picture;
  GraphicsScreen pictureGraphics(picture);
  drawJfetSchematicPicture(pictureGraphics);
  Console labelled;
  GraphicsScreen graphics(labelled);
  TextScreen screen(labelled);
  drawJfetSchematicPicture(graphics);
  printJfetSchematicLabels(screen);
  int cells = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (labelled.gridCell(row, column).foreground < 0) continue;
      ++cells;
      int covered = 0;
      for (int y = (row - 1) * Console::cellHeight; y < row * Console::cellHeight; ++y) {
        for (int x = (column - 1) * Console::cellWidth; x < column * Console::cellWidth; ++x)
          covered += picture.pixel(x, y) != 1 ? 1 : 0;
      }
      EXPECT_EQ(covered, 0) << "the label cell at row " << row << ", column " << column
                            << " covers drawn pixels";
    }
  }
  // Every reference of the circuit, and the terminals' and inputs' names.
  EXPECT_GT(cells, 90);
}

// Four columns of eight from row 21, each value six columns after its
// reference or one after a longer one; a 33rd line is left out.
TEST(JfetSchematic, PanelFillsFourColumnsOfEight) {
  Console console;
  GraphicsScreen graphics(console);
  TextScreen screen(console);
  drawJfetSchematicPicture(graphics);
  std::vector<JfetPanelLine> lines = thousandHertzLines();
  lines.push_back({"X1", " spare"});
  printJfetPartsList(graphics, screen, lines);

  struct Expected {
    int row;
    int column;
    std::string text;
  };
  const std::string ohm(1, static_cast<char>(234));
  const Expected expected[] = {
      {21, 3, "R1     10.7 K" + ohm},
      {23, 3, "R3     8.87 K" + ohm},
      {28, 3, "R8     1.3 M" + ohm},
      {21, 22, "R9     5.23 M" + ohm},
      {28, 22, "C1     .015 uf"},
      {28, 41, "D1     1N914"},
      {27, 60, "Vcc/ee +- 15 Vdc"},
      {28, 60, "Vout   5 Vpk"},
      {1, 28, "ZUVO - KORVANIS OSCILLATOR"},
  };
  for (const Expected& line : expected) {
    const int last = line.column + static_cast<int>(line.text.size()) - 1;
    EXPECT_EQ(rowText(console, line.row, line.column, last), line.text) << line.text;
  }
  EXPECT_EQ(console.gridCell(29, 3).foreground, -1);
  EXPECT_EQ(console.gridCell(21, 79).foreground, -1);
  // Yellow, as the results panel.
  EXPECT_EQ(console.gridCell(21, 3).foreground, 14);
}

}  // namespace
}  // namespace korvanis
