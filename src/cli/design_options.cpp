#include "cli/design_options.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "cli/engineering_number.h"
#include "cli/nearest_name.h"
#include "cli/output_paths.h"
#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {

const std::string_view designHelp =
    "Usage: korvanis design --frequency F --supply V [--tolerance T] [OPTION]...\n"
    "\n"
    "Designs the Wien-bridge oscillator without the screens: the same calculation,\n"
    "tables and values as the interactive pass, printed for scripts and BOMs.\n"
    "\n"
    "  --frequency F        oscillation frequency in Hz, above 0 and at most 31000000;\n"
    "                       the unit may follow it: 1kHz, 1 kHz\n"
    "  --supply V           positive supply rail in volts, from 5 to 22 (the negative\n"
    "                       rail is taken to be the same magnitude)\n"
    "  --tolerance T        resistor tolerance in percent: 1, 5 or 10, which choose\n"
    "                       the E96, E24 or E12 series (default 1)\n"
    "  --data DIR           the directory of the standard-value tables and the\n"
    "                       op-amp table (default: the tables installed with the\n"
    "                       program)\n"
    "  --format FORMAT      text (default), json or csv\n"
    "  --schematic FILE     also write the finished screen (schematic and parts\n"
    "                       list) as a PNG, as the interactive pass shows it\n"
    "  --output FILE        write the report (text, JSON or CSV) to FILE instead of\n"
    "                       standard output (- is standard output); a failed write\n"
    "                       leaves an old FILE as it was; each output (--output,\n"
    "                       --netlist, --schematic, --plot) needs a file of its own\n"
    "  --netlist FILE       also write a SPICE netlist of the oscillator\n"
    "  --opamp NAME         the op-amp to check the design against, a name of the\n"
    "                       op-amp table opamps.txt in the data directory\n"
    "                       (default: the parts list's NE531)\n"
    "  --gbw HZ             its gain-bandwidth product in place of the table's,\n"
    "                       from 100 to below 10G\n"
    "  --slew-rate V/US     its slew rate in V/us in place of the table's, from\n"
    "                       0.001 to 10000\n"
    "  --output-current A   its peak output current in place of the table's, from\n"
    "                       100u to 10\n"
    "  --simulate           run the netlist in ngspice's library (libngspice0) until\n"
    "                       the amplitude settles, and report the oscillation\n"
    "  --plot FILE          also plot the simulation: start-up envelope, settled\n"
    "                       cycles and spectrum, as PNG or SVG (by the extension);\n"
    "                       runs the simulation\n"
    "  --capacitor-tolerance PCT\n"
    "                       C1 and C2's tolerance in percent: 0, or from 0.01 to\n"
    "                       50 (default 5)\n"
    "  --trimmer-tolerance PCT\n"
    "                       the trimmer R5's tolerance in percent: 0, or from\n"
    "                       0.01 to 50 (default 20)\n"
    "  --monte-carlo N      also sample N random builds (1 to 10000000), each part\n"
    "                       uniform within its tolerance\n"
    "  --seed S             the random seed of --monte-carlo (0 to 2^64-1; default:\n"
    "                       a fresh one, printed for repeating the run)\n"
    "  --trim-gain G        the gain the trimmer is set for, in the netlist and the\n"
    "                       amplitude prediction (default 3.05); it must lie within\n"
    "                       the trimmer's range\n"
    "  --load OHMS          a load from the output to ground, for the check and\n"
    "                       the netlist\n"
    "  --ideal-opamp        write the netlist with an idealised op-amp (10 GHz,\n"
    "                       no slew limit, a stiff output) instead of the op-amp's\n"
    "                       figures\n"
    "  --batch FILE         design every row of the CSV file FILE (- for standard\n"
    "                       input); see Batch runs below\n"
    "  --improve            also design a buildable oscillator for the same\n"
    "                       frequency, supply and op-amp: bridge R and C searched\n"
    "                       over their series, the trimmer sized for the\n"
    "                       tolerances, the limiter for the amplitude; the CSV,\n"
    "                       netlist, simulation, plot and schematic show it\n"
    "  --capacitor-series S the capacitor series --improve searches: E6, E12 or E24\n"
    "                       (default E12)\n"
    "  --amplitude VPK      the output peak --improve sizes the limiter for, from 0.1\n"
    "                       to 20 V (default: the panel's output peak)\n"
    "  --limiter L          what holds the amplitude: diodes (default, the panel's\n"
    "                       circuit) or jfet (a JFET in the gain leg under a PI\n"
    "                       loop, for a low-distortion sine; --amplitude sets its\n"
    "                       peak, from 1 V)\n"
    "  --jfet NAME          the JFET of --limiter jfet, a name of the table\n"
    "                       jfets.txt in the data directory (default J113)\n"
    "  --pinch-off CORNER   the JFET's pinch-off corner for the netlist and the\n"
    "                       simulation: minimum, typical (default) or maximum\n"
    "  --help               show this help and exit\n"
    "\n"
    "Numbers may be plain (1000, 0.5, 1e3) or carry an engineering suffix:\n"
    "p n u m k K M G (m is milli, M is mega), as in 1k, 2.2M, 100n, and the\n"
    "suffix may stand for the decimal point: 4k7 is 4700. The limits are tested\n"
    "on the values as stored in single precision, as the form does.\n"
    "\n"
    "Text output: the parts list with the values and units of the results panel,\n"
    "then the design check:\n"
    "  - the frequency that the chosen R and C give, f = 1/(2*pi*R*C), and its\n"
    "    deviation from the requested frequency in percent;\n"
    "  - the amplifier's gain 1 + (R3 + R6 + x*R5)/R4 over the trimmer's travel,\n"
    "    x from 0 to 1, and the gain with the diodes conducting (R3 bridged);\n"
    "  - whether that range brackets the gain of 3 that the bridge needs (reaches\n"
    "    3 and goes above it, for start-up), at the nominal values and at the\n"
    "    worst case of the resistor tolerance (R3, R5, R6 and R4 each off by the\n"
    "    tolerance in the direction that narrows the range);\n"
    "  - the trimmer setting x that gives a gain of 3.\n"
    "Then the tolerances and amplitude: the gain the bridge needs, 1 + R1/R2 +\n"
    "C2/C1, and the trimmer's reach at the worst case of the tolerances, whether\n"
    "every build can be trimmed, the frequency's worst case, the --monte-carlo\n"
    "run, and the predicted peak at the --trim-gain setting.\n"
    "Then the check against the op-amp: the predicted frequency, which the\n"
    "op-amp's gain-bandwidth and the diodes' capacitance pull below\n"
    "1/(2*pi*R*C), and the gain the loop needs; the output's slope 2*pi*f*Vpk\n"
    "and peak current; and the Warnings, each a code and a sentence naming the\n"
    "figure and its limit: bandwidth (a shift over 1 %, or no start), slew-rate\n"
    "(a slope over 50 % of the slew rate), output-current (over 80 % of the\n"
    "output current), headroom (the peak plus the swing limit beyond a rail),\n"
    "supply (outside the op-amp's rating), frequency-error (1/(2*pi*R*C) off by\n"
    "more than the resistor tolerance), start-up (builds the trimmer cannot\n"
    "start) and capacitor (above 10 uF or below 100 pF).\n"
    "\n"
    "JSON output: one object with \"inputs\", \"targets\" (ideal values), \"chosen\"\n"
    "(the chosen values), \"parts\", \"check\", \"warnings\" (an array of\n"
    "{\"code\", \"message\"}), \"opAmp\" and \"tolerance\", with \"simulation\",\n"
    "\"monteCarlo\" and \"improved\" when asked for; every value in SI units (ohms,\n"
    "farads, hertz, volts), the unit in the key name.\n"
    "\n"
    "CSV output: a bill of materials with a header row and one row per part:\n"
    "reference, value, unit, tolerance, description (RFC 4180, CRLF line ends).\n"
    "Values are in SI units (ohm, F).\n"
    "\n"
    "The netlist runs as it is in ngspice (ngspice -b FILE.cir): the bridge, the\n"
    "gain network with the trimmer set for a gain a little above 3, the two\n"
    "diodes, the op-amp modelled from its figures (gain-bandwidth, slew rate,\n"
    "output current, output swing) and a transient analysis long enough to\n"
    "settle; it measures the frequency and the peaks of the output node vout\n"
    "over the last cycles. Where nothing oscillates the frequency measurement\n"
    "fails rather than give a number.\n"
    "\n"
    "The simulation runs the netlist's circuit until the peak of the output has\n"
    "changed less than 0.5 % over 10 cycles and, where it still creeps, the rest\n"
    "of its approach (extrapolated) is below 0.5 % too; 2000 cycles at most. It\n"
    "reports whether the circuit oscillates (no zero crossings, or a peak below\n"
    "10 % of the predicted one, is no oscillation), the settled frequency and peak\n"
    "of the last 10 cycles, the THD of harmonics 2 to 10 over those cycles, and\n"
    "the start-up time to 90 % of the settled peak.\n"
    "\n"
    "Batch runs: --batch FILE reads CSV (RFC 4180) with a header row that names\n"
    "options without their dashes: frequency,supply,tolerance and any other option\n"
    "that takes a value (opamp, gbw, slew-rate, output-current, load, trim-gain,\n"
    "...). Each further row is one design. A cell overrides the command line's\n"
    "option for its row; an empty cell leaves it. --schematic, --netlist, --plot\n"
    "and --output are refused (a batch writes no files), and --data and --format\n"
    "apply to the whole run. With --improve each row is the improved design where\n"
    "there is one. --format csv (the default) writes a header and one summary row\n"
    "per design: its line in FILE, the inputs, the chosen parts in SI units, the\n"
    "check, with --simulate what ngspice measured (simulated_oscillates,\n"
    "simulated_frequency_hz, simulated_peak_volts, simulated_thd_percent and\n"
    "simulated_startup_seconds), and status (ok or error) and error.\n"
    "--format json writes JSON Lines: per design the object of a single run on one\n"
    "line, or {\"line\": N, \"error\": \"...\"} for a bad row. A bad row does not\n"
    "stop the run; the exit status is 1 if any row failed. The rows are read as\n"
    "they come: a line (or a record over several lines) longer than 65536 bytes is\n"
    "an error record of its own. FILE may be a regular file, a pipe or a FIFO;\n"
    "a directory or a device is a usage error. A UTF-8 byte order mark before the\n"
    "header is skipped. The tables are read once per run and held in memory.\n"
    "\n"
    "Exit status: 0 on success; 1 when a table cannot be read or breaks the table\n"
    "rules (the message of the interactive error report, then the file and its\n"
    "first bad record), a file or the output cannot be written, the simulation\n"
    "or the plot fails, or a row of a batch fails; 2 for a usage error, a value\n"
    "outside its limits or beyond single precision, or a frequency the tables\n"
    "cannot serve (the message names the range they can).\n";

