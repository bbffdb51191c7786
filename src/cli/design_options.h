// The options of `korvanis design`, read and checked against the form's
// limits on the values as the form stores them (single precision).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/improved_review.h"
#include "analysis/opamp.h"
#include "analysis/tolerance_analysis.h"
#include "design/fixed_part.h"

namespace korvanis {

enum class DesignFormat { text, json, csv };

// What holds the amplitude: the limiting diodes of the panel's circuit, or
// a JFET in the gain leg under a PI loop.
enum class DesignLimiter { diodes, jfet };
// The options the JFET circuit does not take: with --limiter jfet each is
// refused, its message beginning with its name.
inline constexpr std::array<std::string_view, 3> optionsRefusedWithJfet = {
    "--trim-gain", "--capacitor", "--resistor"};

// A bridge part fixed at a value the user has: R1 and R2 (the resistor) or
// C1 and C2 (the capacitor), as typed, in ohms or farads.
struct FixedPartOption {
  BridgePart part = BridgePart::capacitor;
  double value = 0;
  std::string text;  // as typed, for messages
};

struct DesignOptions {
  bool help = false;
  bool version = false;
  float frequencyHz = 0;
  std::string frequencyText;  // as typed, for messages
  float supplyVolts = 0;
  float tolerancePercent = 1;  // as the form's empty entry
  DesignFormat format = DesignFormat::text;
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::filesystem::path> schematicFile;
  std::optional<std::filesystem::path> netlistFile;
  // The report's file; none: standard output.
  std::optional<std::filesystem::path> outputFile;

  // The op-amp the design is checked against: a name of the op-amp table
  // (default: the parts list's), and single figures in place of the
  // table's.
  std::optional<std::string> opAmp;
  OpAmpOverrides opAmpOverrides;

  // Run the netlist in ngspice's library and report what it does.
  bool simulate = false;
  // Plot the simulation (PNG, or SVG by the extension); implies a simulation.
  std::optional<std::filesystem::path> plotFile;

  AnalysisOptions analysis;
  // The netlist with the idealised amplifier of old instead.
  bool idealOpAmp = false;
  // A load on the output, in ohms.
  std::optional<double> loadOhms;

  ImproveOptions improvement;
  // --capacitor or --resistor: the design keeps that part and computes the
  // rest.
  std::optional<FixedPartOption> fixedPart;

  // Not an option: whether the report shows the engineer's warnings (a
  // batch's CSV summary row does not, and is spared making them).
  bool warnings = true;
  // The peak's band and the start-up and THD estimates (a batch's rows
  // leave them out).
  bool estimates = true;

  DesignLimiter limiter = DesignLimiter::diodes;
  // The JFET of the table jfets.txt (default J113), with --limiter jfet.
  std::optional<std::string> jfet;
  // The JFET's pinch-off corner its netlist and simulation use: 0 the
  // minimum, 1 the typical, 2 the maximum.
  int pinchOffCorner = 1;
  bool pinchOffGiven = false;
  // Without --improve, say where the improved design would do clearly
  // better (single runs; a batch leaves it out for speed).
  bool pointToImprove = true;
  // Where the chosen op-amp fails the check, name one of the table that
  // passes (single runs; a batch leaves it out for speed).
  bool suggestOpAmp = true;
};

enum class PlotFormat { png, svg };
// The plot's format by the file's extension (.png or .svg, any case).
std::optional<PlotFormat> plotFormatOf(const std::filesystem::path& file);

// A wrong command line: one line of text, exit status 2.
struct DesignUsageError {
  std::string message;
};

// Whether `name` ("--frequency") is an option that takes a value.
bool designOptionTakesValue(std::string_view name);

// Every option's name, with "--", for suggestions.
std::span<const std::string_view> designOptionNames();

// Options as "--name value" or "--name=value". Throws DesignUsageError.
DesignOptions parseDesignOptions(std::span<const std::string_view> arguments);

extern const std::string_view designHelp;

}  // namespace korvanis
