/*
 * Checks the drawing surface pixel by pixel against a real Console, with no mock in between. A
 * test draws through GraphicsScreen, reads the result back from the console's raster as a set of
 * lit coordinates or a count per colour, and compares it with pixels worked out by hand or by a
 * simpler rule. The pen is checked along with the pixels, because turtle strings start where the
 * previous operation left it. Tests that draw several pictures wipe the raster between them, while
 * pen and foreground carry over.
 */
#include "output/graphics_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/program_errors.h"

namespace korvanis {
namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

// Gives each test a new console already switched to graphics, so a test starts with a blank
// raster, foreground 15 and the pen at (0, 0).
class GraphicsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { graphics.openGraphicsScreen(); }

  // Every pixel that is not colour 0.
  [[nodiscard]] PixelSet litPixels() const {
    return litPixelsIn(0, 0, Console::rasterWidth - 1, Console::rasterHeight - 1);
  }
  // Both corners are inclusive and must lie on the raster. A small window keeps loops over many
  // drawings cheap, but a stray pixel outside it goes unseen.
  [[nodiscard]] PixelSet litPixelsIn(int left, int top, int right, int bottom) const {
    PixelSet lit;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        if (console.pixel(x, y) != 0) lit.insert({x, y});
      }
    }
    return lit;
  }
  // Counts over the whole raster, so an exact expected area also proves that the colour did not
  // spill anywhere else.
  [[nodiscard]] long countColour(std::uint8_t colour) const {
    return std::count(console.raster().begin(), console.raster().end(), colour);
  }
  // Reopening the screen would not do this, since openGraphicsScreen leaves a screen already in
  // graphics mode alone. Only pixels are reset; the pen and the foreground keep their values,
  // which several tests depend on.
  void clearRaster() { console.mutableRaster().fill(0); }

  // Declared before graphics, which holds a reference to it: members are built in this order and
  // destroyed in reverse, so the console outlives its user.
  Console console;
  GraphicsScreen graphics{console};
};

// Passes only if the operation throws a RuntimeError with the illegal function call code.
// Returning normally is recorded as a failure and the test goes on; an exception of another type
// is not caught here. The text in what tells the cases of a loop apart.
void expectIllegalFunctionCall(const std::function<void()>& operation, const std::string& what) {
  try {
    operation();
    ADD_FAILURE() << what << ": no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::illegalFunctionCall) << what;
  }
}

// Shifts pixels so that the centre becomes (0, 0), which lets one table of expected offsets serve
// wherever the circle is drawn.
PixelSet offsetsFrom(const PixelSet& pixels, int cx, int cy) {
  PixelSet offsets;
  for (const auto& [x, y] : pixels) offsets.insert({x - cx, y - cy});
  return offsets;
}

TEST(GraphicsScreenOpen, SwitchesFromTheTextScreenOnceAndKeepsAnOpenScreen) {
  Console console;
  // Colours and a character that differ from the graphics defaults, so the checks below can tell a
  // real reset from values that were there already.
  console.setColours(14, 1);
  console.putChar(3, 3, 'A', 0x1E);
  GraphicsScreen graphics(console);
  graphics.openGraphicsScreen();
  EXPECT_EQ(console.mode(), ScreenMode::graphics);
  EXPECT_EQ(console.foreground(), 15);
  EXPECT_EQ(console.background(), 0);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(std::count(console.raster().begin(), console.raster().end(), 0),
            Console::rasterWidth * Console::rasterHeight);

  graphics.setForeground(4);
  graphics.plotPoint(10, 10);
  // Away from the home position, so a second switch that reset the console would show in the
  // cursor as well as in the pixel and the foreground.
  console.setCursor(5, 7);
  graphics.openGraphicsScreen();
  EXPECT_EQ(console.pixel(10, 10), 4);
  EXPECT_EQ(console.foreground(), 4);
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 7);
}

TEST_F(GraphicsScreenTest, ForegroundColoursEveryDrawingOperation) {
  graphics.setForeground(4);
  EXPECT_EQ(console.foreground(), 4);
  EXPECT_EQ(console.background(), 0);
  graphics.plotPoint(1, 1);
  graphics.drawLine(10, 10, 20, 10);
  graphics.drawBox(30, 30, 40, 40);
  graphics.drawCircle(100, 100, 3);
  graphics.plotPoint(200, 200);
  graphics.drawTurtle("R5");
  // litPixels takes in any nonzero colour, so equal totals mean that no operation drew in a colour
  // other than 4.
  EXPECT_EQ(countColour(4), static_cast<long>(litPixels().size()));
  EXPECT_EQ(console.pixel(20, 10), 4);
  EXPECT_EQ(console.pixel(205, 200), 4);
}

