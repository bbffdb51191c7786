// A bridge part the user already has: the design keeps R1 = R2 (the
// resistor) or C1 = C2 (the capacitor) at a value of its series and
// computes the rest around it.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace korvanis {

enum class BridgePart { resistor, capacitor };

// "resistor" or "capacitor".
inline std::string_view bridgePartName(BridgePart part) {
  return part == BridgePart::resistor ? "resistor" : "capacitor";
}

// The part as asked for and as the design took it: the nearest value of
// the series it was chosen from.
struct FixedPartChoice {
  BridgePart part = BridgePart::capacitor;
  double askedValue = 0;   // ohms or farads
  double chosenValue = 0;  // the series' value nearest to it
  std::string series;      // "E96", "E24", "E12", "E6"

  // Whether the asked value is not one of the series (to single precision,
  // as the tables' values are kept).
  [[nodiscard]] bool snapped() const {
    return std::abs(chosenValue - askedValue) > 1e-6 * std::abs(askedValue);
  }
};

}  // namespace korvanis
