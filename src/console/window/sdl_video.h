// SDL's video for the window: started with the window's hints on a video
// driver that shows a window somebody can see, and shut down on every path;
// the window itself at a size that fits the desktop. The display libraries'
// own complaints about a display they cannot reach are kept off standard
// error: SDL's error says what failed.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace korvanis::window {

// Keeps standard error quiet for its lifetime (while SDL looks for a display
// or a sound device that may not be there).
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// "cannot open the window: WHAT: " and SDL's error.
std::runtime_error sdlFailure(const std::string& what);

// SDL started for the video (std::runtime_error when there is no display)
// and shut down again.
class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

// The smallest window: six screen pixels across a 9-dot text cell and
// fourteen down a 16-line one, where the reduced glyphs still show their
// strokes apart (at five across, as in 400x300, letters run together).
inline constexpr int minimumWindowWidth = 480;
inline constexpr int minimumWindowHeight = 360;

// A resizable window with this title, centred, of the largest of a few
// comfortable sizes that fits the desktop. Needs SdlVideo.
WindowHandle openWindow(const char* title);

}  // namespace korvanis::window
