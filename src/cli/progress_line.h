// Progress of a long run on a terminal: one line on standard error,
// rewritten in place at most ten times a second and erased at the end.
// Where standard error is no terminal (a pipe, a file) nothing is written,
// so scripts see what they always saw.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "analysis/progress.h"

namespace korvanis {

class ProgressLine : public ProgressSink {
 public:
  // Shows on `descriptor` when it is a terminal.
  explicit ProgressLine(int descriptor);
  // The same, shown or not as `shown` says, for tests.
  ProgressLine(int descriptor, bool shown);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void report(std::string_view stage, double done, double total) override;
  // Erases the line, if one is shown, before other output.
  void clear();

  // The text of one update: "korvanis: 3200000 of 10000000 Monte Carlo
  // builds (32 %)", or without the total where it is not known.
  static std::string text(std::string_view stage, double done, double total);

 private:
  using Clock = std::chrono::steady_clock;
  void write(std::string_view bytes) const;

  int descriptor_;
  bool shown_;
  bool visible_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
};

}  // namespace korvanis
