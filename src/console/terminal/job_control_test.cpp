#include "console/terminal/job_control.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace korvanis::terminal {

void PrintTo(const HoldChange& change, std::ostream* out) {
  *out << "{hold " << static_cast<int>(change.hold) << ", step " << static_cast<int>(change.step)
       << "}";
}

namespace {

TEST(JobControl, OnlyATakenTerminalIsGivenBackForAStop) {
  EXPECT_EQ(onStop(Hold::taken), (HoldChange{Hold::suspended, TerminalStep::giveBack}));
  // Stopped again before it was taken back (a `bg` followed by a read):
  // nothing is written, the shell's screen stays as it is.
  EXPECT_EQ(onStop(Hold::suspended), (HoldChange{Hold::suspended, TerminalStep::nothing}));
  EXPECT_EQ(onStop(Hold::none), (HoldChange{Hold::none, TerminalStep::nothing}));
}

TEST(JobControl, AContinueTakesTheTerminalOnlyInTheForeground) {
  struct Case {
    Hold hold;
    bool foreground;
    HoldChange expected;
  };
  const std::vector<Case> cases = {
      // `fg` after a suspend.
      {Hold::suspended, true, {Hold::taken, TerminalStep::takeBack}},
      // `bg` after a suspend: the terminal stays the shell's.
      {Hold::suspended, false, {Hold::suspended, TerminalStep::nothing}},
      // `kill -CONT` while running, or `fg` after a SIGSTOP: the screen is
      // not entered again (that would lose the cursor saved on the way in).
      {Hold::taken, true, {Hold::taken, TerminalStep::reapplyRaw}},
      // `bg` after a SIGSTOP: the terminal is given back to the shell.
      {Hold::taken, false, {Hold::suspended, TerminalStep::giveBack}},
      // Given back for good: a late continue changes nothing.
      {Hold::none, true, {Hold::none, TerminalStep::nothing}},
      {Hold::none, false, {Hold::none, TerminalStep::nothing}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(onContinue(c.hold, c.foreground), c.expected)
        << "hold " << static_cast<int>(c.hold) << ", foreground " << c.foreground;
  }
}

}  // namespace
}  // namespace korvanis::terminal