namespace {

constexpr float highestFrequencyHz = 31'000'000.0F;
constexpr float lowestSupplyVolts = 5.0F;
constexpr float highestSupplyVolts = 22.0F;

constexpr std::string_view frequencyLimit = "above 0 and at most 31000000 Hz";
constexpr std::string_view supplyLimit = "from 5 to 22 V";
constexpr std::string_view toleranceLimit = "1, 5 or 10 (%)";

// The unit a number may carry after it, by option: "1kHz", "10 kHz",
// "15V", "100nF", "5%". Options not named take plain numbers.
struct OptionUnit {
  std::string_view option;
  std::string_view unit;
};
constexpr OptionUnit optionUnits[] = {
    {"--frequency", "Hz"},
    {"--supply", "V"},
    {"--tolerance", "%"},
    {"--gbw", "Hz"},
    {"--slew-rate", "V/us"},
    {"--output-current", "A"},
    {"--load", "ohm"},
    {"--capacitor-tolerance", "%"},
    {"--trimmer-tolerance", "%"},
    {"--amplitude", "V"},
    {"--capacitor", "F"},
    {"--resistor", "ohm"},
};

// The spellings of the units, each with the unit it stands for, in SI's
// case (the prefixes' case matters, so the units' does too). Longer
// spellings first, so that "V/us" is not read as "s".
struct UnitSpelling {
  std::string_view text;
  std::string_view unit;
};
constexpr UnitSpelling unitSpellings[] = {
    {"V/\xC2\xB5s", "V/us"},
    {"V/\xCE\xBCs", "V/us"},
    {"V/us", "V/us"},
    {"ohms", "ohm"},
    {"ohm", "ohm"},
    {"\xCE\xA9", "ohm"},
    {"\xE2\x84\xA6", "ohm"},
    {"Hz", "Hz"},
    {"%", "%"},
    {"V", "V"},
    {"A", "A"},
    {"F", "F"},
};

std::string_view unitOf(std::string_view option) {
  for (const OptionUnit& entry : optionUnits) {
    if (entry.option == option) return entry.unit;
  }
  return {};
}

// How a unit is named in a message.
std::string unitName(std::string_view unit) {
  return unit == "ohm" ? std::string("ohms") : std::string(unit);
}

// The prefixes a unit may carry, written apart from the number ("10 kHz").
bool isPrefix(std::string_view text) {
  constexpr std::string_view prefixes[] = {"p", "n", "u", "\xC2\xB5", "\xCE\xBC",
                                           "m", "k", "K", "M",        "G"};
  for (std::string_view prefix : prefixes) {
    if (text == prefix) return true;
  }
  return false;
}

// The number of an option's text without the unit after it, where that is
// the option's unit: "1kHz", "10 kHz", "15 V". A number with another unit
// is refused: "--supply 1kHz" is no supply.
std::string withoutUnit(std::string_view option, std::string_view text) {
  for (const UnitSpelling& spelling : unitSpellings) {
    if (!text.ends_with(spelling.text)) continue;
    std::string number(text.substr(0, text.size() - spelling.text.size()));
    if (number.ends_with(' ')) {
      number.pop_back();
    } else if (const std::size_t blank = number.rfind(' ');
               blank != std::string::npos && isPrefix(std::string_view(number).substr(blank + 1))) {
      number.erase(blank, 1);
    }
    if (!parseEngineeringNumber(number) && !isNumberBeyondDouble(number)) continue;
    const std::string_view unit = unitOf(option);
    if (spelling.unit == unit) return number;
    throw DesignUsageError{
        std::string(option) + " '" + std::string(text) + "' is in " + unitName(spelling.unit) +
        "; " + std::string(option) +
        (unit.empty() ? std::string(" takes a plain number") : " takes " + unitName(unit))};
  }
  return std::string(text);
}

// A number that no single (or no double) holds: too large, or so small
// that it would be stored as 0.
[[noreturn]] void beyondSingle(std::string_view option, std::string_view text,
                               std::string_view limit) {
  throw DesignUsageError{std::string(option) + " " + std::string(text) +
                         " is out of range of single precision; it must be " + std::string(limit)};
}

// The value of an option's number. A number beyond a double (1e309,
// 1e-400) is out of range; anything else that is not a number is said to
// be not one.
double numberOf(std::string_view option, std::string_view text, std::string_view limit) {
  const std::string number = withoutUnit(option, text);
  const std::optional<double> value = parseEngineeringNumber(number);
  if (value) return *value;
  if (isNumberBeyondDouble(number)) {
    throw DesignUsageError{std::string(option) + " " + std::string(text) +
                           " is out of range; it must be " + std::string(limit)};
  }
  throw DesignUsageError{std::string(option) + " '" + std::string(text) +
                         "' is not a number; it must be " + std::string(limit)};
}

// The typed value as the form stores it, or a usage error naming the limit.
// A value that single precision cannot hold, too large for it or not 0 but
// rounding to 0, is out of range.
float storedValue(std::string_view option, std::string_view text, std::string_view limit) {
  if (isNumberBeyondDouble(withoutUnit(option, text))) beyondSingle(option, text, limit);
  const double value = numberOf(option, text, limit);
  float single = 0;
  try {
    single = toSingle(value);
  } catch (const RuntimeError&) {
    beyondSingle(option, text, limit);
  }
  if (value != 0 && single == 0) beyondSingle(option, text, limit);
  return single;
}

[[noreturn]] void outOfLimit(std::string_view option, std::string_view text,
                             std::string_view limit) {
  throw DesignUsageError{std::string(option) + " " + std::string(text) +
                         " is out of range; it must be " + std::string(limit)};
}

DesignFormat formatNamed(std::string_view name) {
  if (name == "text") return DesignFormat::text;
  if (name == "json") return DesignFormat::json;
  if (name == "csv") return DesignFormat::csv;
  throw DesignUsageError{"--format takes text, json or csv, not '" + std::string(name) + "'"};
}

// A figure of the op-amp: a positive engineering number within its limits,
// times `scale` to SI units.
double opAmpFigure(std::string_view option, std::string_view text, double lowest, double highest,
                   std::string_view limit, double scale) {
  const double value = numberOf(option, text, limit);
  if (!(value >= lowest && value <= highest)) outOfLimit(option, text, limit);
  return value * scale;
}

// A figure in place of the op-amp table's, within the range the table's
// own figures keep to (analysis/opamp.h), `scale` from the typed unit to SI.
double tableFigure(std::string_view option, std::string_view text, const OpAmpFigureRange& range,
                   double scale, std::string_view limit) {
  const double value = numberOf(option, text, limit);
  if (!range.holds(value * scale)) outOfLimit(option, text, limit);
  return value * scale;
}

void readOpAmpOption(DesignOptions& options, std::string_view name, std::string_view value) {
  namespace limits = opamp_limits;
  if (name == "--opamp") {
    options.opAmp = std::string(value);
  } else if (name == "--gbw") {
    options.opAmpOverrides.gbwHz =
        tableFigure(name, value, limits::gbwHz, 1, "from 100 to below 10G (Hz)");
  } else if (name == "--load") {
    options.loadOhms = opAmpFigure(name, value, 1, 1e9, "from 1 to 1G (ohms)", 1);
  } else if (name == "--slew-rate") {
    options.opAmpOverrides.slewRateVoltsPerSecond =
        tableFigure(name, value, limits::slewRateVoltsPerSecond, 1e6, "from 0.001 to 10000 (V/us)");
  } else {
    options.opAmpOverrides.outputCurrentAmps =
        tableFigure(name, value, limits::outputCurrentAmps, 1, "from 100u to 10 (A)");
  }
}

constexpr std::string_view analysisOptionNames[] = {"--capacitor-tolerance", "--trimmer-tolerance",
                                                    "--monte-carlo", "--seed", "--trim-gain"};

constexpr std::string_view improveOptionNames[] = {"--capacitor-series", "--amplitude"};

bool isImproveOption(std::string_view name) {
  for (std::string_view option : improveOptionNames) {
    if (name == option) return true;
  }
  return false;
}

void readImproveOption(ImproveOptions& improvement, std::string_view name, std::string_view value) {
  if (name == "--capacitor-series") {
    std::string series(value);
    for (char& c : series) {
      if (c == 'e') c = 'E';
    }
    if (series != "E6" && series != "E12" && series != "E24") {
      throw DesignUsageError{"--capacitor-series takes E6, E12 or E24, not '" + std::string(value) +
                             "'"};
    }
    improvement.capacitorSeries = series;
  } else {
    improvement.amplitudeVolts = opAmpFigure(name, value, 0.1, 20, "from 0.1 to 20 (V)", 1);
  }
}

bool isAnalysisOption(std::string_view name) {
  for (std::string_view option : analysisOptionNames) {
    if (name == option) return true;
  }
  return false;
}

// A whole number from `lowest` to `highest`, written in full digits.
std::uint64_t wholeNumber(std::string_view option, std::string_view text, std::uint64_t lowest,
                          std::uint64_t highest, std::string_view limit) {
  withoutUnit(option, text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) outOfLimit(option, text, limit);
  if (error != std::errc{} || end != text.data() + text.size()) {
    throw DesignUsageError{std::string(option) + " '" + std::string(text) +
                           "' is not a whole number; it must be " + std::string(limit)};
  }
  if (value < lowest || value > highest) outOfLimit(option, text, limit);
  return value;
}

// A part's tolerance in percent: 0 for exact parts, else from 0.01 % (no
// tinier or denormal figure) to 50 %.
double partTolerance(std::string_view option, std::string_view text) {
  constexpr std::string_view limit = "0, or from 0.01 to 50 (%)";
  const double value = numberOf(option, text, limit);
  if (value == 0) return 0;  // -0 too
  if (!(value >= 0.01 && value <= 50)) outOfLimit(option, text, limit);
  return value;
}

void readAnalysisOption(AnalysisOptions& analysis, std::string_view name, std::string_view value) {
  if (name == "--capacitor-tolerance") {
    analysis.capacitorTolerancePercent = partTolerance(name, value);
  } else if (name == "--trimmer-tolerance") {
    analysis.trimmerTolerancePercent = partTolerance(name, value);
  } else if (name == "--monte-carlo") {
    analysis.monteCarloSamples = wholeNumber(name, value, 1, 10'000'000, "from 1 to 10000000");
  } else if (name == "--seed") {
    analysis.seed = wholeNumber(name, value, 0, UINT64_MAX, "from 0 to 18446744073709551615");
  } else {
    // Whether the trimmer reaches it is known once the parts are chosen.
    analysis.trimGain = opAmpFigure(name, value, 1, 100, "from 1 to 100", 1);
  }
}

}  // namespace

