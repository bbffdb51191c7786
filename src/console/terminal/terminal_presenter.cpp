// The terminal presenter: the console's host while the program runs in the
// terminal it was started from. It ties the parts together:
// - terminal_session: raw mode, the alternate screen, the signals, the way back;
// - terminal_input: the bytes typed, decoded into keys, and the ESC wait;
// - terminal_frame: the text cells, written as changes to the last frame;
// - terminal_picture / symbol_renderer: the schematic as a sixel or kitty
//   picture, or in symbols.
// Its loop waits in poll() on the terminal and on the wake pipe (a resize,
// the terminal taken back after a stop), redraws when the console has
// changed, and hands each decoded key to the console.
#include "console/terminal/terminal_presenter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/terminal/symbol_renderer.h"
#include "console/terminal/terminal_frame.h"
#include "console/terminal/terminal_input.h"
#include "console/terminal/terminal_keys.h"
#include "console/terminal/terminal_picture.h"
#include "console/terminal/terminal_session.h"

namespace korvanis::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal may take to answer the questions asked at start.
constexpr std::chrono::milliseconds answerWait{250};

bool envIs(const char* name, std::initializer_list<std::string_view> values) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (std::string_view candidate : values) {
    if (candidate == value) return true;
  }
  return false;
}

// kitty, seen from inside it (tmux inside kitty is another terminal).
bool insideKitty() {
  return std::getenv("TMUX") == nullptr &&
         (envIs("TERM", {"xterm-kitty"}) || std::getenv("KITTY_WINDOW_ID") != nullptr);
}

// The symbols the terminal can show: kitty draws the sextants itself; any
// other terminal shows only what its font has, and the usual fonts have the
// block elements but no sextants.
SymbolSet terminalSymbols() {
  return insideKitty() ? SymbolSet::blocksAndSextants : SymbolSet::blocks;
}

// What the terminal told about itself at start, and the keys typed meanwhile.
struct Answers {
  std::optional<DeviceAttributesEvent> attributes;
  std::optional<PixelSizeEvent> cell;
  std::optional<PixelSizeEvent> textArea;
  std::optional<SixelLimitEvent> sixelLimit;
  std::vector<Key> typed;

  void take(const TerminalEvent& event) {
    if (const auto key = pcKeyFor(event)) {
      typed.push_back(*key);
    } else if (const auto* found = std::get_if<DeviceAttributesEvent>(&event)) {
      attributes = *found;
    } else if (const auto* size = std::get_if<PixelSizeEvent>(&event)) {
      (size->of == PixelSizeEvent::Of::cell ? cell : textArea) = *size;
    } else if (const auto* limit = std::get_if<SixelLimitEvent>(&event)) {
      sixelLimit = *limit;
    }
  }
};

class TerminalHost final : public ConsoleHost {
 public:
  TerminalHost(TerminalSession& session, TerminalInput& input, GraphicsMode graphics,
               const Answers& answers)
      : session_(session),
        input_(input),
        writer_(envIs("COLORTERM", {"truecolor", "24bit"}) ? ColourDepth::trueColour
                                                           : ColourDepth::ansi16),
        typed_(answers.typed) {
    if (graphics == GraphicsMode::sixel || graphics == GraphicsMode::kitty) {
      picture_ = std::make_unique<PictureLayer>(
          graphics == GraphicsMode::kitty ? PictureProtocol::kitty : PictureProtocol::sixel);
      if (answers.sixelLimit) {
        picture_->setSixelLimit(answers.sixelLimit->width, answers.sixelLimit->height);
      }
    }
    if (answers.cell) reportedCell_ = {answers.cell->width, answers.cell->height};
    if (answers.textArea) reportedArea_ = {answers.textArea->width, answers.textArea->height};
    updateSize();
  }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void start(Console& console) {
    for (const Key key : typed_) console.pushKey(key);
    typed_.clear();
  }

  void waitForInput(Console& console, std::optional<std::chrono::milliseconds> timeout) override {
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    pump(console, deadline, true);
  }

  void pollInput(Console& console) override { pump(console, Clock::now(), true); }

