#include "console/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/terminal/pixel_graphics.h"
#include "console/terminal/symbol_renderer.h"
#include "console/terminal/terminal_frame.h"
#include "console/terminal/terminal_keys.h"

namespace korvanis::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of an escape sequence.
constexpr int escapeWaitMs = 30;
// How long the terminal may take to answer the device attributes request.
constexpr int answerWaitMs = 250;
constexpr int kittyImageId = 1;

// What the signal handlers need, set up before the terminal is taken over.
// The restore text is written with write() alone, so a handler may use it.
struct Restore {
  termios saved{};
  std::array<char, 256> text{};
  std::size_t length = 0;
  int wakePipe[2] = {-1, -1};
};
Restore restore;
volatile std::sig_atomic_t active = 0;

constexpr std::array<int, 9> fatalSignals{SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                          SIGABRT, SIGBUS, SIGFPE,  SIGILL};

void writeRaw(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void restoreTerminal(int when) {
  writeRaw(restore.text.data(), restore.length);
  ::tcsetattr(STDIN_FILENO, when, &restore.saved);
}

extern "C" void onFatalSignal(int signal) {
  if (active != 0) {
    active = 0;
    restoreTerminal(TCSANOW);
  }
  // The handler was installed to run once: the default action follows.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

extern "C" void onResize(int) {
  const int saved = errno;
  const char byte = 'w';
  [[maybe_unused]] const ssize_t ignored = ::write(restore.wakePipe[1], &byte, 1);
  errno = saved;
}

void writeAll(const std::string& text) {
  writeRaw(text.data(), text.size());
}

std::pair<int, int> terminalSize(int& cellWidth, int& cellHeight) {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {80, 25};
  }
  cellWidth = size.ws_xpixel > 0 ? size.ws_xpixel / size.ws_col : 0;
  cellHeight = size.ws_ypixel > 0 ? size.ws_ypixel / size.ws_row : 0;
  return {size.ws_col, size.ws_row};
}

bool envIs(const char* name, std::initializer_list<std::string_view> values) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (std::string_view candidate : values) {
    if (candidate == value) return true;
  }
  return false;
}

