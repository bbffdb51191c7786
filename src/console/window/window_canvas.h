// The window's picture: the console's picture scaled into a staging surface
// of the window's size, in the largest 4:3 area with the rest black, and
// sent to the window. It is enlarged nearest neighbour and reduced by the
// console's line-keeping reduction (PictureScaler), so a window smaller
// than the picture still shows every line. Only the band of rows that changed
// since the last picture is drawn and sent again: a turn of the cursor's
// blink costs one band of rows, not a frame.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/cell_renderer.h"
#include "console/viewport.h"

namespace korvanis::window {

class WindowCanvas {
 public:
  // Shows the picture in the window: the whole frame when `full` (the
  // window was exposed or resized) or when the window or the picture has
  // another size, else the band that changed. False when the window cannot
  // be drawn on yet (try again later).
  bool show(SDL_Window* window, IndexedImage picture, bool full);

 private:
  struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
  };

  // Makes the staging surface the window surface's size and clears it, and
  // works out where the picture lies in it and how it is scaled there.
  bool prepareFullFrame(SDL_Surface* surface, const IndexedImage& picture);
  // Draws rows [firstRow, lastRow) of the picture's area from the picture
  // into the staging surface.
  void drawRows(const IndexedImage& picture, int firstRow, int lastRow);

  // The picture as last shown, and how it lies in the window.
  IndexedImage shown_;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> staging_;
  std::array<Uint32, 16> palette_{};
  Viewport viewport_;
  PictureScaler scaler_;
  std::vector<std::uint8_t> scaled_;  // the scaled rows being drawn
};

}  // namespace korvanis::window
