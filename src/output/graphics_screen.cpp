#include "output/graphics_screen.h"

namespace korvanis {

void GraphicsScreen::openGraphicsScreen() {
  if (console_.mode() != ScreenMode::graphics) console_.setMode(ScreenMode::graphics);
}
void GraphicsScreen::setForeground(int colour) { console_.setColours(colour, 0); }
void GraphicsScreen::plotPoint(int, int) {}
void GraphicsScreen::drawLine(int, int, int, int) {}
void GraphicsScreen::drawBox(int, int, int, int) {}
void GraphicsScreen::fillRegion(int, int, int, int) {}
void GraphicsScreen::drawCircle(int, int, int) {}
void GraphicsScreen::drawTurtle(std::string_view) {}

}  // namespace korvanis
