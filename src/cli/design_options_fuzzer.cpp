// Random command lines (arguments split at NUL bytes) through
// parseDesignOptions. Besides not crashing: a command line it accepts must
// keep the grammar as worked out here on the arguments alone (known
// options, each valued option once and with a value, --frequency and
// --supply given unless help or the version is asked for, one fixed
// bridge part at most), and every value it returns must lie within the limits
// the help states; it throws nothing but DesignUsageError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design_options.h"

namespace {

constexpr std::string_view flags[] = {"--help",        "-h",       "--version", "--simulate",
                                      "--ideal-opamp", "--improve"};
constexpr std::string_view valued[] = {
    "--frequency",         "--supply",      "--tolerance", "--data",      "--format",
    "--schematic",         "--netlist",     "--opamp",     "--gbw",       "--slew-rate",
    "--output-current",    "--plot",        "--load",      "--output",    "--capacitor-tolerance",
    "--trimmer-tolerance", "--monte-carlo", "--seed",      "--trim-gain", "--capacitor-series",
    "--amplitude",         "--capacitor",   "--resistor",  "--limiter",   "--jfet",
    "--pinch-off",         "--temperature"};

bool among(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view each : names) {
    if (each == name) return true;
  }
  return false;
}

// The grammar alone: whether the arguments could be accepted, and whether
// they ask for help or the version (which need no --frequency or
// --supply).
struct Grammar {
  bool keeps = true;
  bool help = false;
  bool version = false;
};

Grammar grammarOf(const std::vector<std::string_view>& arguments) {
  Grammar grammar;
  std::vector<std::string_view> seen;
  bool ideal = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    bool inlineValue = false;
    if (name.size() >= 2 && name.substr(0, 2) == "--") {
      const std::size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        name = name.substr(0, equals);
        inlineValue = true;
      }
    }
    if (!inlineValue && among(name, flags)) {
      if (name == "--help" || name == "-h") grammar.help = true;
      if (name == "--version") grammar.version = true;
      if (name == "--ideal-opamp") {
        if (ideal) grammar.keeps = false;
        ideal = true;
      }
      continue;
    }
    if (!among(name, valued) || among(name, seen)) {
      grammar.keeps = false;
      return grammar;
    }
    seen.push_back(name);
    std::string_view value;
    if (inlineValue) {
      value = arguments[i].substr(name.size() + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (value.empty()) {
      grammar.keeps = false;
      return grammar;
    }
  }
  if (!grammar.help && !grammar.version &&
      (!among("--frequency", seen) || !among("--supply", seen)))
    grammar.keeps = false;
  // One fixed bridge part at most.
  if (among("--capacitor", seen) && among("--resistor", seen)) grammar.keeps = false;
  return grammar;
}

bool within(double value, double lowest, double highest) {
  return value >= lowest && value <= highest;
}

void checkLimits(const korvanis::DesignOptions& options) {
  const auto require = [](bool holds) {
    if (!holds) __builtin_trap();
  };
  require(options.frequencyHz > 0 && options.frequencyHz <= 31e6F);
  require(options.supplyVolts >= 5 && options.supplyVolts <= 22);
  require(options.tolerancePercent == 1 || options.tolerancePercent == 5 ||
          options.tolerancePercent == 10);
  const korvanis::OpAmpOverrides& overrides = options.opAmpOverrides;
  if (overrides.gbwHz) require(*overrides.gbwHz >= 100 && *overrides.gbwHz < 10e9);
  if (overrides.slewRateVoltsPerSecond)
    require(within(*overrides.slewRateVoltsPerSecond, 1e3, 1e10));
  if (overrides.outputCurrentAmps) require(within(*overrides.outputCurrentAmps, 1e-4, 10));
  if (options.loadOhms) require(within(*options.loadOhms, 1, 1e9));
  for (double percent :
       {options.analysis.capacitorTolerancePercent, options.analysis.trimmerTolerancePercent}) {
    require(percent == 0 || within(percent, 0.01, 50));
  }
  if (options.analysis.trimGain) require(within(*options.analysis.trimGain, 1, 100));
  require(within(options.analysis.temperatureLowCelsius, -55, 125));
  require(within(options.analysis.temperatureHighCelsius, -55, 125));
  require(options.analysis.temperatureLowCelsius <= options.analysis.temperatureHighCelsius);
  if (options.analysis.monteCarloSamples)
    require(*options.analysis.monteCarloSamples >= 1 &&
            *options.analysis.monteCarloSamples <= 10'000'000);
  if (options.improvement.amplitudeVolts)
    require(within(*options.improvement.amplitudeVolts, 0.1, 20));
  const std::string& series = options.improvement.capacitorSeries;
  require(series == "E6" || series == "E12" || series == "E24");
  if (options.plotFile) require(korvanis::plotFormatOf(*options.plotFile).has_value());
  if (options.fixedPart) {
    const double value = options.fixedPart->value;
    require(options.fixedPart->part == korvanis::BridgePart::capacitor ? within(value, 1e-12, 1)
                                                                       : within(value, 1, 1e6));
  }
  // Outputs of their own: at least no two by the same path.
  std::vector<std::string> outputs;
  outputs.push_back(options.outputFile ? options.outputFile->string() : "-");
  for (const auto& file : {options.netlistFile, options.schematicFile, options.plotFile}) {
    if (!file) continue;
    for (const std::string& earlier : outputs) require(earlier != file->string());
    outputs.push_back(file->string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  for (std::size_t start = 0; start <= text.size() && arguments.size() < 64;) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  const Grammar grammar = grammarOf(arguments);
  try {
    const korvanis::DesignOptions options = korvanis::parseDesignOptions(arguments);
    if (!grammar.keeps) __builtin_trap();
    if (options.help != grammar.help) __builtin_trap();
    if (options.version != grammar.version) __builtin_trap();
    if (!options.help && !options.version) checkLimits(options);
  } catch (const korvanis::DesignUsageError&) {
  }
  return 0;
}
