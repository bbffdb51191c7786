#include "console/window/sdl_video.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "console/window/window_presenter.h"
#include "console/window/x11_errors.h"

namespace korvanis::window {

namespace {

struct WindowSize {
  int width;
  int height;
};

// The largest of a few comfortable sizes that fits the desktop.
WindowSize initialWindowSize() {
  constexpr std::array<WindowSize, 3> sizes{{{1280, 960}, {960, 720}, {640, 480}}};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return sizes[1];
  for (const WindowSize& size : sizes) {
    if (size.width <= usable.w && size.height <= usable.h) return size;
  }
  return sizes.back();
}

void setCommonHints() {
  // SIGINT and SIGTERM keep their usual meaning: they end the process, as
  // they end any other program, instead of becoming a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window surface goes straight to the display server; no OpenGL
  // context just to copy a few rows.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The video drivers that show a window somebody can see; SDL would fall
// back to an invisible off-screen one.
constexpr const char* desktopDrivers = "x11,wayland";
constexpr const char* displayDrivers = "x11,wayland,KMSDRM";

bool desktopNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool startVideo(const char* drivers) {
  // The display libraries' own complaints about a display they cannot
  // reach are not for the user; SDL's error says what failed.
  const QuietStandardError quiet;
  takeXErrors();
  setCommonHints();
  // A driver named in the environment is still the user's choice.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const std::string driver =
      SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev" ||
      SDL_GetNumVideoDisplays() < 1) {
    SDL_SetError("no display (video driver %s)", driver.c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

}  // namespace

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

QuietStandardError::~QuietStandardError() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
}

std::runtime_error sdlFailure(const std::string& what) {
  return std::runtime_error("cannot open the window: " + what + ": " + SDL_GetError());
}

SdlVideo::SdlVideo() {
  if (!startVideo(displayDrivers)) {
    if (!desktopNamed()) {
      throw std::runtime_error(
          "cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    throw sdlFailure("no video device");
  }
}

SdlVideo::~SdlVideo() {
  SDL_Quit();
}

WindowHandle openWindow(const char* title) {
  const WindowSize size = initialWindowSize();
  WindowHandle window(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       size.width, size.height, SDL_WINDOW_RESIZABLE));
  if (!window) throw sdlFailure("no window");
  SDL_SetWindowMinimumSize(window.get(), minimumWindowWidth, minimumWindowHeight);
  tolerateWakeUpsAfterClose(window.get());
  return window;
}

bool displayAvailable() {
  if (!desktopNamed()) return false;
  const bool available = startVideo(desktopDrivers);
  SDL_Quit();
  return available;
}

}  // namespace korvanis::window
