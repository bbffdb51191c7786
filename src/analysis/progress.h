// How far a long calculation is, for whoever shows it: a batch's rows, a
// simulation's cycles, a Monte Carlo run's builds. The calculations report
// often and cheaply; the receiver decides what to show and how often.
#pragma once

#include <string_view>

namespace korvanis {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // `done` of `total` in the stage's own units ("builds", "cycles"); a
  // total of 0 is not known.
  virtual void report(std::string_view stage, double done, double total) = 0;
};

}  // namespace korvanis
