#include "cli/design_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "analysis/diode_models.h"
#include "analysis/opamp.h"
#include "analysis/simulation.h"
#include "analysis/visible_text.h"
#include "cli/data_directory.h"
#include "cli/design_batch.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/engineering_report.h"
#include "cli/frequency_coverage.h"
#include "cli/improve_report.h"
#include "cli/netlist.h"
#include "cli/plot_file.h"
#include "cli/simulation_report.h"
#include "cli/tolerance_report.h"
#include "console/console.h"
#include "console/headless/headless_presenter.h"
#include "console/png/png_file.h"
#include "console/snapshot.h"
#include "design/component_values.h"
#include "design/design_check.h"
#include "entry/amplitude_bands.h"
#include "files/output_file.h"
#include "output/results_panel.h"
#include "output/schematic.h"
#include "shell/program_errors.h"
#include "shell/session.h"

namespace korvanis {

namespace {

// Draws the screens for --schematic with no keys to read: the wait at "Do
// another <Y> / <N>" ends the drawing, with the screen finished.
// The screens of the pass; the parts list shows `values` when given (the
// improved design, in the same drawing).
void drawScreens(Session& session, const std::optional<PartsListValues>& values) {
  HeadlessHost noKeys({});
  runAttached(session.console, noKeys, [&session, &values] {
    drawSchematic(session);
    if (values) {
      showResults(session, *values);
    } else {
      showResults(session);
    }
    return exit_status::normal;
  });
}

void writeSchematic(Session& session, const std::filesystem::path& file,
                    const std::optional<PartsListValues>& values = std::nullopt) {
  drawScreens(session, values);
  try {
    writePng(file, renderScreen(session.console));
  } catch (const std::exception& error) {
    throw CommandFailure{error.what()};
  }
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  try {
    writeOutputFile(file, text);
  } catch (const OutputFileError& error) {
    throw CommandFailure{error.what()};
  }
}

// A frequency the form accepts but the capacitor table cannot serve is a
// usage error that says which frequencies the tables can design.
void requireServedFrequency(StandardValueTable& tables, const DesignOptions& options) {
  const FrequencyCoverage coverage = FrequencyCoverage::of(tables);
  if (coverage.serves(options.frequencyHz)) return;
  const std::optional<FrequencyRange> range = coverage.range();
  throw DesignUsageError{"--frequency " + options.frequencyText +
                         " is out of range for the tables; " +
                         (range ? "they can design from " + describe(coverage, *range)
                                : std::string("their capacitors serve no frequency"))};
}

// The netlist run in ngspice's library, for --simulate and --plot.
// The trimmer is set as the tolerance analysis has it, and the peak it
// predicts is the one a settled oscillation is measured against.
SimulationResult simulate(const DesignState& state, const DesignCheck& check,
                          const ToleranceAnalysis& tolerance, const NetlistOptions& netlist) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = check.actualFrequencyHz;
  plan.predictedPeakVolts =
      tolerance.predictedPeakVolts.value_or(static_cast<double>(state.outputPeak));
  try {
    return simulateOscillator(spiceNetlist(state, check, netlist), plan);
  } catch (const SimulationError& error) {
    throw CommandFailure{"simulation: " + error.message};
  }
}

// The same for the improved design's netlist.
SimulationResult simulate(const ImprovedReport& improved, const NetlistOptions& netlist) {
  SimulationPlan plan;
  plan.expectedFrequencyHz = improved.design.frequencyHz;
  plan.predictedPeakVolts = improved.circuit.outputPeakVolts;
  try {
    return simulateOscillator(spiceNetlist(improved.circuit, netlist), plan);
  } catch (const SimulationError& error) {
    throw CommandFailure{"simulation of the improved design: " + error.message};
  }
}

// The op-amp the design is checked against, or a usage error naming the
// known ones.
OpAmp chosenOpAmp(const DesignOptions& options, const OpAmpTable& table) {
  const std::string name = options.opAmp.value_or(std::string(panelOpAmpPart));
  const OpAmp* found = table.find(name);
  if (found == nullptr) {
    throw DesignUsageError{"--opamp '" + name +
                           "' is not in the op-amp table; known: " + table.names()};
  }
  return withOverrides(*found, options.opAmpOverrides);
}

// The part number the parts list shows for IC1: the panel's, or the one
// asked for, in capitals.
std::string opAmpPartNumber(const DesignOptions& options) {
  if (!options.opAmp) return std::string(panelOpAmpPart);
  std::string part = *options.opAmp;
  std::transform(part.begin(), part.end(), part.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return part;
}

// A value with an SI prefix: 330 nF, 47.5 Ω, 10 kHz.
std::string engineering(float value, std::string_view unit) {
  static constexpr std::pair<double, const char*> prefixes[] = {
      {1e9, "G"},  {1e6, "M"},  {1e3, "k"},  {1, ""},
      {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}, {1e-12, "p"}};
  const double v = static_cast<double>(value);
  for (const auto& [size, prefix] : prefixes) {
    if (std::abs(v) >= size * 0.9995 || size == 1e-12) {
      char text[48];
      std::snprintf(text, sizeof text, "%.4g %s", v / size, prefix);
      return text + std::string(unit);
    }
  }
  return singleText(value) + " " + std::string(unit);
}

// The figure of the simulation, for --plot.
// With a Monte Carlo run, its histogram: the nominal frequency of the
// chosen parts, and the worst case's frequency extremes as the band.
void writePlot(const std::filesystem::path& file, const DesignState& state,
               const DesignCheck& check, const SimulationResult& simulation,
               const ToleranceAnalysis& tolerance) {
  const std::string title = "KORVANIS: " + engineering(state.frequencyHz, "Hz") +
                            " design, R = " + engineering(state.bridgeResistor, "Ω") +
                            ", C = " + engineering(state.capacitor, "F") + ", ±" +
                            singleText(state.supplyVolts) + " V, simulated in ngspice";
  std::string bytes;
  try {
    std::optional<FrequencyHistogram> histogram;
    if (tolerance.monteCarlo) {
      histogram =
          FrequencyHistogram{tolerance.monteCarlo->frequenciesHz, check.actualFrequencyHz,
                             tolerance.worst.frequencyHz.low, tolerance.worst.frequencyHz.high,
                             tolerance.monteCarlo->trimmableYieldPercent};
    }
    bytes = plotSimulation(simulation, plotFormatOf(file).value_or(PlotFormat::png), title,
                           histogram ? &*histogram : nullptr);
  } catch (const PlotError& error) {
    throw CommandFailure{"--plot: " + error.message};
  }
  writeText(file, bytes);
}

std::string report(DesignFormat format, const DesignState& state, const DesignOutcome& outcome,
                   bool withSimulation) {
  switch (format) {
    case DesignFormat::json: {
      JsonTreeWriter tree;
      writeDesignJson(tree, state, outcome, withSimulation);
      return designJson(tree.take());
    }
    case DesignFormat::csv:
      // --improve makes the bill of materials the improved design's.
      if (outcome.improved && outcome.improved->found()) return bomCsv(outcome.improved->bom);
      return designCsv(state, outcome.opAmpPart);
    case DesignFormat::text:
      break;
  }
  std::string text = designText(state, outcome.check, outcome.opAmpPart) +
                     toleranceText(outcome.tolerance) + engineeringText(outcome.engineering);
  if (withSimulation && outcome.simulation) {
    text += simulationText(*outcome.simulation, outcome.check.actualFrequencyHz);
  }
  if (outcome.improved) text += improvedText(*outcome.improved);
  return text;
}

// The tolerance analysis of the calculated design; a start-up gain the
// trimmer cannot reach is a usage error naming the range it can.
ToleranceAnalysis toleranceAnalysis(const DesignState& state, const OpAmp& opAmp,
                                    AnalysisOptions options) {
  const OscillatorParts parts = partsOf(state);
  const ValueRange reach = trimmerGainRange(parts);
  if (!options.trimGain) options.trimGain = std::clamp(startUpGain, reach.low, reach.high);
  if (!reach.contains(*options.trimGain)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--trim-gain %g is out of reach; the trimmer sets %.4f to %.4f",
                  *options.trimGain, reach.low, reach.high);
    throw DesignUsageError{text};
  }
  return analyseTolerances(parts, resistorSeriesTolerance(state.tolerancePercent), state.diodePart,
                           static_cast<double>(state.supplyVolts), opAmp, options);
}

}  // namespace