std::optional<PlotFormat> plotFormatOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".png") return PlotFormat::png;
  if (extension == ".svg") return PlotFormat::svg;
  return std::nullopt;
}

bool designOptionTakesValue(std::string_view name) {
  constexpr std::string_view valued[] = {
      "--frequency",      "--supply",    "--tolerance", "--data",    "--format",
      "--schematic",      "--netlist",   "--opamp",     "--gbw",     "--slew-rate",
      "--output-current", "--plot",      "--load",      "--output",  "--limiter",
      "--jfet",           "--pinch-off", "--capacitor", "--resistor"};
  for (std::string_view option : valued) {
    if (name == option) return true;
  }
  return isAnalysisOption(name) || isImproveOption(name);
}

std::span<const std::string_view> designOptionNames() {
  static constexpr std::string_view names[] = {"--frequency",
                                               "--supply",
                                               "--tolerance",
                                               "--data",
                                               "--format",
                                               "--schematic",
                                               "--netlist",
                                               "--opamp",
                                               "--gbw",
                                               "--slew-rate",
                                               "--output-current",
                                               "--plot",
                                               "--load",
                                               "--output",
                                               "--capacitor",
                                               "--resistor",
                                               "--capacitor-tolerance",
                                               "--trimmer-tolerance",
                                               "--monte-carlo",
                                               "--seed",
                                               "--trim-gain",
                                               "--capacitor-series",
                                               "--amplitude",
                                               "--help",
                                               "--version",
                                               "--simulate",
                                               "--ideal-opamp",
                                               "--improve",
                                               "--batch"};
  return names;
}

