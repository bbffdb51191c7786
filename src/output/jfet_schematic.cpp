#include "output/jfet_schematic.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace korvanis {

namespace {

constexpr std::string_view heading =
    "                           ZUVO - KORVANIS OSCILLATOR                           ";
constexpr int panelColour = 14;  // yellow, as the results panel

// The rails and nodes the drawing is laid out on.
constexpr int topBus = 30;          // the bridge's series arm and the output, to Vout
constexpr int controlBus = 306;     // the control filter back to R6
constexpr int outputColumn = 275;   // IC1's output node, down to the limiter
constexpr int inputColumn = 180;    // IC1's - input, down through the limiter's diodes
constexpr int legColumn = 140;      // R4 and Q1's drain and source
constexpr int gateColumn = 70;      // the gate's node and R6
constexpr int sumColumn = 420;      // IC2's - input, the integrator's sum
constexpr int integratorOut = 545;  // IC2's output node
constexpr int returnColumn = 625;   // the control filter's output, down to the bus

void move(GraphicsScreen& graphics, char letter, int count) {
  std::string command(1, letter);
  command += std::to_string(count);
  graphics.drawTurtle(command);
}

// A resistor's zigzag of `halves` half-waves, 10 pixels each, from
// (x, y): down, right or left, 5 pixels either side of its line.
void zigzag(GraphicsScreen& graphics, int x, int y, int halves, char first, char second) {
  graphics.plotPoint(x, y);
  move(graphics, first, 5);
  char last = first;
  for (int i = 1; i < halves; ++i) {
    last = i % 2 == 1 ? second : first;
    move(graphics, last, 10);
  }
  move(graphics, last == first ? second : first, 5);
}
void resistorDown(GraphicsScreen& graphics, int x, int y, int halves) {
  zigzag(graphics, x, y, halves, 'F', 'G');
}
void resistorRight(GraphicsScreen& graphics, int x, int y, int halves) {
  zigzag(graphics, x, y, halves, 'E', 'F');
}
void resistorLeft(GraphicsScreen& graphics, int x, int y, int halves) {
  zigzag(graphics, x, y, halves, 'H', 'G');
}

// A capacitor in a vertical lead: plates 20 wide at y and y + 5.
void capacitorAcross(GraphicsScreen& graphics, int x, int y) {
  graphics.drawLine(x - 10, y, x + 10, y);
  graphics.drawLine(x - 10, y + 5, x + 10, y + 5);
}
// A capacitor in a horizontal lead: plates 14 high at x and x + 5.
void capacitorAlong(GraphicsScreen& graphics, int x, int y) {
  graphics.drawLine(x, y - 7, x, y + 7);
  graphics.drawLine(x + 5, y - 7, x + 5, y + 7);
}

// A diode in a horizontal lead, 10 long and 14 high, its bar at `tip`.
void diodeAlong(GraphicsScreen& graphics, int tip, int y, bool pointsLeft) {
  const int base = pointsLeft ? tip + 10 : tip - 10;
  graphics.drawLine(tip, y - 7, tip, y + 7);
  graphics.drawLine(base, y - 7, base, y + 7);
  graphics.drawLine(base, y - 7, tip, y);
  graphics.drawLine(base, y + 7, tip, y);
}
// A diode in a vertical lead pointing down, its bar at `tip`.
void diodeDown(GraphicsScreen& graphics, int x, int tip) {
  graphics.drawLine(x - 7, tip, x + 7, tip);
  graphics.drawLine(x - 7, tip - 10, x + 7, tip - 10);
  graphics.drawLine(x - 7, tip - 10, x, tip);
  graphics.drawLine(x + 7, tip - 10, x, tip);
}

// The ground symbol under the lead that ends at (x, y).
void ground(GraphicsScreen& graphics, int x, int y) {
  graphics.drawLine(x - 10, y, x + 10, y);
  graphics.drawLine(x - 7, y + 5, x + 7, y + 5);
  graphics.drawLine(x - 4, y + 10, x + 4, y + 10);
}

// An op-amp: a triangle from its left side to the apex.
void amplifier(GraphicsScreen& graphics, int left, int top, int bottom, int apex) {
  const int middle = (top + bottom) / 2;
  graphics.drawLine(left, top, left, bottom);
  graphics.drawLine(left, top, apex, middle);
  graphics.drawLine(left, bottom, apex, middle);
}

void drawFrameAndPanel(GraphicsScreen& graphics) {
  graphics.openGraphicsScreen();
  graphics.setForeground(15);
  graphics.drawBox(1, 16, 638, 463);
  graphics.fillRegion(2, 18, 1, 15);
  graphics.drawBox(12, 316, 627, 452);
  graphics.fillRegion(13, 318, 0, 15);
  for (const int x : {164, 316, 468}) graphics.drawLine(x, 316, x, 452);
}

// IC1 with the bridge: C1 and R1 in series from the output, R2 and C2 in
// parallel to ground, their node on the + input.
void drawBridge(GraphicsScreen& graphics) {
  amplifier(graphics, 200, 60, 140, 260);
  graphics.drawLine(228, 79, 228, 50);
  graphics.drawLine(228, 121, 228, 150);
  graphics.drawLine(260, 100, outputColumn, 100);
  graphics.drawLine(outputColumn, 100, outputColumn, topBus);
  graphics.drawLine(outputColumn, topBus, 155, topBus);
  capacitorAlong(graphics, 150, topBus);
  graphics.drawLine(150, topBus, 60, topBus);
  graphics.drawLine(60, topBus, 60, 36);
  resistorDown(graphics, 60, 36, 3);
  graphics.drawLine(60, 66, 60, 92);
  graphics.drawLine(60, 76, 200, 76);
  graphics.drawLine(35, 92, 85, 92);
  graphics.drawLine(35, 92, 35, 118);
  capacitorAcross(graphics, 35, 118);
  graphics.drawLine(35, 123, 35, 150);
  graphics.drawLine(85, 92, 85, 100);
  resistorDown(graphics, 85, 100, 4);
  graphics.drawLine(85, 140, 85, 150);
  graphics.drawLine(35, 150, 85, 150);
  graphics.drawLine(60, 150, 60, 165);
  ground(graphics, 60, 165);
}

// R3 from the output to the - input; R4 from there to Q1's drain; the
// half-voltage network C3, R5 from the drain and R6 from the control bus
// to the gate.
void drawGainLeg(GraphicsScreen& graphics) {
  graphics.drawLine(200, 124, inputColumn, 124);
  graphics.drawLine(inputColumn, 124, inputColumn, 262);
  graphics.drawLine(inputColumn, 170, 210, 170);
  resistorRight(graphics, 210, 170, 4);
  graphics.drawLine(250, 170, outputColumn, 170);
  graphics.drawLine(inputColumn, 170, legColumn, 170);
  graphics.drawLine(legColumn, 170, legColumn, 175);
  resistorDown(graphics, legColumn, 175, 4);
  graphics.drawLine(legColumn, 215, legColumn, 238);
  // Q1: the channel, drain and source to the right, the gate's arrow
  // from the left into the channel.
  graphics.drawLine(legColumn, 238, 132, 238);
  graphics.drawLine(130, 230, 130, 258);
  graphics.drawLine(131, 230, 131, 258);
  graphics.drawLine(132, 252, legColumn, 252);
  graphics.drawLine(legColumn, 252, legColumn, 275);
  ground(graphics, legColumn, 275);
  graphics.drawLine(gateColumn, 245, 129, 245);
  graphics.drawLine(129, 245, 124, 241);
  graphics.drawLine(129, 245, 124, 249);
  graphics.drawLine(legColumn, 225, 123, 225);
  capacitorAlong(graphics, 118, 225);
  graphics.drawLine(118, 225, 110, 225);
  resistorLeft(graphics, 110, 225, 3);
  graphics.drawLine(80, 225, gateColumn, 225);
  graphics.drawLine(gateColumn, 225, gateColumn, 255);
  resistorDown(graphics, gateColumn, 255, 3);
  graphics.drawLine(gateColumn, 285, gateColumn, controlBus);
}

// The start-up limiter: R12 and R13 bias D3 from the output towards V-,
// R14 and R15 bias D4 towards V+; the diodes meet the - input.
void drawLimiter(GraphicsScreen& graphics) {
  graphics.drawLine(outputColumn, 170, outputColumn, 262);
  graphics.drawLine(inputColumn, 200, 190, 200);
  diodeAlong(graphics, 190, 200, true);
  graphics.drawLine(200, 200, 230, 200);
  resistorRight(graphics, 230, 200, 3);
  graphics.drawLine(260, 200, outputColumn, 200);
  graphics.drawLine(215, 200, 215, 210);
  resistorDown(graphics, 215, 210, 3);
  graphics.drawLine(215, 240, 215, 244);
  graphics.drawLine(inputColumn, 262, 190, 262);
  diodeAlong(graphics, 200, 262, false);
  graphics.drawLine(200, 262, 240, 262);
  resistorRight(graphics, 240, 262, 3);
  graphics.drawLine(270, 262, outputColumn, 262);
  graphics.drawLine(230, 262, 230, 270);
  resistorDown(graphics, 230, 270, 2);
  graphics.drawLine(230, 290, 230, 294);
}

// D1 from the output onto the hold C4 with its bleed R7; R8 into IC2's
// sum with the reference R9 to V-; R10 and C5, C6 and the clamp D2 from
// IC2's output back to the sum; R11 and C7 filter the control onto the
// bus back to R6.
void drawAmplitudeLoop(GraphicsScreen& graphics) {
  graphics.drawLine(outputColumn, topBus, 612, topBus);
  graphics.drawLine(320, topBus, 320, 45);
  diodeDown(graphics, 320, 55);
  graphics.drawLine(320, 55, 320, 165);
  graphics.drawLine(320, 150, 362, 150);
  capacitorAcross(graphics, 320, 165);
  graphics.drawLine(320, 170, 320, 190);
  ground(graphics, 320, 190);
  graphics.drawLine(350, 150, 350, 160);
  resistorDown(graphics, 350, 160, 3);
  graphics.drawLine(350, 190, 350, 200);
  ground(graphics, 350, 200);
  resistorRight(graphics, 362, 150, 3);
  graphics.drawLine(392, 150, 450, 150);

  amplifier(graphics, 450, 125, 215, 520);
  graphics.drawLine(450, 195, 435, 195);
  graphics.drawLine(435, 195, 435, 225);
  ground(graphics, 435, 225);
  graphics.drawLine(sumColumn, 150, sumColumn, 160);
  resistorDown(graphics, sumColumn, 160, 3);
  graphics.drawLine(sumColumn, 190, sumColumn, 194);

  graphics.drawLine(520, 170, integratorOut, 170);
  graphics.drawLine(sumColumn, 150, sumColumn, 40);
  graphics.drawLine(integratorOut, 170, integratorOut, 40);
  graphics.drawLine(sumColumn, 40, 430, 40);
  resistorRight(graphics, 430, 40, 3);
  graphics.drawLine(460, 40, 478, 40);
  capacitorAlong(graphics, 478, 40);
  graphics.drawLine(483, 40, integratorOut, 40);
  graphics.drawLine(sumColumn, 72, 465, 72);
  diodeAlong(graphics, 475, 72, false);
  graphics.drawLine(475, 72, integratorOut, 72);
  graphics.drawLine(sumColumn, 104, 470, 104);
  capacitorAlong(graphics, 470, 104);
  graphics.drawLine(475, 104, integratorOut, 104);

  graphics.drawLine(integratorOut, 170, 555, 170);
  resistorRight(graphics, 555, 170, 3);
  graphics.drawLine(585, 170, returnColumn, 170);
  graphics.drawLine(600, 170, 600, 188);
  capacitorAcross(graphics, 600, 188);
  graphics.drawLine(600, 193, 600, 210);
  ground(graphics, 600, 210);
  graphics.drawLine(returnColumn, 170, returnColumn, controlBus);
  graphics.drawLine(returnColumn, controlBus, gateColumn, controlBus);
}

void drawTerminalsAndJunctions(GraphicsScreen& graphics) {
  struct Circle {
    int x;
    int y;
    int radius;
  };
  static constexpr Circle circles[] = {
      // Terminals: IC1's supplies, Vout, the limiter's rails and R9's.
      {228, 47, 3},
      {228, 153, 3},
      {615, topBus, 3},
      {215, 247, 3},
      {230, 297, 3},
      {sumColumn, 197, 3},
      // Junctions.
      {outputColumn, 100, 2},
      {outputColumn, topBus, 2},
      {outputColumn, 170, 2},
      {outputColumn, 200, 2},
      {60, 76, 2},
      {60, 92, 2},
      {60, 150, 2},
      {inputColumn, 170, 2},
      {inputColumn, 200, 2},
      {215, 200, 2},
      {230, 262, 2},
      {legColumn, 225, 2},
      {gateColumn, 245, 2},
      {320, topBus, 2},
      {320, 150, 2},
      {350, 150, 2},
      {sumColumn, 150, 2},
      {sumColumn, 72, 2},
      {sumColumn, 104, 2},
      {integratorOut, 72, 2},
      {integratorOut, 104, 2},
      {integratorOut, 170, 2},
      {600, 170, 2},
  };
  for (const Circle& circle : circles) graphics.drawCircle(circle.x, circle.y, circle.radius);
}

constexpr int panelFirstRow = 21;
constexpr int panelRows = 8;
constexpr int panelColumns[] = {3, 22, 41, 60};
// The value after its reference, one column on from a long one.
constexpr std::size_t valueOffset = 6;

}  // namespace

