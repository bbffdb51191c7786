#include "output/schematic.h"

#include <initializer_list>
#include <string_view>

namespace korvanis {

namespace {

// A point to start from and the turtle strings drawn on from it, one call each.
void trace(GraphicsScreen& graphics, int x, int y, std::initializer_list<std::string_view> moves) {
  graphics.plotPoint(x, y);
  for (const std::string_view move : moves) graphics.drawTurtle(move);
}

void drawFrameAndPanel(GraphicsScreen& graphics) {
  graphics.openGraphicsScreen();
  graphics.setForeground(15);
  graphics.drawBox(1, 16, 638, 463);
  graphics.fillRegion(2, 18, 1, 15);
  graphics.drawBox(475, 190, 630, 420);
  graphics.fillRegion(476, 231, 0, 15);
  trace(graphics, 538, 190, {"D230"});
}

void drawPositiveFeedback(GraphicsScreen& graphics) {
  graphics.drawLine(390, 147, 512, 147);
  trace(graphics, 451, 147, {"U117", "L150"});
  trace(graphics, 301, 20, {"D20"});
  trace(graphics, 296, 20, {"D20"});
  // On to R1 and down its zigzag, over to R2 and down its zigzag, round to C2.
  trace(graphics, 296, 30,
        {"L220", "D19", "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D47",  "R50",
         "D30",  "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D30", "L100", "U59"});
  trace(graphics, 16, 217, {"R20"});
  trace(graphics, 16, 212, {"R20"});
  trace(graphics, 26, 212, {"U56", "R50", "D1"});
  trace(graphics, 76, 275, {"D70"});
  trace(graphics, 66, 345, {"R20"});
  trace(graphics, 69, 350, {"R14"});
  trace(graphics, 72, 355, {"R8"});
}

void drawNegativeFeedback(GraphicsScreen& graphics) {
  // Down from the output node, left through R6, R5 and R3, down through R4.
  trace(graphics, 451, 147,
        {"D100", "L20", "H5",   "G10", "H10", "G10", "H10", "G10", "H5",  "L20", "H5",  "G10",
         "H10",  "G10", "H10",  "G10", "H5",  "L20", "H5",  "G10", "H10", "G10", "H10", "G10",
         "H5",   "L20", "D100", "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D20"});
  trace(graphics, 181, 428, {"R20"});
  trace(graphics, 184, 433, {"R14"});
  trace(graphics, 187, 438, {"R8"});
  trace(graphics, 319, 170, {"L128"});
  trace(graphics, 191, 170, {"D76", "L2"});
}

void drawDiodesAndWiper(GraphicsScreen& graphics) {
  trace(graphics, 280, 246, {"D80", "L40"});
  trace(graphics, 230, 326, {"L41"});
  trace(graphics, 190, 285, {"R41"});
  trace(graphics, 240, 285, {"R41"});
  trace(graphics, 230, 275, {"D20"});
  trace(graphics, 230, 285, {"E10", "D20", "H10"});
  trace(graphics, 240, 316, {"D20"});
  trace(graphics, 240, 326, {"H10", "D20", "E10"});
  trace(graphics, 280, 246, {"U20", "R46", "D15"});
  trace(graphics, 326, 241, {"H5"});
  trace(graphics, 326, 241, {"E5"});
}

void drawAmplifier(GraphicsScreen& graphics) {
  trace(graphics, 319, 125, {"L244"});
  graphics.drawLine(319, 95, 319, 190);
  graphics.drawLine(360, 166, 360, 200);
  graphics.drawLine(360, 85, 360, 124);
  graphics.drawLine(319, 95, 390, 147);
  graphics.drawLine(319, 190, 390, 147);
}

void drawTerminalsAndJunctions(GraphicsScreen& graphics) {
  struct Circle {
    int x;
    int y;
    int radius;
  };
  static constexpr Circle circles[] = {
      {515, 147, 3}, {360, 203, 3}, {360, 83, 3},  {191, 247, 2}, {451, 147, 2}, {280, 247, 2},
      {191, 326, 2}, {191, 285, 2}, {280, 285, 2}, {76, 125, 2},  {76, 156, 2},  {76, 276, 2},
  };
  for (const Circle& circle : circles) graphics.drawCircle(circle.x, circle.y, circle.radius);
}

}  // namespace

void printSchematicLabels(TextScreen& screen) {
  struct Label {
    int row;
    int column;
    std::string_view text;
  };
  static constexpr Label labels[] = {
      {5, 44, "+Vcc"},  {4, 37, "C1"},  {5, 12, "R1"},  {14, 44, "-Vee"},
      {14, 6, "C2"},    {14, 14, "R2"}, {15, 30, "R3"}, {17, 41, "R5"},
      {17, 51, "R6"},   {19, 32, "D1"}, {22, 32, "D2"}, {24, 26, "R4"},
      {10, 66, "Vout"}, {8, 42, "+"},   {11, 42, "-"},  {10, 43, "IC1"},
  };
  for (const Label& label : labels) {
    screen.moveCursor(label.row, label.column);
    screen.printLine(label.text);
  }
}

void drawSchematicPicture(GraphicsScreen& graphics) {
  drawFrameAndPanel(graphics);
  drawPositiveFeedback(graphics);
  drawNegativeFeedback(graphics);
  drawDiodesAndWiper(graphics);
  drawAmplifier(graphics);
  drawTerminalsAndJunctions(graphics);
}

void drawSchematic(Session& session) {
  if (session.state.startingOver()) return;
  drawSchematicPicture(session.graphics);
  printSchematicLabels(session.screen);
}

}  // namespace korvanis
