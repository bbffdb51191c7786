#include "output/schematic.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/snapshot.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

constexpr int width = Console::rasterWidth;
constexpr int height = Console::rasterHeight;

struct Label {
  int row;
  int column;
  std::string_view text;
};

// Where the labels are printed.
const std::vector<Label> labels{
    {5, 44, "+Vcc"},  {4, 37, "C1"},  {5, 12, "R1"},  {14, 44, "-Vee"},
    {14, 6, "C2"},    {14, 14, "R2"}, {15, 30, "R3"}, {17, 41, "R5"},
    {17, 51, "R6"},   {19, 32, "D1"}, {22, 32, "D2"}, {24, 26, "R4"},
    {10, 66, "Vout"}, {8, 42, "+"},   {11, 42, "-"},  {10, 43, "IC1"},
};

bool inLabelCell(int x, int y) {
  const int row = y / Console::cellHeight + 1;
  const int column = x / Console::cellWidth + 1;
  for (const Label& label : labels) {
    const int last = label.column + static_cast<int>(label.text.size()) - 1;
    if (row == label.row && column >= label.column && column <= last) return true;
  }
  return false;
}

// The picture alone, drawn on a console of its own.
Console::Raster pictureRaster() {
  Console console;
  GraphicsScreen graphics(console);
  drawSchematicPicture(graphics);
  return console.raster();
}

std::uint8_t at(const Console::Raster& raster, int x, int y) {
  return raster[static_cast<std::size_t>(y * width + x)];
}

class SchematicTest : public ::testing::Test {
 protected:
  Console console;
  Session session{console, KORVANIS_TEST_DATA_DIR};
};

TEST_F(SchematicTest, StartingOverLeavesTheTextScreenAsItWas) {
  session.screen.setColours(14, 1);
  session.screen.moveCursor(7, 20);
  session.screen.printText("Frequency");
  const Console::TextGrid text = console.text();
  const std::uint64_t revision = console.revision();
  session.state.startOver = "TRUE";

  drawSchematic(session);

  EXPECT_EQ(console.mode(), ScreenMode::text);
  EXPECT_EQ(console.text(), text);
  EXPECT_EQ(console.cursorRow(), 7);
  EXPECT_EQ(console.cursorColumn(), 29);
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_EQ(console.background(), 1);
  EXPECT_EQ(console.revision(), revision);
}

TEST_F(SchematicTest, LeavesTheScreenOpenInWhiteWithThePenAndCursorWhereTheResultsExpect) {
  drawSchematic(session);
  EXPECT_EQ(console.mode(), ScreenMode::graphics);
  EXPECT_EQ(console.foreground(), 15);
  EXPECT_EQ(session.graphics.pen(), (Point{76, 276}));
  EXPECT_EQ(console.cursorRow(), 11);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(SchematicPicture, UsesOnlyBlackBlueAndWhite) {
  const Console::Raster raster = pictureRaster();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int colour = at(raster, x, y);
      ASSERT_TRUE(colour == 0 || colour == 1 || colour == 15) << x << "," << y << ": " << colour;
    }
  }
}

TEST(SchematicPicture, FrameFieldAndPanelLayout) {
  const Console::Raster raster = pictureRaster();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool outsideFrame = x < 1 || x > 638 || y < 16 || y > 463;
      const bool frame = !outsideFrame && (x == 1 || x == 638 || y == 16 || y == 463);
      const bool panelOutline = x >= 475 && x <= 630 && y >= 190 && y <= 420 &&
                                (x == 475 || x == 630 || y == 190 || y == 420);
      const bool panelInside = x >= 476 && x <= 629 && y >= 191 && y <= 419;
      const int colour = at(raster, x, y);
      if (outsideFrame) {
        ASSERT_EQ(colour, 0) << "outside the frame at " << x << "," << y;
      } else if (frame || panelOutline) {
        ASSERT_EQ(colour, 15) << "outline at " << x << "," << y;
      } else if (panelInside) {
        // Black but for the divider from the panel's top edge to its bottom.
        ASSERT_EQ(colour, x == 538 ? 15 : 0) << "panel at " << x << "," << y;
      } else {
        ASSERT_NE(colour, 0) << "field at " << x << "," << y;
      }
    }
  }
}

