// The 640x480, 16-colour drawing surface of the schematic: the foreground
// colour, the pen, and the drawing operations with their exact pixel rules.
// Characters printed over it go through TextScreen, which draws them into
// the same raster through the console model.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace korvanis {

struct Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

class GraphicsScreen {
 public:
  explicit GraphicsScreen(Console& console) : console_(console) {}

  // Switches to the graphics screen: all pixels 0, foreground 15, the 80x30
  // grid addressed by the cursor and print operations. No change when the
  // graphics screen is already shown.
  void openGraphicsScreen();
  void setForeground(int colour);
  void plotPoint(int x, int y);
  void drawLine(int x1, int y1, int x2, int y2);
  void drawBox(int x1, int y1, int x2, int y2);
  void fillRegion(int x, int y, int paintColour, int borderColour);
  void drawCircle(int x, int y, int radius);
  void drawTurtle(std::string_view commands);

  [[nodiscard]] Point pen() const { return pen_; }
  // Drawing defaults other than the pen (none that the program changes).
  void resetDrawingState() {}

 private:
  [[nodiscard]] std::uint8_t foregroundIndex() const;
  void movePen(long long x, long long y);
  static void rasteriseLine(Console::Raster& raster, long long x1, long long y1, long long x2,
                            long long y2, std::uint8_t colour);

  Console& console_;
  Point pen_{};
};

}  // namespace korvanis