namespace {

// An argument split into its option's name and the value given after
// "=", if any.
struct OptionText {
  std::string_view name;
  std::optional<std::string_view> inlineValue;
};

OptionText splitOption(std::string_view argument) {
  OptionText option{argument, std::nullopt};
  if (!argument.starts_with("--")) return option;
  if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
    option.inlineValue = argument.substr(equals + 1);
    option.name = argument.substr(0, equals);
  }
  return option;
}

// The options that take no value: true when `option` is one, now set.
bool readFlag(DesignOptions& options, const OptionText& option) {
  if (option.inlineValue) return false;
  if (option.name == "--help" || option.name == "-h") {
    options.help = true;
  } else if (option.name == "--version") {
    options.version = true;
  } else if (option.name == "--simulate") {
    options.simulate = true;
  } else if (option.name == "--ideal-opamp") {
    if (options.idealOpAmp) throw DesignUsageError{"--ideal-opamp is given twice"};
    options.idealOpAmp = true;
  } else if (option.name == "--improve") {
    options.improvement.improve = true;
  } else {
    return false;
  }
  return true;
}

// A fixed bridge part: a capacitor from 1 pF to 1 F, a resistor from
// 1 ohm to 1 Mohm, within the tables' series; one of the two.
FixedPartOption fixedPartOf(std::string_view name, std::string_view value,
                            const std::optional<FixedPartOption>& earlier) {
  if (earlier) throw DesignUsageError{"give --capacitor or --resistor, not both"};
  FixedPartOption fixed;
  fixed.text = std::string(value);
  if (name == "--capacitor") {
    fixed.part = BridgePart::capacitor;
    fixed.value = opAmpFigure(name, value, 1e-12, 1, "from 1p to 1 (F)", 1);
  } else {
    fixed.part = BridgePart::resistor;
    fixed.value = opAmpFigure(name, value, 1, 1e6, "from 1 to 1M (ohms)", 1);
  }
  return fixed;
}

