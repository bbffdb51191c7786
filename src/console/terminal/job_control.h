// Who holds the terminal as the process is stopped and continued by the
// shell's job control (a suspend, `fg`, `bg`, `kill -CONT`), and what each
// stop or continue does to it. Pure and allocation-free: the signal handlers
// of terminal_session decide with it.
#pragma once

namespace korvanis::terminal {

enum class Hold : int {
  // The terminal is not the program's: not taken yet, or given back for good.
  none,
  // The program's: raw mode, and its screen once entered.
  taken,
  // Given back for a stop, as at the end; taken again once the program is
  // the terminal's foreground job.
  suspended,
};

enum class TerminalStep : int {
  nothing,
  // The settings and the screen as they were before the program.
  giveBack,
  // The settings read afresh (the user may have changed them meanwhile),
  // raw mode, the program's screen; then everything is drawn again.
  takeBack,
  // Raw mode again, the screen left as it is: a continue after a stop that
  // could not be caught (SIGSTOP), where the shell may have reset the
  // settings; everything is drawn again.
  reapplyRaw,
};

struct HoldChange {
  Hold hold;
  TerminalStep step;
  friend bool operator==(const HoldChange&, const HoldChange&) = default;
};

// A stop signal (SIGTSTP, SIGTTIN, SIGTTOU) about to stop the process.
constexpr HoldChange onStop(Hold hold) noexcept {
  if (hold == Hold::taken) return {Hold::suspended, TerminalStep::giveBack};
  return {hold, TerminalStep::nothing};
}

// The process goes on (SIGCONT, or a stop that did not stop it); in the
// foreground or not. A job continued in the background leaves the terminal
// to the job in the foreground.
constexpr HoldChange onContinue(Hold hold, bool foreground) noexcept {
  switch (hold) {
    case Hold::suspended:
      if (foreground) return {Hold::taken, TerminalStep::takeBack};
      return {Hold::suspended, TerminalStep::nothing};
    case Hold::taken:
      if (foreground) return {Hold::taken, TerminalStep::reapplyRaw};
      return {Hold::suspended, TerminalStep::giveBack};
    case Hold::none:
      break;
  }
  return {Hold::none, TerminalStep::nothing};
}

}  // namespace korvanis::terminal