void drawJfetSchematicPicture(GraphicsScreen& graphics) {
  drawFrameAndPanel(graphics);
  drawBridge(graphics);
  drawGainLeg(graphics);
  drawLimiter(graphics);
  drawAmplitudeLoop(graphics);
  drawTerminalsAndJunctions(graphics);
}

void printJfetSchematicLabels(TextScreen& screen) {
  struct Label {
    int row;
    int column;
    std::string_view text;
  };
  static constexpr Label labels[] = {
      // The bridge and IC1.
      {3, 31, "+Vcc"},
      {10, 31, "-Vee"},
      {3, 21, "C1"},
      {3, 10, "R1"},
      {8, 7, "C2"},
      {8, 13, "R2"},
      {6, 27, "+"},
      {8, 27, "-"},
      {7, 28, "IC1"},
      // The gain leg and the half-voltage network.
      {12, 28, "R3"},
      {12, 20, "R4"},
      {16, 19, "Q1"},
      {13, 15, "C3"},
      {13, 11, "R5"},
      {17, 6, "R6"},
      // The start-up limiter.
      {12, 24, "D3"},
      {14, 30, "R12"},
      {14, 24, "R13"},
      {16, 29, "-Vee"},
      {18, 22, "D4"},
      {18, 31, "R14"},
      {18, 26, "R15"},
      {19, 31, "+Vcc"},
      // The detector, the integrator and the filter.
      {3, 73, "Vout"},
      {3, 42, "D1"},
      {11, 37, "C4"},
      {11, 46, "R7"},
      {9, 47, "R8"},
      {11, 55, "R9"},
      {13, 49, "-Vee"},
      {4, 55, "R10"},
      {4, 60, "C5"},
      {6, 59, "D2"},
      {8, 59, "C6"},
      {10, 58, "-"},
      {11, 59, "IC2"},
      {12, 58, "+"},
      {10, 70, "R11"},
      {13, 72, "C7"},
  };
  for (const Label& label : labels) {
    screen.moveCursor(label.row, label.column);
    screen.printLine(label.text);
  }
}

void printJfetPartsList(GraphicsScreen& graphics, TextScreen& screen,
                        std::span<const JfetPanelLine> lines) {
  graphics.setForeground(panelColour);
  screen.moveCursor(1, 1);
  screen.printLine(heading);
  for (std::size_t i = 0; i < lines.size() && i < jfetPanelCapacity; ++i) {
    const int row = panelFirstRow + static_cast<int>(i) % panelRows;
    const int column = panelColumns[i / panelRows];
    screen.moveCursor(row, column);
    screen.printLine(lines[i].reference);
    screen.moveCursor(
        row, column + static_cast<int>(std::max(valueOffset, lines[i].reference.size() + 1)));
    screen.printLine(lines[i].value);
  }
}

}  // namespace korvanis