// The values that are checked together once all are read, as the form
// checks its entries.
struct FormEntries {
  std::optional<std::string_view> frequency;
  std::optional<std::string_view> supply;
  std::optional<std::string_view> tolerance;
};

void readValue(DesignOptions& options, FormEntries& form, std::string_view name,
               std::string_view value) {
  if (name == "--frequency") {
    form.frequency = value;
  } else if (name == "--supply") {
    form.supply = value;
  } else if (name == "--tolerance") {
    form.tolerance = value;
  } else if (name == "--data") {
    options.dataDirectory = std::filesystem::path(value);
  } else if (name == "--format") {
    options.format = formatNamed(value);
  } else if (name == "--schematic") {
    options.schematicFile = std::filesystem::path(value);
  } else if (name == "--plot") {
    options.plotFile = std::filesystem::path(value);
  } else if (name == "--netlist") {
    options.netlistFile = std::filesystem::path(value);
  } else if (isImproveOption(name)) {
    readImproveOption(options.improvement, name, value);
  } else if (name == "--output") {
    options.outputFile = std::filesystem::path(value);
  } else if (name == "--limiter") {
    if (value == "diodes") {
      options.limiter = DesignLimiter::diodes;
    } else if (value == "jfet") {
      options.limiter = DesignLimiter::jfet;
    } else {
      throw DesignUsageError{"--limiter takes diodes or jfet, not '" + std::string(value) + "'"};
    }
  } else if (name == "--jfet") {
    options.jfet = std::string(value);
  } else if (name == "--pinch-off") {
    constexpr std::string_view corners[] = {"minimum", "typical", "maximum"};
    options.pinchOffGiven = true;
    options.pinchOffCorner = -1;
    for (int i = 0; i < 3; ++i) {
      if (value == corners[i]) options.pinchOffCorner = i;
    }
    if (options.pinchOffCorner < 0) {
      throw DesignUsageError{"--pinch-off takes minimum, typical or maximum, not '" +
                             std::string(value) + "'"};
    }
  } else if (name == "--capacitor" || name == "--resistor") {
    options.fixedPart = fixedPartOf(name, value, options.fixedPart);
  } else if (isAnalysisOption(name)) {
    readAnalysisOption(options.analysis, name, value);
  } else {
    readOpAmpOption(options, name, value);
  }
}