TEST_F(GraphicsScreenTest, ColourArgumentsOutsideTheSixteenColoursAreIllegal) {
  // -1 and 16 sit just outside the valid range 0 to 15; 255 would still fit in a pixel's byte, so
  // it has to be refused by the range check.
  for (const int colour : {-1, 16, 255}) {
    const std::string which = std::to_string(colour);
    expectIllegalFunctionCall([&] { graphics.setForeground(colour); }, "foreground " + which);
    expectIllegalFunctionCall([&] { graphics.fillRegion(5, 5, colour, 15); }, "paint " + which);
    expectIllegalFunctionCall([&] { graphics.fillRegion(5, 5, 1, colour); }, "border " + which);
  }
  // The colour is checked before anything is changed, so the rejected calls leave foreground 15
  // and a blank raster.
  EXPECT_EQ(console.foreground(), 15);
  EXPECT_TRUE(litPixels().empty());
}

TEST_F(GraphicsScreenTest, SlopedLineStepsItsMinorAxisEarly) {
  graphics.drawLine(319, 95, 390, 147);
  const PixelSet lit = litPixels();
  // The extents are 71 and 52, so x is the major axis and gives 71 + 1 pixels. The error starts at
  // 4 * 52 - 71 = 137 and goes to 61, then -15: two diagonal steps reach (321, 97), and the
  // negative value makes the next step flat, to (322, 97).
  EXPECT_EQ(lit.size(), 72u);
  for (const Pixel& pixel : std::vector<Pixel>{{319, 95},
                                               {320, 96},
                                               {321, 97},
                                               {322, 97},
                                               {323, 98},
                                               {388, 146},
                                               {389, 147},
                                               {390, 147}}) {
    EXPECT_TRUE(lit.contains(pixel)) << pixel.first << "," << pixel.second;
  }
  // A midpoint rasteriser would not be on row 97 yet at x = 322's neighbour.
  EXPECT_FALSE(lit.contains({321, 96}));
  EXPECT_EQ(graphics.pen(), (Point{390, 147}));

  // Drawn the other way round it is the same line, from the smaller-x end.
  clearRaster();
  // The rasteriser swaps the ends when x1 is larger, so the pixels match exactly, but the pen
  // still goes to the second point as given.
  graphics.drawLine(390, 147, 319, 95);
  EXPECT_EQ(litPixels(), lit);
  EXPECT_EQ(graphics.pen(), (Point{319, 95}));
}

// Every line covers each step of its major axis once and ends on its far end
// pixel, whatever its direction.
TEST_F(GraphicsScreenTest, EveryLineEndsOnItsFarEndWithOnePixelPerMajorStep) {
  constexpr int cx = 100;
  constexpr int cy = 100;
  for (int dx = -13; dx <= 13; ++dx) {
    for (int dy = -13; dy <= 13; ++dy) {
      clearRaster();
      graphics.drawLine(cx, cy, cx + dx, cy + dy);
      // The window reaches 20 pixels each way while the lines reach 13, so overshoot by a few
      // pixels would be caught without scanning the full raster for each of the 729 lines.
      const PixelSet lit = litPixelsIn(cx - 20, cy - 20, cx + 20, cy + 20);
      const int major = std::max(std::abs(dx), std::abs(dy));
      SCOPED_TRACE(::testing::Message() << "dx " << dx << " dy " << dy);
      EXPECT_EQ(lit.size(), static_cast<std::size_t>(major + 1));
      EXPECT_TRUE(lit.contains({cx, cy}));
      EXPECT_TRUE(lit.contains({cx + dx, cy + dy}));
      std::set<int> along;
      // Collects the coordinates on the longer axis. If two pixels shared one, the set would be
      // smaller than the number of lit pixels. For equal extents either axis works, as each step
      // is then diagonal.
      for (const auto& [x, y] : lit) along.insert(std::abs(dx) >= std::abs(dy) && dx != 0 ? x : y);
      EXPECT_EQ(along.size(), lit.size());
    }
  }
}