DesignOutcome runDesign(const DesignOptions& options, Session& session,
                        std::optional<OpAmpTable>& opAmps) {
  // The pass of the interactive program, from the form's stored values on;
  // the notice goes to the console in memory.
  resetVariables(session);
  session.state.frequencyHz = options.frequencyHz;
  session.state.supplyVolts = options.supplyVolts;
  session.state.tolerancePercent = options.tolerancePercent;
  lookUpAmplitudeLimit(session.state);
  try {
    computeComponentValues(session);
  } catch (const RuntimeError& error) {
    // A scan that finds no neighbours for its target: when it is the
    // capacitor's, the frequency is one the tables do not serve.
    if (error.code == ErrorCode::inputPastEndOfFile || error.code == ErrorCode::badRecordNumber) {
      requireServedFrequency(session.tables, options);
    }
    throw;
  }

  if (!opAmps) {
    try {
      opAmps = OpAmpTable::load(session.tables.dataDirectory() / opAmpTableFile);
    } catch (const OpAmpTableError& error) {
      throw CommandFailure{error.message};
    }
  }
  const DesignCheck check = checkDesign(session.state);
  const OpAmp opAmp = chosenOpAmp(options, *opAmps);
  std::string opAmpPart = opAmpPartNumber(options);
  ToleranceAnalysis tolerance = toleranceAnalysis(session.state, opAmp, options.analysis);
  // The check describes the circuit the netlist simulates: the trimmer at
  // the start-up gain, the settled peak the limiter's describing function
  // predicts, the op-amp's figures (or the idealised amplifier's).
  const DiodeModel& diode = diodeModelFor(session.state.diodePart);
  EngineeringInputs inputs;
  inputs.opAmp = options.idealOpAmp ? idealOpAmp() : opAmp;
  inputs.peakVolts =
      tolerance.predictedPeakVolts.value_or(static_cast<double>(session.state.outputPeak));
  inputs.startGain = tolerance.trimGain;
  inputs.loadOhms = options.loadOhms;
  inputs.diodeCapacitanceFarads = 2 * diode.junctionCapacitance;
  inputs.diodeTransitSeconds = diode.transitTime;
  inputs.worstCase = &tolerance.worst;
  inputs.monteCarlo = tolerance.monteCarlo ? &*tolerance.monteCarlo : nullptr;
  EngineeringCheck engineeringCheck = checkAtTheLoopsPeak(
      tolerance, partsOf(session.state), session.state.diodePart,
      static_cast<double>(session.state.supplyVolts), opAmp, inputs,
      [&](const EngineeringInputs& at) { return checkEngineering(session.state, check, at); });
  // Where the op-amp's lag keeps the loop from starting, no peak settles.
  if (!engineeringCheck.startGainStarts) tolerance.predictedPeakVolts.reset();
  std::optional<ImprovedReport> improved;
  if (options.improvement.improve) {
    improved = improveReport(session.state, opAmp, opAmps->entries(), opAmpPart, options,
                             session.tables.dataDirectory());
  }
  // With --improve the schematic, the netlist, the simulation and the plot
  // are the improved design's.
  const bool improvedFound = improved && improved->found();
  if (options.schematicFile) {
    writeSchematic(session, *options.schematicFile,
                   improvedFound ? std::optional(improved->panel) : std::nullopt);
  }
  NetlistOptions netlist;
  netlist.opAmp = options.idealOpAmp ? nullptr : &opAmp;
  netlist.loadOhms = options.loadOhms;
  netlist.trimGain = tolerance.trimGain;
  NetlistOptions improvedNetlist = netlist;
  if (improvedFound) improvedNetlist.trimGain = improved->design.startUpGain;
  if (options.netlistFile) {
    writeText(*options.netlistFile, improvedFound ? spiceNetlist(improved->circuit, improvedNetlist)
                                                  : spiceNetlist(session.state, check, netlist));
  }
  std::optional<SimulationResult> simulation;
  if (!improvedFound && (options.simulate || options.plotFile))
    simulation = simulate(session.state, check, tolerance, netlist);
  if (improvedFound && (options.simulate || options.plotFile))
    improved->simulation = simulate(*improved, improvedNetlist);
  if (options.plotFile) {
    if (improvedFound) {
      writePlot(*options.plotFile, improvedState(*improved, session.state), improved->check,
                *improved->simulation, *improved->tolerance);
    } else {
      writePlot(*options.plotFile, session.state, check, *simulation, tolerance);
    }
  }
  if (improvedFound && !options.simulate) improved->simulation.reset();
  return {check,
          std::move(opAmpPart),
          std::move(engineeringCheck),
          std::move(simulation),
          std::move(tolerance),
          std::move(improved)};
}