// Every argument in turn: flags set, each valued option once, its value
// after "=" or in the next argument.
FormEntries readArguments(DesignOptions& options, std::span<const std::string_view> arguments) {
  FormEntries form;
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const OptionText option = splitOption(arguments[i]);
    if (readFlag(options, option)) continue;
    const std::string name(option.name);
    if (!designOptionTakesValue(option.name)) {
      throw DesignUsageError{"unknown option '" + std::string(arguments[i]) + "'" +
                             suggestionFor(option.name, designOptionNames())};
    }
    for (std::string_view earlier : seen) {
      if (earlier == option.name) throw DesignUsageError{name + " is given twice"};
    }
    seen.push_back(option.name);

    std::string_view value;
    if (option.inlineValue) {
      value = *option.inlineValue;
    } else {
      if (i + 1 >= arguments.size()) throw DesignUsageError{"option " + name + " needs a value"};
      value = arguments[++i];
    }
    if (value.empty()) throw DesignUsageError{"option " + name + " needs a value"};
    readValue(options, form, option.name, value);
  }
  return form;
}

// The form's tests, on the stored values and without tolerance.
void checkFormEntries(DesignOptions& options, const FormEntries& form) {
  if (!form.frequency)
    throw DesignUsageError{"--frequency is required (" + std::string(frequencyLimit) + ")"};
  if (!form.supply)
    throw DesignUsageError{"--supply is required (" + std::string(supplyLimit) + ")"};
  options.frequencyText = std::string(*form.frequency);
  options.frequencyHz = storedValue("--frequency", *form.frequency, frequencyLimit);
  if (!(options.frequencyHz > 0) || options.frequencyHz > highestFrequencyHz)
    outOfLimit("--frequency", *form.frequency, frequencyLimit);
  options.supplyVolts = storedValue("--supply", *form.supply, supplyLimit);
  if (!(options.supplyVolts >= lowestSupplyVolts) || options.supplyVolts > highestSupplyVolts)
    outOfLimit("--supply", *form.supply, supplyLimit);
  if (form.tolerance) {
    // The series the scans design with: a tolerance without one is refused
    // rather than designed with another.
    options.tolerancePercent = storedValue("--tolerance", *form.tolerance, toleranceLimit);
    const float percent = options.tolerancePercent;
    if (percent != 1.0F && percent != 5.0F && percent != 10.0F)
      outOfLimit("--tolerance", *form.tolerance, toleranceLimit);
  }
}