  void ringBell(Console&) override { writeAll("\a"); }

  void pause(Console& console, std::chrono::milliseconds duration) override {
    pump(console, Clock::now() + duration, false);
  }

 private:
  // The cell size: from the terminal's window size where it gives pixels,
  // else from its answer to ESC [ 16 t or ESC [ 14 t, else the PC's 8x16.
  void updateSize() {
    const WindowSize size = windowSize();
    width_ = size.columns;
    height_ = size.rows;
    int cellWidth = size.pixelWidth / size.columns;
    int cellHeight = size.pixelHeight / size.rows;
    if (cellWidth <= 0 || cellHeight <= 0) {
      if (reportedCell_) {
        std::tie(cellWidth, cellHeight) = *reportedCell_;
      } else if (reportedArea_) {
        cellWidth = reportedArea_->first / size.columns;
        cellHeight = reportedArea_->second / size.rows;
      }
    }
    if (cellWidth <= 0 || cellHeight <= 0) {
      cellWidth = Console::cellWidth;
      cellHeight = Console::cellHeight;
    }
    if (picture_) picture_->setCellSize(cellWidth, cellHeight);
  }

  SymbolRenderer& symbols() {
    if (!symbols_) symbols_ = std::make_unique<SymbolRenderer>(terminalSymbols());
    return *symbols_;
  }

  void redraw(Console& console) {
    if (!dirty_ && console.revision() == revision_) return;
    dirty_ = false;
    revision_ = console.revision();
    const bool graphicsShown = console.mode() == ScreenMode::graphics;
    const bool pixels = picture_ && picture_->fits();
    const PictureKind kind = pixels ? PictureKind::pixels : PictureKind::symbols;
    const SymbolScreen* symbolScreen =
        graphicsShown && !pixels ? &symbols().render(console.raster()) : nullptr;
    const Frame frame = composeFrame(console, width_, height_, kind, symbolScreen);
    std::string out;
    if (picture_ && (!pixels || !graphicsShown || !frame.origin)) picture_->hide(out);
    if (writer_.update(frame, out) && picture_) {
      // The screen was cleared, and with it any picture.
      picture_->hide(out);
      picture_->forget();
    }
    if (pixels && graphicsShown && frame.origin && picture_->show(console, *frame.origin, out)) {
      if (picture_->protocol() == PictureProtocol::sixel) {
        // The picture covers the text over it: write that text again.
        writer_.forgetTextOverPicture();
        writer_.update(frame, out);
      } else {
        writer_.forgetCursorPosition();
      }
    }
    writeAll(out);
  }

  void resized() {
    updateSize();
    writer_.forgetAll();
    if (picture_) {
      std::string out;
      picture_->hide(out);
      picture_->forget();
      writeAll(out);
    }
    dirty_ = true;
  }

  void handle(Console& console, const TerminalEvent& event) {
    if (const auto key = pcKeyFor(event)) {
      console.pushKey(*key);
    } else if (const auto* size = std::get_if<PixelSizeEvent>(&event)) {
      (size->of == PixelSizeEvent::Of::cell ? reportedCell_ : reportedArea_) =
          std::pair{size->width, size->height};
      resized();
    } else if (const auto* limit = std::get_if<SixelLimitEvent>(&event)) {
      if (picture_) picture_->setSixelLimit(limit->width, limit->height);
      dirty_ = true;
    }
  }

