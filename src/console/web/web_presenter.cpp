// The page: the picture is scaled here to the largest 4:3 area of the
// page's screen area, exactly as the window scales it (enlarged nearest
// neighbour, reduced by the console's line-keeping reduction, so a phone's
// narrow screen still shows every line), and handed to the page's canvas as
// RGBA pixels.
//
// Whenever the program waits, the host hands control back to the browser
// (Asyncify) until a key arrives, the program's timeout ends, or, only
// while something on the screen blinks, the blink phase turns. A page
// waiting at a prompt thus runs one timer per blink phase, or none.

#include "console/web/web_presenter.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "console/cell_renderer.h"
#include "console/palette.h"
#include "console/viewport.h"
#include "console/web/web_keys.h"

// The page's side, in web_presenter_library.js.
extern "C" {
// Sleeps (Asyncify) until woken by a key or a change of the screen area,
// or for `milliseconds` (negative: no limit). `forKey` tells the page that
// the program is waiting for a key.
void korvanis_web_wait(int milliseconds, int forKey);
// The size of the page's screen area in device pixels.
void korvanis_web_screen_area(int* width, int* height);
// Shows rows [top, bottom) of `width` x `height` RGBA pixels on the canvas
// (a canvas of another size is resized and drawn whole).
void korvanis_web_present(const std::uint8_t* rgba, int width, int height, int top, int bottom);
void korvanis_web_bell();
// The program has ended with this exit status.
void korvanis_web_end(int status);
}

namespace korvanis::web {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void toRgba(const IndexedImage& image, std::vector<std::uint8_t>& rgba) {
  rgba.resize(image.pixels.size() * 4);
  std::size_t at = 0;
  for (const std::uint8_t index : image.pixels) {
    const Rgb colour = vgaPalette[index & 0x0F];
    rgba[at++] = colour.red;
    rgba[at++] = colour.green;
    rgba[at++] = colour.blue;
    rgba[at++] = 0xFF;
  }
}

class WebPresenter final : public ConsoleHost {
 public:
  void waitForInput(Console& console, std::optional<milliseconds> timeout) override;
  void pollInput(Console& console) override;
  void ringBell(Console& console) override;
  void pause(Console& console, milliseconds duration) override;

  // A key press on the page; whether it was a key of the PC keyboard.
  bool keyPressed(std::string_view code, std::string_view key, unsigned modifiers);

 private:
  void takeKeys(Console& console);
  void present(Console& console);
  void sleep(const Console& console, std::optional<Clock::time_point> deadline, bool forKey);

  std::vector<Key> pending_;

  BlinkClock blink_;  // two blinks a second, as in the window