void writeDesignJson(JsonWriter& out, const DesignState& state, const DesignOutcome& outcome,
                     bool withSimulation) {
  out.beginObject();
  writeDesignMembers(out, state, outcome.opAmpPart);
  out.beginObject("check");
  writeDesignCheckMembers(out, outcome.check);
  writeEngineeringCheckMembers(out, outcome.engineering);
  writeToleranceCheckMembers(out, outcome.tolerance);
  out.endObject();
  writeWarningsMember(out, outcome.engineering);
  out.key("opAmp");
  writeOpAmp(out, outcome.engineering.opAmp);
  if (withSimulation && outcome.simulation) {
    out.key("simulation");
    writeSimulation(out, *outcome.simulation);
  }
  writeToleranceMembers(out, outcome.tolerance);
  if (outcome.improved) {
    out.key("improved");
    writeImproved(out, *outcome.improved, state, outcome.opAmpPart);
  }
  out.endObject();
}

int runDesignCommand(std::span<const std::string_view> arguments, std::ostream& out,
                     std::ostream& err) {
  if (isBatchRun(arguments)) return runDesignBatch(arguments, std::cin, out, err, true);
  DesignOptions options;
  try {
    options = parseDesignOptions(arguments);
  } catch (const DesignUsageError& error) {
    err << "korvanis: " << visibleText(error.message) << '\n';
    return 2;
  }
  if (options.help) {
    out << designHelp;
    out.flush();
    if (out) return 0;
    err << "korvanis: cannot write the output\n";
    return 1;
  }

  const std::filesystem::path dataDirectory =
      options.dataDirectory.value_or(defaultDataDirectory());
  Console console;
  Session session(console, dataDirectory);
  // Each table is checked whole as it opens; its scans then read it from
  // memory rather than a record at a time from the file, as a batch does.
  // The records and the scans are the interactive pass's.
  session.tables.holdTablesInMemory();
  try {
    std::optional<OpAmpTable> opAmps;
    const DesignOutcome outcome = runDesign(options, session, opAmps);
    const std::string text = report(options.format, session.state, outcome, options.simulate);
    if (options.outputFile && *options.outputFile != "-") {
      writeText(*options.outputFile, text);
      return 0;
    }
    out << text;
    out.flush();
    if (!out) throw CommandFailure{"cannot write the output"};
    return 0;
  } catch (const RuntimeError& error) {
    // Messages quote what the files and the command line hold: control
    // characters and bytes that are not UTF-8 are written as escapes.
    // The interactive report's message, then what went wrong where, such
    // as the table file and its first bad record.
    err << "korvanis: " << errorMessage(error.code);
    if (!error.detail.empty()) err << ": " << visibleText(error.detail);
    err << '\n';
  } catch (const CommandFailure& failure) {
    err << "korvanis: " << visibleText(failure.message) << '\n';
  } catch (const DesignUsageError& error) {
    err << "korvanis: " << visibleText(error.message) << '\n';
    return 2;
  } catch (const std::exception& error) {
    err << "korvanis: " << visibleText(error.what()) << '\n';
  }
  return 1;
}

int runDesignCommand(std::span<const std::string_view> arguments) {
  return runDesignCommand(arguments, std::cout, std::cerr);
}

}  // namespace korvanis
