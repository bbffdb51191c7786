#include "cli/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace korvanis {

namespace {

// A run shorter than this shows nothing; then at most one update in each
// interval.
constexpr std::chrono::milliseconds quietStart{300};
constexpr std::chrono::milliseconds interval{100};

std::string whole(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", std::floor(value));
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int descriptor) : ProgressLine(descriptor, ::isatty(descriptor) == 1) {}

ProgressLine::ProgressLine(int descriptor, bool shown)
    : descriptor_(descriptor), shown_(shown), start_(Clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() {
  clear();
}

std::string ProgressLine::text(std::string_view stage, double done, double total) {
  // Appended piece by piece: g++ 12 at -O3 takes "text" + std::string for
  // an overlapping copy (a false -Wrestrict).
  std::string line = "korvanis: ";
  line += whole(done);
  if (total > 0) {
    line += " of ";
    line += whole(total);
  }
  line += ' ';
  line += stage;
  if (total > 0) {
    line += " (";
    line += whole(100 * std::min(done / total, 1.0));
    line += " %)";
  }
  return line;
}

void ProgressLine::report(std::string_view stage, double done, double total) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < quietStart || (visible_ && now - last_ < interval)) return;
  last_ = now;
  // Back to the line's start, the text, the rest of the line erased.
  std::string bytes = "\r";
  bytes += text(stage, done, total);
  bytes += "\x1b[K";
  write(bytes);
  visible_ = true;
}

void ProgressLine::clear() {
  if (!visible_) return;
  write("\r\x1b[K");
  visible_ = false;
}

void ProgressLine::write(std::string_view bytes) const {
  // A terminal that takes less, or not now, loses an update: progress is
  // no output that must arrive.
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace korvanis