// The files to write: a plot in a format the plotter knows, and each
// output a file of its own (the report, without --output, is standard
// output), found before anything is written.
void checkOutputFiles(const DesignOptions& options) {
  if (options.plotFile && !plotFormatOf(*options.plotFile)) {
    throw DesignUsageError{"--plot " + options.plotFile->string() +
                           ": the file name must end in .png or .svg"};
  }
  std::vector<NamedOutput> outputs;
  outputs.push_back(options.outputFile ? NamedOutput{"--output", *options.outputFile}
                                       : NamedOutput{"the report on standard output", "-"});
  if (options.netlistFile) outputs.push_back({"--netlist", *options.netlistFile});
  if (options.schematicFile) outputs.push_back({"--schematic", *options.schematicFile});
  if (options.plotFile) outputs.push_back({"--plot", *options.plotFile});
  if (const std::optional<std::string> fault = sharedOutputFault(outputs))
    throw DesignUsageError{*fault};
}

// The JFET circuit's options, and those it does not take yet.
void checkLimiterOptions(const DesignOptions& options) {
  if (options.limiter == DesignLimiter::diodes) {
    if (options.jfet) throw DesignUsageError{"--jfet needs --limiter jfet"};
    if (options.pinchOffGiven) throw DesignUsageError{"--pinch-off needs --limiter jfet"};
    return;
  }
  const char* refused = nullptr;
  if (options.improvement.improve) refused = "--improve";
  if (options.analysis.monteCarloSamples) refused = "--monte-carlo";
  if (options.schematicFile) refused = "--schematic";
  if (options.idealOpAmp) refused = "--ideal-opamp";
  if (options.loadOhms) refused = "--load";
  if (options.analysis.trimGain) refused = "--trim-gain";
  if (refused != nullptr)
    throw DesignUsageError{std::string(refused) + " is not available with --limiter jfet"};
}

}  // namespace

DesignOptions parseDesignOptions(std::span<const std::string_view> arguments) {
  DesignOptions options;
  const FormEntries form = readArguments(options, arguments);
  if (options.help || options.version) return options;
  checkFormEntries(options, form);
  checkOutputFiles(options);
  checkLimiterOptions(options);
  return options;
}

}  // namespace korvanis
