#include "cli/design_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvanis {
namespace {

// Splits a command line at blanks.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    result.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return result;
}

DesignOptions parse(std::string_view line) {
  const std::vector<std::string_view> arguments = words(line);
  return parseDesignOptions(arguments);
}

// The message of the usage error, or "" when the line is accepted.
std::string errorOf(std::string_view line) {
  try {
    parse(line);
    return "";
  } catch (const DesignUsageError& error) {
    return error.message;
  }
}

TEST(DesignOptions, ReadsEveryOptionInBothSpellings) {
  const DesignOptions options = parse(
      "--frequency 4k7 --supply=15 --tolerance 5 --data /tables --format=json "
      "--schematic out.png --netlist out.cir");
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.frequencyHz, 4700.0F);
  EXPECT_EQ(options.supplyVolts, 15.0F);
  EXPECT_EQ(options.tolerancePercent, 5.0F);
  EXPECT_EQ(options.format, DesignFormat::json);
  EXPECT_EQ(options.dataDirectory, std::filesystem::path("/tables"));
  EXPECT_EQ(options.schematicFile, std::filesystem::path("out.png"));
  EXPECT_EQ(options.netlistFile, std::filesystem::path("out.cir"));
  EXPECT_FALSE(options.opAmp);
  EXPECT_FALSE(options.opAmpOverrides.gbwHz);

  // The op-amp's figures in SI units: the slew rate is typed in V/us.
  const DesignOptions opAmp = parse(
      "--frequency 1k --supply 15 --opamp TL071 --gbw 10M --slew-rate 13 "
      "--output-current=38m");
  EXPECT_EQ(opAmp.opAmp, "TL071");
  EXPECT_DOUBLE_EQ(*opAmp.opAmpOverrides.gbwHz, 10e6);
  EXPECT_DOUBLE_EQ(*opAmp.opAmpOverrides.slewRateVoltsPerSecond, 13e6);
  EXPECT_DOUBLE_EQ(*opAmp.opAmpOverrides.outputCurrentAmps, 38e-3);
  EXPECT_FALSE(opAmp.idealOpAmp);
  EXPECT_FALSE(opAmp.loadOhms);

  const DesignOptions netlist = parse("--frequency 1k --supply 15 --ideal-opamp --load 4k7");
  EXPECT_TRUE(netlist.idealOpAmp);
  EXPECT_DOUBLE_EQ(*netlist.loadOhms, 4700);
}

TEST(DesignOptions, DefaultsAreTextOutputAndOnePercent) {
  const DesignOptions options = parse("--frequency 1k --supply 15");
  EXPECT_EQ(options.tolerancePercent, 1.0F);
  EXPECT_EQ(options.format, DesignFormat::text);
  EXPECT_FALSE(options.dataDirectory);
  EXPECT_FALSE(options.schematicFile);
  EXPECT_FALSE(options.netlistFile);
  EXPECT_TRUE(parse("--help").help);
  EXPECT_TRUE(parse("--frequency nonsense --help").help);
}