  // What the canvas shows.
  bool drawn_ = false;
  std::uint64_t drawnRevision_ = 0;
  BlinkPhase drawnPhase_{};
  int areaWidth_ = 0;
  int areaHeight_ = 0;
  IndexedImage shown_;
  Viewport viewport_;
  PictureScaler scaler_;
  std::vector<std::uint8_t> scaled_;
  std::vector<std::uint8_t> frame_;
};

WebPresenter* activePresenter = nullptr;
const Console* screenshotConsole = nullptr;

bool WebPresenter::keyPressed(std::string_view code, std::string_view key, unsigned modifiers) {
  const auto pcKey = pcKeyForBrowserKey(code, key, modifiers);
  if (!pcKey) return false;
  pending_.push_back(*pcKey);
  return true;
}

void WebPresenter::takeKeys(Console& console) {
  for (const Key key : pending_) console.pushKey(key);
  pending_.clear();
}

void WebPresenter::present(Console& console) {
  const BlinkPhase phase = blink_.phaseFor(console, Clock::now());
  int width = 0;
  int height = 0;
  korvanis_web_screen_area(&width, &height);
  const bool sameArea = width == areaWidth_ && height == areaHeight_;
  if (drawn_ && sameArea && drawnRevision_ == console.revision() && drawnPhase_ == phase) {
    return;
  }
  IndexedImage image = renderShownScreen(console, CellDots::nine, phase);
  const bool full =
      !drawn_ || !sameArea || image.width != shown_.width || image.height != shown_.height;
  if (full) {
    areaWidth_ = width;
    areaHeight_ = height;
    viewport_ = fitFourByThree(std::max(width, 4), std::max(height, 3));
    scaler_ = PictureScaler(image.width, image.height, cellSizeOf(image), viewport_.width,
                            viewport_.height);
    frame_.assign(static_cast<std::size_t>(viewport_.width * viewport_.height) * 4, 0);
  }
  // The band of canvas rows that shows the picture rows that changed: a turn
  // of the cursor's blink costs one band, not a frame.
  int top = 0;
  int bottom = viewport_.height;
  if (!full) {
    const auto rowEqual = [&](int row) {
      const auto begin = static_cast<std::ptrdiff_t>(row) * image.width;
      return std::equal(image.pixels.begin() + begin, image.pixels.begin() + begin + image.width,
                        shown_.pixels.begin() + begin);
    };
    int first = 0;
    while (first < image.height && rowEqual(first)) ++first;
    int last = image.height;
    while (last > first && rowEqual(last - 1)) --last;
    std::tie(top, bottom) = scaler_.targetRows(first, last);
  }
  if (top < bottom) {
    scaled_.resize(static_cast<std::size_t>(bottom - top) *
                   static_cast<std::size_t>(viewport_.width));
    scaler_.scaleRows(image.pixels.data(), top, bottom, scaled_.data());
    std::uint8_t* out = frame_.data() + static_cast<std::size_t>(top * viewport_.width) * 4;
    for (const std::uint8_t index : scaled_) {
      const Rgb colour = vgaPalette[index & 0x0F];
      *out++ = colour.red;
      *out++ = colour.green;
      *out++ = colour.blue;
      *out++ = 0xFF;
    }
    korvanis_web_present(frame_.data(), viewport_.width, viewport_.height, top, bottom);
  }
  shown_ = std::move(image);
  drawn_ = true;
  drawnRevision_ = console.revision();
  drawnPhase_ = phase;
}

void WebPresenter::sleep(const Console& console, std::optional<Clock::time_point> deadline,
                         bool forKey) {
  const auto now = Clock::now();
  std::optional<Clock::time_point> wake = deadline;
  if (const auto turn = blink_.nextChange(console, now)) {
    if (!wake || *turn < *wake) wake = *turn;
  }
  int timeout = -1;
  if (wake) {
    // Rounded up, so that the sleep does not end just before the moment.
    const auto left = std::chrono::ceil<milliseconds>(*wake - now).count();
    timeout = static_cast<int>(std::clamp<milliseconds::rep>(left, 0, 1'000'000'000));
  }
  korvanis_web_wait(timeout, forKey ? 1 : 0);
}

void WebPresenter::waitForInput(Console& console, std::optional<milliseconds> timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  for (;;) {
    takeKeys(console);
    present(console);
    if (console.keyWaiting()) return;
    if (deadline && Clock::now() >= *deadline) return;
    sleep(console, deadline, true);
  }
}

void WebPresenter::pollInput(Console& console) {
  takeKeys(console);
  present(console);
}

void WebPresenter::pause(Console& console, milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    takeKeys(console);
    present(console);
    if (Clock::now() >= deadline) return;
    sleep(console, deadline, false);
  }
}

void WebPresenter::ringBell(Console& /*console*/) {
  korvanis_web_bell();
}

// Keys go to the presenter while the program runs, and nowhere after.
class KeysTo {
 public:
  explicit KeysTo(WebPresenter& presenter) { activePresenter = &presenter; }
  ~KeysTo() { activePresenter = nullptr; }
  KeysTo(const KeysTo&) = delete;
  KeysTo& operator=(const KeysTo&) = delete;
};

// The picture "Save PNG" writes: the shown screen at its own size, without
// the cursor mark.
struct Screenshot {
  int width = 0;
  int height = 0;
  const std::uint8_t* rgba = nullptr;
};

bool available() {
  return true;
}

int run(Console& console, const PresenterSettings& /*settings*/, const Program& program) {
  WebPresenter presenter;
  screenshotConsole = &console;
  int status = exit_status::failure;
  {
    const KeysTo keys(presenter);
    // The page never closes the console and its keyboard never runs out.
    status = runAttached(console, presenter, program).value_or(exit_status::failure);
  }
  // The canvas keeps the last screen as the program left it.
  presenter.pollInput(console);
  korvanis_web_end(status);
  return status;
}

}  // namespace

const PresenterEntry& entry() {
  static constexpr PresenterEntry page{presenterEntryVersion, &available, &run};
  return page;
}

}  // namespace korvanis::web

extern "C" {

// A key press on the page: 1 when it is a key of the PC keyboard (the page
// then keeps the browser from acting on it), 0 otherwise.
EMSCRIPTEN_KEEPALIVE int korvanis_web_key(const char* code, const char* key, int modifiers) {
  using korvanis::web::activePresenter;
  if (activePresenter == nullptr || code == nullptr || key == nullptr) return 0;
  return activePresenter->keyPressed(code, key, static_cast<unsigned>(modifiers)) ? 1 : 0;
}

// The shown screen for "Save PNG": a pointer to {width, height, rgba}.
EMSCRIPTEN_KEEPALIVE const void* korvanis_web_screenshot() {
  using namespace korvanis;
  static web::Screenshot shot;
  static std::vector<std::uint8_t> pixels;
  if (web::screenshotConsole == nullptr) return nullptr;
  const IndexedImage image = renderScreenshot(*web::screenshotConsole);
  web::toRgba(image, pixels);
  shot = web::Screenshot{image.width, image.height, pixels.data()};
  return &shot;
}
}