TEST(SchematicPicture, LabelCellsLieOnPlainBlueField) {
  const Console::Raster raster = pictureRaster();
  for (const Label& label : labels) {
    EXPECT_LE(label.row, 24) << label.text;
    const int columns = static_cast<int>(label.text.size());
    int drawn = 0;
    for (int y = (label.row - 1) * 16; y < label.row * 16; ++y) {
      for (int x = (label.column - 1) * 8; x < (label.column - 1 + columns) * 8; ++x) {
        if (at(raster, x, y) != 1) ++drawn;
      }
    }
    EXPECT_EQ(drawn, 0) << "pixels under \"" << label.text << "\" at row " << label.row
                        << ", column " << label.column;
  }
}

TEST_F(SchematicTest, LabelsChangeOnlyTheirOwnCells) {
  const Console::Raster picture = pictureRaster();
  drawSchematic(session);
  for (const Label& label : labels) {
    for (std::size_t i = 0; i < label.text.size(); ++i) {
      const GridCell cell = console.gridCell(label.row, label.column + static_cast<int>(i));
      EXPECT_EQ(cell.code, static_cast<std::uint8_t>(label.text[i])) << label.text;
      EXPECT_EQ(cell.foreground, 15) << label.text;
    }
  }
  int printedCells = 0;
  for (const GridCell& cell : console.grid()) printedCells += cell.foreground >= 0 ? 1 : 0;
  EXPECT_EQ(printedCells, 2 * 10 + 4 * 3 + 1 * 2 + 3);

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int colour = console.pixel(x, y);
      if (inLabelCell(x, y)) {
        ASSERT_TRUE(colour == 0 || colour == 15) << x << "," << y;
      } else {
        ASSERT_EQ(colour, at(picture, x, y)) << x << "," << y;
      }
    }
  }
}

// Turtle runs of the picture replayed from their starting points: where each
// leaves the pen, and what the short ones draw.
TEST(SchematicPicture, TurtleRunsEndWhereTheWiringNeedsThem) {
  struct Run {
    int step;
    Point start;
    std::vector<std::string_view> moves;
    Point end;
  };
  const std::vector<Run> runs{
      {12,
       {296, 30},
       {"L220", "D19", "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D47",  "R50",
        "D30",  "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D30", "L100", "U59"},
       {26, 217}},
      {15, {26, 212}, {"U56", "R50", "D1"}, {76, 157}},
      {20,
       {451, 147},
       {"D100", "L20", "H5",   "G10", "H10", "G10", "H10", "G10", "H5",  "L20", "H5",  "G10",
        "H10",  "G10", "H10",  "G10", "H5",  "L20", "H5",  "G10", "H10", "G10", "H10", "G10",
        "H5",   "L20", "D100", "F5",  "G10", "F10", "G10", "F10", "G10", "F5",  "D20"},
       {191, 427}},
      {25, {191, 170}, {"D76", "L2"}, {189, 246}},
      {31, {230, 285}, {"E10", "D20", "H10"}, {230, 285}},
      {33, {240, 326}, {"H10", "D20", "E10"}, {240, 326}},
      {34, {280, 246}, {"U20", "R46", "D15"}, {326, 241}},
  };
  for (const Run& run : runs) {
    Console console;
    GraphicsScreen graphics(console);
    graphics.openGraphicsScreen();
    graphics.plotPoint(run.start.x, run.start.y);
    for (const std::string_view move : run.moves) graphics.drawTurtle(move);
    EXPECT_EQ(graphics.pen(), run.end) << "step " << run.step;
  }

  // Step 25's stub beside the junction; its end is also a pixel of the circle.
  const Console::Raster raster = pictureRaster();
  EXPECT_EQ(at(raster, 190, 246), 15);
  EXPECT_EQ(at(raster, 189, 246), 15);
  EXPECT_EQ(at(raster, 188, 246), 1);
  // Step 15 reaches one pixel below the node (76, 156).
  EXPECT_EQ(at(raster, 76, 157), 15);
}

// The whole screen as the schematic leaves it, against the reviewed image.
TEST_F(SchematicTest, MatchesTheReviewedImage) {
  drawSchematic(session);
  EXPECT_TRUE(testing::matchesGoldenImage(renderScreen(console), "schematic"));
}

}  // namespace
}  // namespace korvanis
