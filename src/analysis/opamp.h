// The op-amps the design can be checked against: their datasheet figures,
// read from the readable table opamps.txt of the data directory, found by
// name, with single figures overridden from the command line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/readable_table.h"

namespace korvanis {

// One op-amp's figures, typical values at +-15 V and 25 degC, in SI units.
struct OpAmp {
  std::string name;
  double gbwHz = 0;  // gain-bandwidth product
  double slewRateVoltsPerSecond = 0;
  double outputCurrentAmps = 0;         // the peak the output can source or sink
  double outputOhms = 0;                // open-loop output resistance
  double swingToPositiveRailVolts = 0;  // how far the output stays below V+ at swingLoadOhms
  double swingToNegativeRailVolts = 0;  // how far the output stays above V-
  double swingLoadOhms = 0;             // the load the swing is specified at; 0: none
  double supplyMinVolts = 0;            // recommended supply, each rail of a dual supply
  double supplyMaxVolts = 0;
  double supplyAbsoluteMaxVolts = 0;  // the absolute maximum rating, each rail
  double inputBiasAmps = 0;
  bool currentFeedback = false;  // a current-feedback amplifier
  // The external compensation capacitor the figures assume; 0: none (the
  // part is compensated inside, or needs none at the oscillator's gain).
  double compensationFarads = 0;
  std::string compensation;  // the compensation the figures assume
  std::string source;        // the datasheet: maker, document number, revision
};

// A fault in the table: its file and line and what is wrong, one line.
struct OpAmpTableError {
  std::string message;
};

// The plausible range of each figure, in SI units: the table's figures and
// those given on the command line in their place must lie within them.
// Each range is closed, except the gain-bandwidth's, which stays below the
// 10 GHz of the idealised op-amp.
using OpAmpFigureRange = TableFigure;
namespace opamp_limits {
inline constexpr OpAmpFigureRange gbwHz{100, 10e9, false};
inline constexpr OpAmpFigureRange slewRateVoltsPerSecond{1e3, 1e10};  // 0.001 to 10000 V/us
inline constexpr OpAmpFigureRange outputCurrentAmps{1e-4, 10};        // 0.1 mA to 10 A
inline constexpr OpAmpFigureRange supplyVolts{0.5, 500};              // each rail
inline constexpr OpAmpFigureRange inputBiasAmps{0, 1e-4};             // 0 to 100 uA
inline constexpr OpAmpFigureRange outputOhms{0, 1e4};                 // open loop, 0 to 10 kohm
inline constexpr OpAmpFigureRange swingLoadOhms{10, 1e7};             // 10 ohm to 10 Mohm
inline constexpr OpAmpFigureRange compensationFarads{0, 1e-8};        // 0 to 10000 pF
// A swing limit runs from 0 to below the lowest rated supply of a rail.
inline constexpr std::size_t longestName = 32;    // printable ASCII, no space
inline constexpr std::size_t longestText = 1000;  // the compensation, the datasheet
}  // namespace opamp_limits

// The file name of the table in the data directory.
inline constexpr std::string_view opAmpTableFile = "opamps.txt";

class OpAmpTable {
 public:
  // The rows of the table text. `origin` names it in error messages.
  // Every figure must be a finite number within its range (above); the
  // name printable ASCII without spaces, at most 32 characters; the
  // compensation and the datasheet UTF-8 without control characters, at
  // most 1000 bytes each. Throws OpAmpTableError naming the line and the
  // field.
  static OpAmpTable parse(std::string_view text, std::string_view origin);
  // The table file. Throws OpAmpTableError when it cannot be read.
  static OpAmpTable load(const std::filesystem::path& file);

  // The op-amp of that name, ignoring case; a name that is a table name
  // followed by letters only (a grade or package suffix, "NE531N",
  // "NE5534AP") finds that row. Null when none matches.
  [[nodiscard]] const OpAmp* find(std::string_view name) const;
  // The table's names, comma separated, in table order.
  [[nodiscard]] std::string names() const;
  [[nodiscard]] const std::vector<OpAmp>& entries() const { return entries_; }

 private:
  std::vector<OpAmp> entries_;
};

// Figures given on the command line in place of the table's.
struct OpAmpOverrides {
  std::optional<double> gbwHz;
  std::optional<double> slewRateVoltsPerSecond;
  std::optional<double> outputCurrentAmps;
};

OpAmp withOverrides(OpAmp opAmp, const OpAmpOverrides& overrides);

// How far the gain stage behind the output resistance swings short of each
// rail: the swing figure at its load with the drop across Rout taken back,
// (rail - swing) * Rout/load less than the swing, at the table's +-15 V.
// With no load given, the figure itself.
struct InternalSwing {
  double positiveVolts = 0;  // below V+
  double negativeVolts = 0;  // above V-
};
InternalSwing internalSwing(const OpAmp& opAmp);

}  // namespace korvanis
