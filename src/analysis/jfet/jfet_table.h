// The N-channel JFETs the amplitude control can be built with: their data
// sheet figures, read from the readable table jfets.txt of the data
// directory, and the SPICE model of each at its pinch-off corners.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

struct Jfet {
  std::string name;
  double pinchOffMinVolts = 0;  // magnitudes of VGS(off)
  double pinchOffMaxVolts = 0;
  double idssMinAmps = 0;
  double idssMaxAmps = 0;
  double onResistanceMaxOhms = 0;  // the sheet's, 0 where it gives none
  double lambdaPerVolt = 0;
  double gateSourceFarads = 0;
  double gateDrainFarads = 0;
  std::string source;
};

enum class PinchOffCorner { minimum, typical, maximum };
inline constexpr std::array<PinchOffCorner, 3> pinchOffCorners = {
    PinchOffCorner::minimum, PinchOffCorner::typical, PinchOffCorner::maximum};
std::string_view cornerName(PinchOffCorner corner);  // "minimum", ...

// One corner's square-law channel: VTO = -pinchOff, BETA = IDSS / Vp^2.
struct JfetChannel {
  double pinchOffVolts = 0;  // magnitude
  double idssAmps = 0;
  double beta = 0;  // A/V^2
  // 1/(2*BETA*Vp) at VGS = 0, the channel's smallest resistance.
  [[nodiscard]] double onResistanceOhms() const { return 1 / (2 * beta * pinchOffVolts); }
  // The channel's resistance for a small drain voltage at VGS (negative),
  // with the gate at half the drain voltage: 1/(2*BETA*(VGS + Vp)); none
  // (infinite) at or beyond pinch-off.
  [[nodiscard]] double resistanceAt(double gateVolts) const;
  // The VGS that gives `ohms` (at least the on-resistance).
  [[nodiscard]] double gateVoltsFor(double ohms) const;
};

// The corner's channel: Vp and IDSS at the minimum or maximum together,
// the typical their geometric means.
JfetChannel channelAt(const Jfet& jfet, PinchOffCorner corner);

// The largest on-resistance over the corners and the sheet's own.
double worstOnResistanceOhms(const Jfet& jfet);

// The corner's ".model NAME NJF(...)" line.
std::string jfetModelLine(const Jfet& jfet, PinchOffCorner corner, std::string_view modelName);

struct JfetTableError {
  std::string message;
};

inline constexpr std::string_view jfetTableFile = "jfets.txt";

class JfetTable {
 public:
  // Every figure a finite number within its range: pinch-off 0.05 to 30 V
  // (min at most max), IDSS 0.01 to 1000 mA (min at most max), on-resistance
  // 0 or 1 to 100000 ohms, lambda 0 to 1 per volt, capacitances 0 to 1000 pF;
  // the name printable ASCII without spaces, at most 32 characters, each once;
  // the datasheet not empty, UTF-8 without control characters, at most 1000
  // bytes. Throws JfetTableError naming the line and the field.
  static JfetTable parse(std::string_view text, std::string_view origin);
  static JfetTable load(const std::filesystem::path& file);

  // The JFET of that name, ignoring case; a table name followed by letters
  // only (a grade, "BF245B") finds that row. Null when none matches.
  [[nodiscard]] const Jfet* find(std::string_view name) const;
  [[nodiscard]] std::string names() const;
  [[nodiscard]] const std::vector<Jfet>& entries() const { return entries_; }

 private:
  std::vector<Jfet> entries_;
};

}  // namespace korvanis
