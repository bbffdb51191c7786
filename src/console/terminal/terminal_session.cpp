#include "console/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "console/terminal/job_control.h"

namespace korvanis::terminal {

namespace {

// What the signal handlers need, set up before the terminal is taken over.
// The texts are written with write() alone, so a handler may use them.
struct Restore {
  // The settings to give back, and the program's own.
  termios saved{};
  termios raw{};
  // The way back, and the way in (none until the screen is entered).
  std::array<char, 256> text{};
  std::size_t length = 0;
  std::array<char, 128> enter{};
  std::size_t enterLength = 0;
  int wakePipe[2] = {-1, -1};
};
Restore restore;
// A Hold, changed by the handlers and, with every signal blocked, by the
// session.
volatile std::sig_atomic_t hold = static_cast<int>(Hold::none);
// How many times the process was continued.
volatile std::sig_atomic_t continues = 0;

Hold currentHold() {
  return static_cast<Hold>(hold);
}

void setHold(Hold next) {
  hold = static_cast<int>(next);
}

// Signals blocked for the scope (all of them, or the job control ones): the
// handlers then see the session's state whole.
class SignalsBlocked {
 public:
  enum class Which { all, jobControl };
  explicit SignalsBlocked(Which which = Which::all) {
    sigset_t set;
    if (which == Which::all) {
      sigfillset(&set);
    } else {
      sigemptyset(&set);
      for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&set, signal);
    }
    ::sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

// Writes `data` to standard output for as long as `going()` holds, with
// write() alone and poll() where the output would block, so that the
// signal handlers may use it too.
template <typename Going>
void writeWhile(const char* data, std::size_t length, Going going) {
  while (length > 0 && going()) {
    const ssize_t written = ::write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void writeRaw(const char* data, std::size_t length) {
  writeWhile(data, length, [] { return true; });
}

void restoreTerminal(int when) {
  // The settings first: they come back even where the screen cannot be
  // written any more (a closed terminal, a broken pipe).
  ::tcsetattr(STDIN_FILENO, when, &restore.saved);
  writeRaw(restore.text.data(), restore.length);
}

// Whether the process is the terminal's foreground job. A terminal that is
// not the controlling one (or has hung up) knows no jobs: it is taken as
// the program's.
bool inForeground() {
  const pid_t group = ::tcgetpgrp(STDIN_FILENO);
  return group < 0 || group == ::getpgrp();
}

// Raw mode from the settings as they are now (cfmakeraw only sets bits in
// the structure it is given, so a handler may call it).
void takeTerminal(int when) {
  termios now{};
  if (::tcgetattr(STDIN_FILENO, &now) == 0) restore.saved = now;
  restore.raw = restore.saved;
  ::cfmakeraw(&restore.raw);
  restore.raw.c_cc[VMIN] = 1;
  restore.raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, when, &restore.raw);
  writeRaw(restore.enter.data(), restore.enterLength);
}

void apply(TerminalStep step, int when) {
  switch (step) {
    case TerminalStep::giveBack:
      restoreTerminal(when);
      break;
    case TerminalStep::takeBack:
      takeTerminal(when);
      break;
    case TerminalStep::reapplyRaw:
      ::tcsetattr(STDIN_FILENO, when, &restore.raw);
      break;
    case TerminalStep::nothing:
      break;
  }
}

// With every signal blocked (in a handler, or by the session).
void goOn(int when) {
  const HoldChange change = onContinue(currentHold(), inForeground());
  setHold(change.hold);
  apply(change.step, when);
}

void wake(char byte) {
  [[maybe_unused]] const ssize_t ignored = ::write(restore.wakePipe[1], &byte, 1);
}

extern "C" void onTerminatingSignal(int signal) {
  const int savedErrno = errno;
  if (currentHold() == Hold::taken) {
    // A write to a closed pipe fails with EPIPE rather than raising SIGPIPE
    // on top of this signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    restoreTerminal(TCSANOW);
  }
  // Given back already when it was stopped.
  setHold(Hold::none);
  // The handler ran once (SA_RESETHAND): the default action follows, for
  // SIGPIPE too.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  errno = savedErrno;
}

// SIGTSTP, SIGTTIN, SIGTTOU; every signal is blocked while it runs.
extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  const HoldChange change = onStop(currentHold());
  setHold(change.hold);
  apply(change.step, TCSANOW);
  // The stop itself: the signal's default action, with the signal let
  // through for the moment. The process stops in raise() until continued;
  // an orphaned job is not stopped and goes on at once.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction handler {};
  ::sigaction(signal, &standard, &handler);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal, &handler, nullptr);
  // SIGCONT waits until this handler returns; the terminal is taken back
  // here already, before the code this signal interrupted writes on.
  goOn(TCSANOW);
  wake('c');
  errno = savedErrno;
}

extern "C" void onContinueSignal(int) {
  const int savedErrno = errno;
  continues = continues + 1;
  goOn(TCSANOW);
  wake('c');
  errno = savedErrno;
}

extern "C" void onResize(int) {
  const int saved = errno;
  wake('w');
  errno = saved;
}

void prepareRestoreText(bool deleteKittyPictures, bool sixel) {
  std::string text = "\x1b[0m";
  if (deleteKittyPictures) text += "\x1b_Ga=d,d=A,q=2\x1b\\";
  if (sixel) text += "\x1b[?8452l";
  text += "\x1b[?2004l\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1l\x1b>\x1b[?1049l";
  const SignalsBlocked blocked;
  std::memcpy(restore.text.data(), text.data(), text.size());
  restore.length = text.size();
}

// Takes the terminal if the process is its foreground job.
void takeIfForeground(int when) {
  const SignalsBlocked blocked;
  goOn(when);
}

}  // namespace

void writeAll(const std::string& text) {
  // Given back for a stop in the middle: the rest is not written over the
  // shell's screen (the whole frame is drawn again on the way back).
  writeWhile(text.data(), text.size(), [] { return currentHold() == Hold::taken; });
}

WindowSize windowSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {};
  }
  return WindowSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

