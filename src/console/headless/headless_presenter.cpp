#include "console/headless/headless_presenter.h"

namespace korvanis {

void HeadlessHost::waitForInput(Console& console, std::optional<std::chrono::milliseconds>) {
  if (next_ == script_.size()) throw KeyboardExhausted{};
  console.pushKey(script_[next_++]);
}

void HeadlessHost::pollInput(Console& console) {
  if (next_ < script_.size()) console.pushKey(script_[next_++]);
}

}  // namespace korvanis