// The habits of other command lines: -h, --version, and numbers with the
// option's unit after them, in any case and with or without a blank.
TEST(DesignOptions, KeepsTheCommonConventions) {
  EXPECT_TRUE(parse("-h").help);
  EXPECT_TRUE(parse("--version").version);
  EXPECT_FALSE(parse("--version").help);
  const std::vector<std::string_view> spaced = {"--frequency", "10 kHz", "--supply", "15 V"};
  const DesignOptions withBlanks = parseDesignOptions(spaced);
  EXPECT_EQ(withBlanks.frequencyHz, 10e3F);
  EXPECT_EQ(withBlanks.supplyVolts, 15.0F);
  const DesignOptions units = parse(
      "--frequency 1kHz --supply 15V --tolerance 5% --gbw 10MHz --slew-rate 13V/us "
      "--output-current 38mA --load 4k7ohm --capacitor-tolerance 2% --amplitude 2V");
  EXPECT_EQ(units.frequencyHz, 1000.0F);
  EXPECT_EQ(units.supplyVolts, 15.0F);
  EXPECT_EQ(units.tolerancePercent, 5.0F);
  EXPECT_DOUBLE_EQ(*units.opAmpOverrides.gbwHz, 10e6);
  EXPECT_DOUBLE_EQ(*units.opAmpOverrides.slewRateVoltsPerSecond, 13e6);
  EXPECT_DOUBLE_EQ(*units.opAmpOverrides.outputCurrentAmps, 38e-3);
  EXPECT_DOUBLE_EQ(*units.loadOhms, 4700);
  EXPECT_EQ(units.analysis.capacitorTolerancePercent, 2);
  EXPECT_EQ(units.improvement.amplitudeVolts, 2);
  // The units in SI's case, as the prefixes are.
  EXPECT_NE(errorOf("--frequency 1khz --supply 15"), "");
  EXPECT_NE(errorOf("--frequency 1k --supply 15v"), "");
  EXPECT_EQ(parse("--frequency 2.2MHz --supply 15").frequencyHz, 2.2e6F);
  EXPECT_DOUBLE_EQ(*parse("--frequency 1k --supply 15 --slew-rate 13V/\xC2\xB5s")
                        .opAmpOverrides.slewRateVoltsPerSecond,
                   13e6);

  const DesignOptions capacitor = parse("--frequency 1k --supply 15 --capacitor 100nF");
  ASSERT_TRUE(capacitor.fixedPart);
  EXPECT_EQ(capacitor.fixedPart->part, BridgePart::capacitor);
  EXPECT_DOUBLE_EQ(capacitor.fixedPart->value, 100e-9);
  const DesignOptions resistor = parse("--frequency 1k --supply 15 --resistor=1.6k\xCE\xA9");
  ASSERT_TRUE(resistor.fixedPart);
  EXPECT_EQ(resistor.fixedPart->part, BridgePart::resistor);
  EXPECT_DOUBLE_EQ(resistor.fixedPart->value, 1600);
}

// The limits apply to the values as stored in single precision, as on the
// form, with both ends as the form has them.
TEST(DesignOptions, LimitsAreTestedOnTheStoredSingles) {
  struct LimitCase {
    std::string_view line;
    bool accepted;
  };
  const LimitCase cases[] = {
      {"--frequency 31000000 --supply 15", true},
      {"--frequency 31M --supply 15", true},
      {"--frequency 31000001 --supply 15", true},  // stored as 31,000,000
      {"--frequency 31000002 --supply 15", false},
      {"--frequency 1e-30 --supply 15", true},
      {"--frequency 1e-50 --supply 15", false},  // stored as 0
      // A denormal single is above 0: the limits take it (the tables do not
      // serve it, which the command says after).
      {"--frequency 1e-40 --supply 15", true},
      {"--frequency 1k --supply 15 --tolerance 0", false},
      {"--frequency 1k --supply 15 --tolerance 1e-50", false},  // not 0, but stored as 0
      {"--frequency 0 --supply 15", false},
      {"--frequency -1k --supply 15", false},
      {"--frequency 1k --supply 5", true},
      {"--frequency 1k --supply 22", true},
      {"--frequency 1k --supply 4.9999999", true},  // stored as 5
      {"--frequency 1k --supply 4.99", false},
      {"--frequency 1k --supply 22.000001", false},  // stored as 22.0000019
      {"--frequency 1k --supply 0", false},
      {"--frequency 1k --supply -15", false},
      // Only a tolerance with a series: no other is designed as 1 %.
      {"--frequency 1k --supply 15 --tolerance 7.5", false},
      {"--frequency 1k --supply 15 --tolerance -1", false},
      {"--frequency 1k --supply 15 --tolerance 5.0", true},
      {"--frequency 1k --supply 15 --tolerance 10", true},
      {"--frequency 1k --supply 15 --tolerance 1e39", false},  // no single holds it
  };
  for (const LimitCase& c : cases) {
    EXPECT_EQ(errorOf(c.line).empty(), c.accepted) << c.line << ": " << errorOf(c.line);
  }
  EXPECT_EQ(parse("--frequency 31000001 --supply 15").frequencyHz, 31'000'000.0F);
}