class TerminalHost final : public ConsoleHost {
 public:
  TerminalHost(GraphicsMode graphics, std::string pendingInput)
      : graphics_(graphics),
        writer_(envIs("COLORTERM", {"truecolor", "24bit"}) ? ColourDepth::trueColour
                                                           : ColourDepth::ansi16) {
    keys_.setEscapeWait(escapeWaitMs);
    if (graphics_ == GraphicsMode::symbols) symbols_ = std::make_unique<SymbolRenderer>();
    pending_ = std::move(pendingInput);
    updateSize();
  }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void start(Console& console) {
    if (!pending_.empty()) decode(console, pending_.data(), pending_.size());
    pending_.clear();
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
  void updateSize() {
    int cellWidth = 0;
    int cellHeight = 0;
    const auto [width, height] = terminalSize(cellWidth, cellHeight);
    width_ = width;
    height_ = height;
    cellWidth_ = cellWidth > 0 ? cellWidth : Console::cellWidth;
    cellHeight_ = cellHeight > 0 ? cellHeight : Console::cellHeight;
  }

  void redraw(Console& console) {
    if (!dirty_ && console.revision() == revision_) return;
    dirty_ = false;
    revision_ = console.revision();
    const bool graphicsShown = console.mode() == ScreenMode::graphics;
    const PictureKind kind =
        graphics_ == GraphicsMode::symbols ? PictureKind::symbols : PictureKind::pixels;
    const SymbolScreen* symbolScreen =
        graphicsShown && symbols_ ? &symbols_->render(console.raster()) : nullptr;
    const Frame frame = composeFrame(console, width_, height_, kind, symbolScreen);
    std::string out;
    if (kind == PictureKind::pixels && pictureShown_ && (!graphicsShown || !frame.origin)) {
      if (graphics_ == GraphicsMode::kitty) out += deleteKitty(kittyImageId);
      pictureShown_ = false;
    }
    writer_.update(frame, out);
    if (kind == PictureKind::pixels && graphicsShown && frame.origin &&
        (!pictureShown_ || picture_ != console.raster())) {
      const auto [top, left] = *frame.origin;
      if (graphics_ == GraphicsMode::kitty && pictureShown_) out += deleteKitty(kittyImageId);
      out += "\x1b[" + std::to_string(top + 1) + ';' + std::to_string(left + 1) + 'H';
      if (graphics_ == GraphicsMode::kitty) {
        out += encodeKitty(console.raster(), kittyImageId, Console::columns, Console::graphicsRows);
        writer_.forgetCursorPosition();
      } else {
        out += encodeSixel(console.raster(), Console::columns * cellWidth_,
                           Console::graphicsRows * cellHeight_);
        // The picture covers the text over it: write that text again.
        writer_.forgetTextOverPicture();
        writer_.update(frame, out);
      }
      picture_ = console.raster();
      pictureShown_ = true;
    }
    writeAll(out);
  }

  void resized() {
    updateSize();
    writer_.forgetAll();
    pictureShown_ = false;
    if (graphics_ == GraphicsMode::kitty) writeAll(deleteKitty(kittyImageId));
    dirty_ = true;
  }

  // Shows the console and takes input until a key is queued (if asked) or
  // the deadline (none: for ever) has passed.
  void pump(Console& console, std::optional<Clock::time_point> deadline, bool untilKey) {
    for (;;) {
      redraw(console);
      if (untilKey && console.keyWaiting()) return;
      const auto now = Clock::now();
      int timeout = -1;
      if (deadline) {
        if (now >= *deadline && !partialSince_) return;
        timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
        if (timeout < 0) timeout = 0;
      }
      if (partialSince_) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *partialSince_).count();
        const int left = std::max(0, escapeWaitMs - static_cast<int>(waited));
        if (left == 0) {
          forceKeys(console);
          continue;
        }
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
      std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {restore.wakePipe[0], POLLIN, 0}}};
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
      }
      if ((fds[1].revents & POLLIN) != 0) {
        std::array<char, 64> drain{};
        while (::read(restore.wakePipe[0], drain.data(), drain.size()) > 0) {
        }
        resized();
      }
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readInput(console);
      if (ready == 0 && deadline && Clock::now() >= *deadline && !partialSince_) return;
    }
  }

  void readInput(Console& console) {
    std::array<char, 1024> buffer{};
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal has gone: no key can ever come.
    if (count <= 0) throw KeyboardExhausted{};
    decode(console, buffer.data(), static_cast<std::size_t>(count));
  }

  void decode(Console& console, const char* bytes, std::size_t length) {
    const PushedBytes pushed =
        keys_.push(std::string_view(bytes, length), [&console](Key key) { console.pushKey(key); });
    // The ESC wait runs from where the unfinished sequence began.
    if (!pushed.unfinished) {
      partialSince_.reset();
    } else if (pushed.keyDecoded || !partialSince_) {
      partialSince_ = Clock::now();
    }
  }

  void forceKeys(Console& console) {
    partialSince_.reset();
    keys_.flush([&console](Key key) { console.pushKey(key); });
  }

  GraphicsMode graphics_;
  FrameWriter writer_;
  TypedKeyDecoder keys_{std::getenv("TERM")};
  std::unique_ptr<SymbolRenderer> symbols_;
  std::string pending_;
  int width_ = 80;
  int height_ = 25;
  int cellWidth_ = Console::cellWidth;
  int cellHeight_ = Console::cellHeight;
  std::uint64_t revision_ = 0;
  bool dirty_ = true;
  bool pictureShown_ = false;
  Console::Raster picture_{};
  std::optional<Clock::time_point> partialSince_;
};

