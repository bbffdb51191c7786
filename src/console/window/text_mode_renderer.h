// The picture the window shows, as palette indices: the text screen as the
// VGA text mode draws it (80x25 cells of 9x16 dots, 720x400), the graphics
// screen as its 640x480 raster. Pure functions of the console model.
#pragma once

#include <vector>

#include "console/console.h"
#include "console/snapshot.h"

namespace korvanis::window {

inline constexpr int textModeCellWidth = 9;
inline constexpr int textModeWidth = Console::columns * textModeCellWidth;      // 720
inline constexpr int textModeHeight = Console::textRows * Console::cellHeight;  // 400

// The two phases that blink: blinking characters and the cursor mark.
struct BlinkPhase {
  bool charactersOn = true;  // blinking characters show their foreground
  bool cursorOn = true;      // the cursor mark is drawn (while it is visible)
};

// The text screen. The 9th dot column repeats the 8th for the line-drawing
// codes 0xC0 to 0xDF and is background for every other code. A cell with
// the blink bit shows only its background while the characters' phase is
// off. The cursor mark, while visible and in its on phase, covers the last
// two scan lines (overwrite) or the lower half of the cell (insert) in the
// cell's foreground; beyond the last column it stands in column 80.
IndexedImage renderTextMode(const Console& console, BlinkPhase phase);

// The shown screen as the window draws it: the text mode above, or the
// graphics raster (with the cursor mark in the current foreground while it
// is visible).
IndexedImage renderShownScreen(const Console& console, BlinkPhase phase);

// Whether anything on the shown screen changes with the blink phases.
bool screenBlinks(const Console& console);

// Where the picture goes in a window of this size: the largest 4:3 area,
// centred, the rest left black.
struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Viewport&, const Viewport&) = default;
};
Viewport fitFourByThree(int windowWidth, int windowHeight);

// Nearest-neighbour scaling along one axis: for each of the `targetSize`
// window pixels, the picture pixel under its centre. Every picture pixel
// gets at least one window pixel when the window is the larger.
std::vector<int> nearestSourcePixels(int sourceSize, int targetSize);

}  // namespace korvanis::window