// The frequency's unit may follow its number, with one blank or none;
// anything else about it is not a number.
TEST(DesignOptions, FrequencyMayEndInItsUnit) {
  const std::vector<std::string_view> frequency = {"--frequency", "", "--supply", "15"};
  const struct {
    std::string_view text;
    float hertz;  // 0: refused
  } cases[] = {{"1kHz", 1000}, {"1 kHz", 1000},     {"4k7Hz", 4700}, {"4k7 Hz", 4700},
               {"250Hz", 250}, {"2.5 MHz", 2.5e6F}, {"Hz", 0},       {" Hz", 0},
               {"1  kHz", 0},  {"1 khz", 0},        {"1kHzHz", 0},   {"1 k", 0}};
  for (const auto& c : cases) {
    std::vector<std::string_view> arguments = frequency;
    arguments[1] = c.text;
    if (c.hertz == 0) {
      EXPECT_THROW(parseDesignOptions(arguments), DesignUsageError) << c.text;
    } else {
      EXPECT_EQ(parseDesignOptions(arguments).frequencyHz, c.hertz) << c.text;
    }
  }
  try {
    parse("--frequency 1xHz --supply 15");
  } catch (const DesignUsageError& error) {
    EXPECT_EQ(error.message,
              "--frequency '1xHz' is not a number; it must be above 0 and at most 31000000 Hz");
  }
}

TEST(DesignOptions, ErrorsNameTheLimitOrTheMistake) {
  struct ErrorCase {
    std::string_view line;
    std::string_view message;
  };
  const ErrorCase cases[] = {
      {"--frequency 0 --supply 15",
       "--frequency 0 is out of range; it must be above 0 and at most 31000000 Hz"},
      {"--frequency 40M --supply 15",
       "--frequency 40M is out of range; it must be above 0 and at most 31000000 Hz"},
      {"--frequency 1kOhm --supply 15",
       "--frequency '1kOhm' is not a number; it must be above 0 and at most 31000000 Hz"},
      // A unit that is not the option's.
      {"--frequency 1k --supply 1kHz", "--supply '1kHz' is in Hz; --supply takes V"},
      {"--frequency 15V --supply 15", "--frequency '15V' is in V; --frequency takes Hz"},
      {"--frequency 1k --supply 15 --capacitor 10k\xCE\xA9",
       "--capacitor '10k\xCE\xA9' is in ohms; --capacitor takes F"},
      {"--frequency 1k --supply 15 --trim-gain 3V",
       "--trim-gain '3V' is in V; --trim-gain takes a plain number"},
      {"--frequency 1k --supply 15 --seed 5Hz",
       "--seed '5Hz' is in Hz; --seed takes a plain number"},
      {"--frequency 1kHzz --supply 15",
       "--frequency '1kHzz' is not a number; it must be above 0 and at most 31000000 Hz"},
      {"--frequency Hz --supply 15",
       "--frequency 'Hz' is not a number; it must be above 0 and at most 31000000 Hz"},
      {"--frequency 1k --supply 30", "--supply 30 is out of range; it must be from 5 to 22 V"},
      {"--frequency 1k --supply 4", "--supply 4 is out of range; it must be from 5 to 22 V"},
      {"--frequency 1k --supply 1e39",
       "--supply 1e39 is out of range of single precision; it must be from 5 to 22 V"},
      {"--frequency 1k --supply 30V", "--supply 30V is out of range; it must be from 5 to 22 V"},
      // Beyond single precision: too large, or not 0 but stored as 0.
      {"--frequency 1e309 --supply 15",
       "--frequency 1e309 is out of range of single precision; it must be above 0 and at most "
       "31000000 Hz"},
      {"--frequency 1e-400 --supply 15",
       "--frequency 1e-400 is out of range of single precision; it must be above 0 and at most "
       "31000000 Hz"},
      {"--frequency 1e-46 --supply 15",
       "--frequency 1e-46 is out of range of single precision; it must be above 0 and at most "
       "31000000 Hz"},
      {"--frequency 1k --supply -1e39",
       "--supply -1e39 is out of range of single precision; it must be from 5 to 22 V"},
      {"--frequency 1k --supply 15 --tolerance 1e-60",
       "--tolerance 1e-60 is out of range of single precision; it must be 1, 5 or 10 (%)"},
      {"--frequency 1k --supply 15 --gbw 1e400",
       "--gbw 1e400 is out of range; it must be from 100 to below 10G (Hz)"},
      {"--frequency 1k --supply 15 --gbw 10G",
       "--gbw 10G is out of range; it must be from 100 to below 10G (Hz)"},
      {"--frequency 1k --supply 15 --gbw inf",
       "--gbw 'inf' is not a number; it must be from 100 to below 10G (Hz)"},
      {"--frequency 1k --supply 15 --slew-rate 10001",
       "--slew-rate 10001 is out of range; it must be from 0.001 to 10000 (V/us)"},
      {"--frequency 1k --supply 15 --tolerance x",
       "--tolerance 'x' is not a number; it must be 1, 5 or 10 (%)"},
      {"--supply 15", "--frequency is required (above 0 and at most 31000000 Hz)"},
      {"--frequency 1k", "--supply is required (from 5 to 22 V)"},
      {"", "--frequency is required (above 0 and at most 31000000 Hz)"},
      {"--frequency", "option --frequency needs a value"},
      {"--frequency= --supply 15", "option --frequency needs a value"},
      {"--frequency 1k --supply 15 --format xml", "--format takes text, json or csv, not 'xml'"},
      {"--frequency 1k --frequency 2k --supply 15", "--frequency is given twice"},
      {"--frequency 1k --supply 15 --colour", "unknown option '--colour'"},
      // The nearest known option, where the slip is small.
      {"--frequncy 1k --supply 15", "unknown option '--frequncy'; did you mean --frequency?"},
      {"--frequency 1k --suply=15", "unknown option '--suply=15'; did you mean --supply?"},
      {"--frequency 1k --supply 15 --improv", "unknown option '--improv'; did you mean --improve?"},
      {"--frequency 1k --supply 15 -v", "unknown option '-v'"},
      {"--frequency 1k --supply 15 --capacitor 10n --resistor 1k",
       "give --capacitor or --resistor, not both"},
      {"--frequency 1k --supply 15 --capacitor 2",
       "--capacitor 2 is out of range; it must be from 1p to 1 (F)"},
      {"--frequency 1k --supply 15 --resistor 0.5",
       "--resistor 0.5 is out of range; it must be from 1 to 1M (ohms)"},
      {"--frequency 1k --supply 15 extra", "unknown option 'extra'"},
      {"--help=yes", "unknown option '--help=yes'"},
      {"--frequency 1k --supply 15 --gbw 0",
       "--gbw 0 is out of range; it must be from 100 to below 10G (Hz)"},
      {"--frequency 1k --supply 15 --gbw 10GHz",
       "--gbw 10GHz is out of range; it must be from 100 to below 10G (Hz)"},
      {"--frequency 1k --supply 15 --slew-rate -13",
       "--slew-rate -13 is out of range; it must be from 0.001 to 10000 (V/us)"},
      {"--frequency 1k --supply 15 --output-current 11",
       "--output-current 11 is out of range; it must be from 100u to 10 (A)"},
      {"--frequency 1k --supply 15 --opamp", "option --opamp needs a value"},
      {"--frequency 1k --supply 15 --load 0.5",
       "--load 0.5 is out of range; it must be from 1 to 1G (ohms)"},
      {"--frequency 1k --supply 15 --ideal-opamp --ideal-opamp", "--ideal-opamp is given twice"},
      {"--frequency 1k --supply 15 --ideal-opamp=yes", "unknown option '--ideal-opamp=yes'"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(errorOf(c.line), c.message) << c.line;
  }
}

}  // namespace
}  // namespace korvanis