// Reads what the terminal sends for at most `waitMs`, until `done` says the
// awaited answer is in.
template <typename Done>
std::string readAnswer(int waitMs, Done done) {
  std::string bytes;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (!done(bytes)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::array<char, 256> buffer{};
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return bytes;
}

// Picks the way the schematic is shown; bytes typed meanwhile are kept.
GraphicsMode detectGraphics(GraphicsMode requested, std::string& typed) {
  if (requested != GraphicsMode::automatic) return requested;
  const bool insideTmux = std::getenv("TMUX") != nullptr;
  if (!insideTmux &&
      (envIs("TERM", {"xterm-kitty"}) || std::getenv("KITTY_WINDOW_ID") != nullptr)) {
    return GraphicsMode::kitty;
  }
  writeAll("\x1b[c");
  std::string answer = readAnswer(answerWaitMs, [](const std::string& bytes) {
    return findDeviceAttributes(bytes).has_value();
  });
  const auto attributes = findDeviceAttributes(answer);
  if (attributes) {
    typed = answer.substr(0, attributes->begin) + answer.substr(attributes->end);
    return attributes->sixel ? GraphicsMode::sixel : GraphicsMode::symbols;
  }
  typed = answer;
  return GraphicsMode::symbols;
}

void prepareRestoreText(GraphicsMode graphics) {
  std::string text = "\x1b[0m";
  if (graphics == GraphicsMode::kitty) text += "\x1b_Ga=d,d=A,q=2\x1b\\";
  text += "\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1l\x1b>\x1b[?1049l";
  std::memcpy(restore.text.data(), text.data(), text.size());
  restore.length = text.size();
}

// Takes the terminal over for its lifetime and gives it back on the way out,
// by return or by exception; the signal handlers cover the other ways.
class TerminalSession {
 public:
  TerminalSession() {
    if (::tcgetattr(STDIN_FILENO, &restore.saved) != 0) {
      throw std::runtime_error("cannot read the terminal settings");
    }
    if (::pipe2(restore.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot create the wake-up pipe");
    }
    prepareRestoreText(GraphicsMode::symbols);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
      ::sigaction(fatalSignals[i], &action, &previous_[i]);
    }
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, &previousResize_);

    termios raw = restore.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }

  // Switches to the alternate screen once the graphics mode is known.
  void enterScreen(GraphicsMode graphics) {
    prepareRestoreText(graphics);
    writeAll("\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
  }

  ~TerminalSession() {
    if (active != 0) {
      active = 0;
      restoreTerminal(TCSADRAIN);
    }
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
      ::sigaction(fatalSignals[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGWINCH, &previousResize_, nullptr);
    ::close(restore.wakePipe[0]);
    ::close(restore.wakePipe[1]);
    restore.wakePipe[0] = restore.wakePipe[1] = -1;
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

 private:
  std::array<struct sigaction, fatalSignals.size()> previous_{};
  struct sigaction previousResize_ {};
};

// Detaches the host from the console however run() is left.
struct HostAttachment {
  Console& console;
  HostAttachment(Console& target, ConsoleHost& host) : console(target) { console.setHost(&host); }
  ~HostAttachment() { console.setHost(nullptr); }
  HostAttachment(const HostAttachment&) = delete;
  HostAttachment& operator=(const HostAttachment&) = delete;
};

}  // namespace

bool available() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

int run(Console& console, GraphicsMode graphics, const std::function<int()>& program) {
  TerminalSession session;
  std::string typed;
  const GraphicsMode mode = detectGraphics(graphics, typed);
  session.enterScreen(mode);
  TerminalHost host(mode, std::move(typed));
  HostAttachment attachment(console, host);
  host.start(console);
  try {
    return program();
  } catch (const KeyboardExhausted&) {
    return 1;  // the terminal went away while the program waited for a key
  }
}

}  // namespace korvanis::terminal