  // Shows the console and takes input until a key is queued (if asked) or
  // the deadline (none: for ever) has passed.
  void pump(Console& console, std::optional<Clock::time_point> deadline, bool untilKey) {
    const auto take = [this, &console](const TerminalEvent& event) { handle(console, event); };
    for (;;) {
      // Given back for a stop, and continued in the background: stopped
      // again until the shell brings the program to the foreground.
      if (!session_.owned() && !session_.awaitTerminal()) {
        throw KeyboardExhausted{};  // it never will: no key can come
      }
      // Resized, or taken back after a stop: the size read again (it may
      // have changed meanwhile), and everything drawn again.
      if (session_.takeWake()) {
        resized();
        // A terminal that gives no pixels in its window size is asked again:
        // the font may have changed with the size.
        if (picture_ && windowSize().pixelWidth == 0) writeAll("\x1b[16t");
      }
      redraw(console);
      if (untilKey && console.keyWaiting()) return;
      const auto now = Clock::now();
      const auto escape = input_.escapeDeadline();
      if (escape && now >= *escape) {
        input_.expire(take);
        continue;
      }
      if (deadline && now >= *deadline && !escape) return;
      std::optional<Clock::time_point> until = deadline;
      if (escape) until = until ? std::min(*until, *escape) : *escape;
      int timeout = -1;
      if (until) {
        timeout = static_cast<int>(
            std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(*until - now).count()));
      }
      // The wake pipe is emptied at the top of the loop.
      std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {session_.wakePipe(), POLLIN, 0}}};
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
      }
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !input_.read(take)) {
        // The terminal has gone: no key can ever come.
        throw KeyboardExhausted{};
      }
    }
  }

  TerminalSession& session_;
  TerminalInput& input_;
  FrameWriter writer_;
  std::vector<Key> typed_;
  std::unique_ptr<PictureLayer> picture_;
  std::unique_ptr<SymbolRenderer> symbols_;
  std::optional<std::pair<int, int>> reportedCell_;
  std::optional<std::pair<int, int>> reportedArea_;
  int width_ = 80;
  int height_ = 25;
  std::uint64_t revision_ = 0;
  bool dirty_ = true;
};

// Asks the terminal about itself and picks the way the schematic is shown.
// The device attributes request goes last: terminals answer in order, so its
// answer closes the others.
GraphicsMode askAndDetect(TerminalInput& input, GraphicsMode requested, Answers& answers) {
  const auto take = [&answers](const TerminalEvent& event) { answers.take(event); };
  const auto attributesIn = [&answers] { return answers.attributes.has_value(); };
  if (!askTerminal(input, "\x1b[16t\x1b[c", answerWait, take, attributesIn)) {
    throw KeyboardExhausted{};
  }
  GraphicsMode mode = requested;
  if (mode == GraphicsMode::automatic) {
    if (insideKitty()) {
      mode = GraphicsMode::kitty;
    } else {
      mode = answers.attributes && answers.attributes->sixel ? GraphicsMode::sixel
                                                             : GraphicsMode::symbols;
    }
  }
  if (mode == GraphicsMode::sixel && answers.attributes) {
    // xterm tells the largest sixel picture it draws.
    answers.attributes.reset();
    if (!askTerminal(input, "\x1b[?2;1S\x1b[c", answerWait, take, attributesIn)) {
      throw KeyboardExhausted{};
    }
  }
  return mode;
}

}  // namespace

bool available() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

namespace {

// The command line has checked the name; anything else is "detect".
GraphicsMode graphicsNamed(const std::string& name) {
  if (name == "sixel") return GraphicsMode::sixel;
  if (name == "kitty") return GraphicsMode::kitty;
  if (name == "symbols") return GraphicsMode::symbols;
  return GraphicsMode::automatic;
}

int run(Console& console, const PresenterSettings& settings, const Program& program) {
  TerminalSession session;
  TerminalInput input;
  Answers answers;
  GraphicsMode mode = GraphicsMode::symbols;
  try {
    mode = askAndDetect(input, graphicsNamed(settings.graphics), answers);
  } catch (const KeyboardExhausted&) {
    return exit_status::failure;  // the terminal hung up before it answered
  }
  session.enterScreen(mode == GraphicsMode::kitty, mode == GraphicsMode::sixel);
  TerminalHost host(session, input, mode, answers);
  host.start(console);  // the keys typed while the terminal was asked about pictures
  // No key can come once the terminal's input has ended: it hung up.
  return runAttached(console, host, program).value_or(exit_status::failure);
}

}  // namespace

const PresenterEntry& entry() {
  static constexpr PresenterEntry terminal{presenterEntryVersion, &available, &run};
  return terminal;
}

}  // namespace korvanis::terminal