namespace korvanis {
namespace {

TEST(DesignOptions, ReadsTheToleranceAnalysisOptions) {
  const DesignOptions defaults = parse("--frequency 1k --supply 15");
  EXPECT_EQ(defaults.analysis.capacitorTolerancePercent, 5);
  EXPECT_EQ(defaults.analysis.trimmerTolerancePercent, 20);
  EXPECT_FALSE(defaults.analysis.monteCarloSamples);
  EXPECT_FALSE(defaults.analysis.seed);
  EXPECT_FALSE(defaults.analysis.trimGain);
  EXPECT_EQ(defaults.analysis.temperatureLowCelsius, 0);
  EXPECT_EQ(defaults.analysis.temperatureHighCelsius, 50);

  // The peak band's temperatures: a negative end, engineering suffixes, one
  // temperature for both ends.
  const struct {
    std::string_view range;
    double low;
    double high;
  } temperatures[] = {
      {"-20:70", -20, 70}, {"-55:125", -55, 125}, {"25:25", 25, 25}, {"0.5:1.5", 0.5, 1.5}};
  for (const auto& t : temperatures) {
    const DesignOptions range =
        parse("--frequency 1k --supply 15 --temperature=" + std::string(t.range));
    EXPECT_EQ(range.analysis.temperatureLowCelsius, t.low) << t.range;
    EXPECT_EQ(range.analysis.temperatureHighCelsius, t.high) << t.range;
  }

  const DesignOptions given = parse(
      "--frequency 1k --supply 15 --capacitor-tolerance 10 --trimmer-tolerance=10 "
      "--monte-carlo 20000 --seed 18446744073709551615 --trim-gain 3.09");
  EXPECT_EQ(given.analysis.capacitorTolerancePercent, 10);
  EXPECT_EQ(given.analysis.trimmerTolerancePercent, 10);
  EXPECT_EQ(given.analysis.monteCarloSamples, 20000U);
  EXPECT_EQ(given.analysis.seed, UINT64_MAX);
  EXPECT_EQ(given.analysis.trimGain, 3.09);

  const DesignOptions improve =
      parse("--frequency 1k --supply 15 --improve --capacitor-series E24 --amplitude 2");
  EXPECT_TRUE(improve.improvement.improve);
  EXPECT_EQ(improve.improvement.capacitorSeries, "E24");
  EXPECT_EQ(improve.improvement.amplitudeVolts, 2);
  EXPECT_FALSE(defaults.improvement.improve);
  EXPECT_EQ(defaults.improvement.capacitorSeries, "E12");
}

TEST(DesignOptions, AnalysisOptionsOutOfRangeNameTheirLimits) {
  struct Case {
    std::string_view options;
    std::string_view message;
  };
  const Case cases[] = {
      {"--capacitor-tolerance 51",
       "--capacitor-tolerance 51 is out of range; it must be 0, or from 0.01 to 50 (%)"},
      {"--trimmer-tolerance -1",
       "--trimmer-tolerance -1 is out of range; it must be 0, or from 0.01 to 50 (%)"},
      {"--capacitor-tolerance 5e-324",
       "--capacitor-tolerance 5e-324 is out of range; it must be 0, or from 0.01 to 50 (%)"},
      {"--trimmer-tolerance 1e-300",
       "--trimmer-tolerance 1e-300 is out of range; it must be 0, or from 0.01 to 50 (%)"},
      {"--tolerance -1", "--tolerance -1 is out of range; it must be 1, 5 or 10 (%)"},
      {"--tolerance 2", "--tolerance 2 is out of range; it must be 1, 5 or 10 (%)"},
      {"--monte-carlo 0", "--monte-carlo 0 is out of range; it must be from 1 to 10000000"},
      {"--monte-carlo 20001000",
       "--monte-carlo 20001000 is out of range; it must be from 1 to 10000000"},
      {"--monte-carlo 2.5",
       "--monte-carlo '2.5' is not a whole number; it must be from 1 to 10000000"},
      {"--seed 18446744073709551616",
       "--seed 18446744073709551616 is out of range; it must be from 0 to 18446744073709551615"},
      {"--seed -3", "--seed '-3' is not a whole number; it must be from 0 to 18446744073709551615"},
      {"--trim-gain 0.5", "--trim-gain 0.5 is out of range; it must be from 1 to 100"},
      {"--trim-gain x", "--trim-gain 'x' is not a number; it must be from 1 to 100"},
      {"--capacitor-series E48", "--capacitor-series takes E6, E12 or E24, not 'E48'"},
      {"--amplitude 30", "--amplitude 30 is out of range; it must be from 0.1 to 20 (V)"},
      {"--improve=yes", "unknown option '--improve=yes'"},
      {"--temperature 50:0",
       "--temperature 50:0 is out of range; it must be MIN:MAX, the lower first, from -55 to 125 "
       "(degC)"},
      {"--temperature -60:50",
       "--temperature -60:50 is out of range; it must be MIN:MAX, the lower first, from -55 to "
       "125 (degC)"},
      {"--temperature 0:126",
       "--temperature 0:126 is out of range; it must be MIN:MAX, the lower first, from -55 to 125 "
       "(degC)"},
      {"--temperature 50",
       "--temperature '50' is not a range; it must be MIN:MAX, the lower first, from -55 to 125 "
       "(degC)"},
      {"--temperature :50",
       "--temperature ':50' is not a range; it must be MIN:MAX, the lower first, from -55 to 125 "
       "(degC)"},
      {"--temperature 0:nan",
       "--temperature 'nan' is not a number; it must be MIN:MAX, the lower first, from -55 to "
       "125 (degC)"},
      {"--temperature 0:50V", "--temperature '50V' is in V; --temperature takes a plain number"},
      {"--temperature -20:70 --limiter jfet",
       "--temperature is not available with --limiter jfet: its amplitude loop holds the peak, "
       "which has no diodes' band"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf("--frequency 1k --supply 15 " + std::string(c.options)), c.message);
  }
}

}  // namespace
}  // namespace korvanis