std::vector<int> terminatingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

TerminalSession::TerminalSession() : signals_(terminatingSignals()), previous_(signals_.size()) {
  if (::tcgetattr(STDIN_FILENO, &restore.saved) != 0) {
    throw std::runtime_error("cannot read the terminal settings");
  }
  if (::pipe2(restore.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create the wake-up pipe");
  }
  prepareRestoreText(false, false);
  restore.enterLength = 0;
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  // Nothing interrupts the restore.
  sigfillset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    // A signal ignored when the program started (nohup, trap '' HUP) stays
    // ignored.
    ::sigaction(signals_[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    ::sigaction(signals_[i], &action, nullptr);
  }
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, &previousResize_);

  // The job control handlers run with every signal blocked, and without
  // SA_RESTART: a write they interrupt comes back to writeAll, which looks
  // whether the terminal is still the program's.
  struct sigaction jobAction {};
  sigfillset(&jobAction.sa_mask);
  jobAction.sa_handler = onContinueSignal;
  ::sigaction(SIGCONT, &jobAction, &previousContinue_);
  jobAction.sa_handler = onStopSignal;
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &jobAction, &before);
    stopSignals_.push_back(signal);
    previousStop_.push_back(before);
  }

  setHold(Hold::suspended);
  // Input typed before the start is not the program's.
  takeIfForeground(TCSAFLUSH);
  if (!awaitTerminal()) {
    release();
    throw std::runtime_error(
        "the terminal is another job's, and this one cannot stop to wait for it");
  }
}

void TerminalSession::enterScreen(bool deleteKittyPictures, bool sixel) {
  prepareRestoreText(deleteKittyPictures, sixel);
  std::string text = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[0m\x1b[H\x1b[2J";
  // After a sixel picture the cursor stays on its last row: one that ends
  // on the terminal's last row would otherwise scroll the screen.
  if (sixel) text += "\x1b[?8452h";
  {
    const SignalsBlocked blocked;
    std::memcpy(restore.enter.data(), text.data(), text.size());
    restore.enterLength = text.size();
  }
  writeAll(text);
}

bool TerminalSession::owned() const {
  return currentHold() == Hold::taken;
}

bool TerminalSession::awaitTerminal() {
  while (currentHold() != Hold::taken) {
    // Stopped the way the terminal stops a job that reads it from the
    // background; the shell reports it so ("Stopped (tty input)"), and
    // SIGCONT takes the terminal once the job is in the foreground.
    const std::sig_atomic_t before = continues;
    ::raise(SIGTTIN);
    if (currentHold() == Hold::taken) break;
    // Not stopped: an orphaned job, or SIGTTIN ignored. Nothing will ever
    // bring the program to the foreground.
    if (continues == before) return false;
    takeIfForeground(TCSANOW);
  }
  return true;
}

int TerminalSession::wakePipe() const {
  return restore.wakePipe[0];
}

bool TerminalSession::takeWake() const {
  std::array<char, 64> drain{};
  bool any = false;
  while (::read(restore.wakePipe[0], drain.data(), drain.size()) > 0) any = true;
  return any;
}

void TerminalSession::release() {
  {
    // Not stopped in the middle; a signal that ends the process still
    // comes through, and its handler gives the terminal back just the same.
    const SignalsBlocked blocked(SignalsBlocked::Which::jobControl);
    if (currentHold() == Hold::taken) restoreTerminal(TCSADRAIN);
    setHold(Hold::none);
  }
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    ::sigaction(signals_[i], &previous_[i], nullptr);
  }
  for (std::size_t i = 0; i < stopSignals_.size(); ++i) {
    ::sigaction(stopSignals_[i], &previousStop_[i], nullptr);
  }
  ::sigaction(SIGCONT, &previousContinue_, nullptr);
  ::sigaction(SIGWINCH, &previousResize_, nullptr);
  ::close(restore.wakePipe[0]);
  ::close(restore.wakePipe[1]);
  restore.wakePipe[0] = restore.wakePipe[1] = -1;
}

TerminalSession::~TerminalSession() {
  release();
}

}  // namespace korvanis::terminal