TEST_F(GraphicsScreenTest, StraightAndDiagonalLinesSetExactlyTheirSegment) {
  struct Case {
    int x1, y1, x2, y2;
    int stepX, stepY;
  };
  // The last case has both ends on one point: its length is 0 and exactly one pixel is expected.
  for (const Case& c : std::vector<Case>{{10, 20, 30, 20, 1, 0},
                                         {30, 20, 10, 20, -1, 0},
                                         {7, 40, 7, 5, 0, -1},
                                         {7, 5, 7, 40, 0, 1},
                                         {50, 50, 70, 70, 1, 1},
                                         {70, 50, 50, 70, -1, 1},
                                         {50, 70, 70, 50, 1, -1},
                                         {9, 9, 9, 9, 0, 0}}) {
    clearRaster();
    graphics.drawLine(c.x1, c.y1, c.x2, c.y2);
    PixelSet expected;
    const int length = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
    for (int i = 0; i <= length; ++i) expected.insert({c.x1 + i * c.stepX, c.y1 + i * c.stepY});
    EXPECT_EQ(litPixels(), expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(GraphicsScreenTest, FrameBoxAndFillMakeTheBlueField) {
  graphics.drawBox(1, 16, 638, 463);
  EXPECT_EQ(graphics.pen(), (Point{638, 463}));
  graphics.fillRegion(2, 18, 1, 15);
  EXPECT_EQ(graphics.pen(), (Point{2, 18}));

  // The outline occupies columns 1 and 638 and rows 16 and 463, leaving 636 columns by 446 rows
  // inside. The outline count takes the two full rows of 638, then the sides without their
  // corners.
  EXPECT_EQ(countColour(1), 636L * 446L);
  EXPECT_EQ(countColour(1), 283656L);
  EXPECT_EQ(countColour(15), 2L * 638L + 2L * 446L);
  for (int y = 0; y < Console::rasterHeight; ++y) {
    for (int x = 0; x < Console::rasterWidth; ++x) {
      const bool inside = x >= 2 && x <= 637 && y >= 17 && y <= 462;
      const bool outline = !inside && x >= 1 && x <= 638 && y >= 16 && y <= 463;
      const int expected = inside ? 1 : outline ? 15 : 0;
      // A fatal assertion, so a wrong fill stops at its first bad pixel instead of reporting up to
      // 307200 of them.
      ASSERT_EQ(console.pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(GraphicsScreenTest, FillStopsAtTheBorderColourOnlyAndNeverLeaksDiagonally) {
  // A diamond of 45-degree sides: the fill inside must not slip through the
  // diagonal steps. A red line under it does not stop the fill.
  graphics.setForeground(4);
  graphics.drawLine(60, 90, 140, 90);
  graphics.setForeground(15);
  graphics.plotPoint(100, 50);
  // From (100, 50) the moves pass (130, 80), (100, 110) and (70, 80) and return to the start,
  // closing the outline. It is drawn after the red line, so where they cross, at (80, 90) and
  // (120, 90), the border colour wins.
  graphics.drawTurtle("F30G30H30E30");
  graphics.fillRegion(100, 60, 2, 15);
  EXPECT_EQ(graphics.pen(), (Point{100, 60}));
  EXPECT_EQ(console.pixel(100, 100), 2);
  EXPECT_EQ(console.pixel(81, 90), 2);   // the red line inside is painted over
  EXPECT_EQ(console.pixel(80, 90), 15);  // the diamond's side stays
  EXPECT_EQ(console.pixel(79, 90), 4);   // the red line outside is untouched
  EXPECT_EQ(console.pixel(0, 0), 0);
  EXPECT_EQ(console.pixel(86, 64), 15);
  EXPECT_EQ(console.pixel(85, 64), 0);  // just outside a sloped side
  // Inside a diamond of half-diagonal 30: rows 51..109, |x-100| < 30 - |y-80|.
  long inside = 0;
  // A row at distance k from row 80 holds 2 * (29 - k) + 1 inner pixels: 59 on the middle row and
  // 1 at either tip, 1741 in total. The red pixels inside are part of that count.
  for (int y = 51; y <= 109; ++y) inside += 2 * (29 - std::abs(y - 80)) + 1;
  EXPECT_EQ(countColour(2), inside);
}

TEST_F(GraphicsScreenTest, FillReachesEveryArmOfAWindingArea) {
  // A comb: three teeth hanging from a bar, seeded in the last tooth, so the
  // fill has to turn upwards and back down into the other teeth.
  graphics.drawBox(10, 10, 70, 60);
  // The dividers start at row 20 while the box's interior starts at row 11, so rows 11 to 19 form
  // the only passage between the teeth.
  graphics.drawLine(30, 20, 30, 60);
  graphics.drawLine(50, 20, 50, 60);
  graphics.fillRegion(60, 55, 9, 15);
  EXPECT_EQ(console.pixel(20, 55), 9);
  EXPECT_EQ(console.pixel(40, 55), 9);
  EXPECT_EQ(console.pixel(40, 15), 9);
  // The interior is 59 by 49, and each divider takes 40 of its pixels, rows 20 to 59; row 60
  // belongs to the box.
  EXPECT_EQ(countColour(9), 59L * 49L - 2L * 40L);
  EXPECT_EQ(console.pixel(9, 9), 0);
}

TEST_F(GraphicsScreenTest, FillEdgeCases) {
  // Nothing but the screen edge to stop it.
  graphics.fillRegion(320, 240, 3, 15);
  EXPECT_EQ(countColour(3), Console::rasterWidth * Console::rasterHeight);

  // A seed of the border colour changes nothing.
  clearRaster();
  graphics.drawBox(10, 10, 20, 20);
  // (10, 15) lies on the box's left side. The pen is moved before the border test, so it changes
  // even though nothing is painted.
  graphics.fillRegion(10, 15, 1, 15);
  EXPECT_EQ(countColour(1), 0);
  EXPECT_EQ(graphics.pen(), (Point{10, 15}));

  // An area holding some of the paint colour already is still filled, and the
  // fill ends.
  graphics.setForeground(1);
  graphics.drawLine(12, 12, 18, 18);
  // The seed is on one side of the diagonal. Only the border colour stops the fill, so it crosses
  // the line of colour 1 and covers all 81 interior pixels.
  graphics.fillRegion(15, 13, 1, 15);
  EXPECT_EQ(countColour(1), 9L * 9L);

  // A seed off the raster paints nothing but moves the pen.
  clearRaster();
  graphics.fillRegion(-3, 700, 1, 15);
  EXPECT_EQ(countColour(1), 0);
  EXPECT_EQ(graphics.pen(), (Point{-3, 700}));
}

TEST_F(GraphicsScreenTest, CirclesAreOutlinesOfTheirExactPixels) {
  struct Case {
    int radius;
    PixelSet offsets;
  };
  // Radius 2 starts with d = -1 at offset (0, 2), moves to (1, 2) with d = 2, then to (2, 1),
  // which only repeats mirrored pixels: 12 in all. Radius 0 sets the centre alone.
  const std::vector<Case> cases{
      {0, {{0, 0}}},
      {2,
       {{0, -2},
        {0, 2},
        {-2, 0},
        {2, 0},
        {-1, -2},
        {1, -2},
        {-1, 2},
        {1, 2},
        {-2, -1},
        {2, -1},
        {-2, 1},
        {2, 1}}},
      {3,
       {{0, -3},
        {0, 3},
        {-3, 0},
        {3, 0},
        {-1, -3},
        {1, -3},
        {-1, 3},
        {1, 3},
        {-3, -1},
        {3, -1},
        {-3, 1},
        {3, 1},
        {-2, -2},
        {2, -2},
        {-2, 2},
        {2, 2}}},
  };
  for (const Case& c : cases) {
    clearRaster();
    graphics.drawCircle(191, 247, c.radius);
    EXPECT_EQ(offsetsFrom(litPixels(), 191, 247), c.offsets) << "radius " << c.radius;
    EXPECT_EQ(graphics.pen(), (Point{191, 247}));
  }
  clearRaster();
  graphics.drawCircle(191, 247, 2);
  EXPECT_EQ(console.pixel(189, 246), 15);
  EXPECT_EQ(console.pixel(193, 248), 15);
  EXPECT_EQ(console.pixel(191, 247), 0);

  // A larger circle stays a closed ring: one pixel per row on its left side.
  clearRaster();
  graphics.drawCircle(300, 300, 40);
  for (int y = 260; y <= 340; ++y) {
    int onRow = 0;
    for (int x = 250; x <= 350; ++x) onRow += console.pixel(x, y) != 0 ? 1 : 0;
    // Two is the minimum, one pixel on each side; near the top and bottom the outline runs along
    // the row and lights more.
    EXPECT_GE(onRow, 2) << y;
  }
  EXPECT_EQ(console.pixel(300, 300), 0);
}

TEST_F(GraphicsScreenTest, NegativeRadiusIsIllegal) {
  // The radius is refused before any pixel is set.
  expectIllegalFunctionCall([&] { graphics.drawCircle(100, 100, -1); }, "radius -1");
  EXPECT_TRUE(litPixels().empty());
}

TEST_F(GraphicsScreenTest, TurtleMovesDrawFromThePen) {
  graphics.plotPoint(76, 156);
  graphics.drawTurtle("D1");
  // Both ends of a move are drawn, so a count of n covers n + 1 pixels, the first being the pen's
  // own.
  EXPECT_EQ(litPixels(), (PixelSet{{76, 156}, {76, 157}}));
  EXPECT_EQ(graphics.pen(), (Point{76, 157}));

  clearRaster();
  graphics.plotPoint(451, 147);
  graphics.drawTurtle("U117");
  // A separate string on purpose: it has to continue from (451, 30), where the previous call left
  // the pen.
  graphics.drawTurtle("L150");
  PixelSet expected;
  for (int y = 30; y <= 147; ++y) expected.insert({451, y});
  for (int x = 301; x <= 451; ++x) expected.insert({x, 30});
  EXPECT_EQ(litPixels(), expected);
  EXPECT_EQ(graphics.pen(), (Point{301, 30}));

  clearRaster();
  graphics.plotPoint(230, 285);
  graphics.drawTurtle("E10");
  expected.clear();
  for (int i = 0; i <= 10; ++i) expected.insert({230 + i, 285 - i});
  EXPECT_EQ(litPixels(), expected);
  EXPECT_EQ(graphics.pen(), (Point{240, 275}));
}

TEST_F(GraphicsScreenTest, TurtleMovesOfAllEightDirections) {
  struct Case {
    const char* command;
    int dx, dy;
  };
  for (const Case& c : std::vector<Case>{{"U7", 0, -7},
                                         {"D7", 0, 7},
                                         {"L7", -7, 0},
                                         {"R7", 7, 0},
                                         {"E7", 7, -7},
                                         {"F7", 7, 7},
                                         {"G7", -7, 7},
                                         {"H7", -7, -7}}) {
    clearRaster();
    graphics.plotPoint(100, 100);
    graphics.drawTurtle(c.command);
    PixelSet expected;
    // Each offset is 0, 7 or -7, so multiplying before dividing by 7 is exact and gives 0, i or
    // -i.
    for (int i = 0; i <= 7; ++i) expected.insert({100 + i * c.dx / 7, 100 + i * c.dy / 7});
    EXPECT_EQ(litPixels(), expected) << c.command;
    // Braces do not allow narrowing from a run-time int, hence the casts to the pen's 16-bit type.
    EXPECT_EQ(graphics.pen(),
              (Point{static_cast<std::int16_t>(100 + c.dx), static_cast<std::int16_t>(100 + c.dy)}))
        << c.command;
  }
}

TEST_F(GraphicsScreenTest, TurtleReadsCountsCaseAndBlanks) {
  // The same path written three ways.
  const std::vector<std::string> spellings{"U5R5D1L", "u5r5d1l", " u5 \tR5\t d l1 "};
  std::vector<PixelSet> drawn;
  for (const std::string& spelling : spellings) {
    clearRaster();
    graphics.plotPoint(50, 50);
    graphics.drawTurtle(spelling);
    // From (50, 50) the path goes to (50, 45), (55, 45), (55, 46) and (54, 46); the last move has
    // no digits in two of the spellings and counts as 1.
    EXPECT_EQ(graphics.pen(), (Point{54, 46})) << '"' << spelling << '"';
    drawn.push_back(litPixels());
  }
  // Six pixels for the first move with its start, then only the new ones, as each later move
  // begins on a pixel already lit.
  EXPECT_EQ(drawn[0].size(), 6u + 5u + 1u + 1u);
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_EQ(drawn[2], drawn[0]);

  // A count of 0 sets the pen's pixel; leading zeros are digits like others.
  clearRaster();
  graphics.plotPoint(10, 10);
  // Removes the pixel that placed the pen, so the one found after R0 must come from the turtle
  // move itself.
  clearRaster();
  graphics.drawTurtle("R0");
  EXPECT_EQ(litPixels(), (PixelSet{{10, 10}}));
  graphics.drawTurtle("D007");
  EXPECT_EQ(graphics.pen(), (Point{10, 17}));
  graphics.drawTurtle("");
  EXPECT_EQ(graphics.pen(), (Point{10, 17}));
}

TEST_F(GraphicsScreenTest, TurtleRejectsEverythingButItsMoves) {
  for (const char* commands : {"X5", "U5Z", "M10,10", "5", "U5,", "B", "-U5"}) {
    // Moves ahead of a bad letter are carried out before the error, as U5 is in "U5Z", so the pen
    // is put back for each string.
    graphics.plotPoint(100, 100);
    expectIllegalFunctionCall([&] { graphics.drawTurtle(commands); }, commands);
  }
  // A count beyond what the 16-bit pen can take.
  expectIllegalFunctionCall([&] { graphics.drawTurtle("R40000"); }, "R40000");
}

TEST_F(GraphicsScreenTest, PenFollowsEveryOperation) {
  graphics.plotPoint(12, 34);
  EXPECT_EQ(graphics.pen(), (Point{12, 34}));
  graphics.drawLine(1, 2, 3, 4);
  EXPECT_EQ(graphics.pen(), (Point{3, 4}));
  // The pen takes the second corner as given, even when it is the upper left one.
  graphics.drawBox(50, 60, 20, 30);
  EXPECT_EQ(graphics.pen(), (Point{20, 30}));
  graphics.fillRegion(300, 300, 1, 15);
  EXPECT_EQ(graphics.pen(), (Point{300, 300}));
  graphics.drawCircle(40, 41, 3);
  EXPECT_EQ(graphics.pen(), (Point{40, 41}));
  graphics.drawTurtle("R10");
  graphics.drawTurtle("D5");
  EXPECT_EQ(graphics.pen(), (Point{50, 46}));
  graphics.setForeground(7);
  EXPECT_EQ(graphics.pen(), (Point{50, 46}));
}

TEST_F(GraphicsScreenTest, PixelsOffTheRasterAreSkippedAndThePenStillMoves) {
  // -1, 640 and 480 are the first coordinates past the left, right and bottom edges.
  graphics.plotPoint(-1, 0);
  graphics.plotPoint(640, 5);
  graphics.plotPoint(5, 480);
  EXPECT_TRUE(litPixels().empty());
  EXPECT_EQ(graphics.pen(), (Point{5, 480}));

  graphics.drawLine(-10, -10, 10, 10);
  PixelSet expected;
  for (int i = 0; i <= 10; ++i) expected.insert({i, i});
  EXPECT_EQ(litPixels(), expected);

  clearRaster();
  graphics.plotPoint(5, 5);
  graphics.drawTurtle("L10");
  // The pen may lie off the raster, and it is not clamped to the edge; otherwise the R10 that
  // follows would end at (10, 5) instead of back at (5, 5).
  EXPECT_EQ(graphics.pen(), (Point{-5, 5}));
  graphics.drawTurtle("R10");
  EXPECT_EQ(graphics.pen(), (Point{5, 5}));
  expected.clear();
  for (int x = 0; x <= 5; ++x) expected.insert({x, 5});
  EXPECT_EQ(litPixels(), expected);

  clearRaster();
  graphics.drawCircle(0, 479, 3);
  // With the centre in the bottom left corner only offsets with x >= 0 and y <= 0 are on the
  // raster, which leaves 5 of the 16 pixels of radius 3.
  EXPECT_EQ(offsetsFrom(litPixels(), 0, 479),
            (PixelSet{{0, -3}, {3, 0}, {1, -3}, {3, -1}, {2, -2}}));
  graphics.drawBox(630, 470, 650, 490);
  // The top side is cut at column 639 and the left side at row 479, while the pen still goes to
  // the corner beyond both edges.
  EXPECT_EQ(console.pixel(639, 470), 15);
  EXPECT_EQ(console.pixel(630, 479), 15);
  EXPECT_EQ(graphics.pen(), (Point{650, 490}));
}

}  // namespace
}  // namespace korvanis
