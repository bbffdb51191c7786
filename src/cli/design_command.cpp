#include "cli/design_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "analysis/design_review.h"
#include "analysis/number_text.h"
#include "analysis/opamp.h"
#include "analysis/visible_text.h"
#include "cli/data_directory.h"
#include "cli/design_batch.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/engineering_report.h"
#include "cli/frequency_coverage.h"
#include "cli/improve_report.h"
#include "cli/plot_file.h"
#include "cli/simulation_report.h"
#include "cli/tolerance_report.h"
#include "console/console.h"
#include "console/headless/headless_presenter.h"
#include "console/png/png_file.h"
#include "console/snapshot.h"
#include "design/circuit.h"
#include "design/component_values.h"
#include "entry/amplitude_bands.h"
#include "files/output_file.h"
#include "output/results_panel.h"
#include "output/schematic.h"
#include "shell/program_errors.h"
#include "shell/session.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

// The finished screen of --schematic, drawn on a console of its own with
// no keys to read: the wait at "Do another <Y> / <N>" ends the drawing.
// The parts list is the calculated design's, as the interactive pass shows
// it, or the improved design's.
void writeSchematic(const std::filesystem::path& file, const DesignOutcome& outcome,
                    const std::filesystem::path& dataDirectory) {
  Console console;
  Session session(console, dataDirectory);
  session.state = outcome.state;
  const DesignReview& review = outcome.review;
  const Circuit panel =
      review.improvedFound() ? review.improved->circuit : circuitOf(outcome.state);
  HeadlessHost noKeys({});
  runAttached(session.console, noKeys, [&session, &panel] {
    drawSchematic(session);
    showResults(session, panel);
    return exit_status::normal;
  });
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

// The pass of the interactive program from the form's stored values on:
// the amplitude band, then the calculation on the tables.
DesignState calculatedDesign(const DesignOptions& options, StandardValueTable& tables) {
  DesignState state;
  state.frequencyHz = options.frequencyHz;
  state.supplyVolts = options.supplyVolts;
  state.tolerancePercent = options.tolerancePercent;
  lookUpAmplitudeLimit(state);
  try {
    calculateDesign(state, tables);
  } catch (const RuntimeError& error) {
    // A scan that finds no neighbours for its target: when it is the
    // capacitor's, the frequency is one the tables do not serve.
    if (error.code == ErrorCode::inputPastEndOfFile || error.code == ErrorCode::badRecordNumber) {
      requireServedFrequency(tables, options);
    }
    throw;
  }
  return state;
}

const OpAmpTable& opAmpTableOf(std::optional<OpAmpTable>& opAmps,
                               const std::filesystem::path& dataDirectory) {
  if (!opAmps) {
    try {
      opAmps = OpAmpTable::load(dataDirectory / opAmpTableFile);
    } catch (const OpAmpTableError& error) {
      throw CommandFailure{error.message};
    }
  }
  return *opAmps;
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

ReviewOptions reviewOptionsOf(const DesignOptions& options) {
  ReviewOptions review;
  review.analysis = options.analysis;
  review.improvement = options.improvement;
  review.idealOpAmp = options.idealOpAmp;
  review.netlist = options.netlistFile.has_value();
  review.simulate = options.simulate || options.plotFile.has_value();
  review.warnings = options.warnings;
  return review;
}

// The figure of the simulation, for --plot: the simulated design's (the
// improved one where there is one). With a Monte Carlo run, its histogram:
// the nominal frequency of the chosen parts, and the worst case's
// frequency extremes as the band.
void writePlot(const std::filesystem::path& file, const DesignReview& review) {
  const bool improved = review.improvedFound();
  const Circuit& circuit = improved ? review.improved->circuit : review.circuit;
  const DesignCheck& check = improved ? review.improved->check : review.check;
  const SimulationResult& simulation = improved ? *review.improved->simulation : *review.simulation;
  const ToleranceAnalysis& tolerance = improved ? *review.improved->tolerance : review.tolerance;
  const std::string title = "KORVANIS: " + siFigure(single(circuit.frequencyHz), "Hz") +
                            " design, R = " + siFigure(single(circuit.r1), "Ω") +
                            ", C = " + siFigure(single(circuit.c1), "F") + ", ±" +
                            singleText(single(circuit.supplyVolts)) + " V, simulated in ngspice";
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

// The files the options ask for, in the order a failure is met in: the
// schematic, the netlist, the simulation, the plot.
void writeFiles(const DesignOptions& options, DesignOutcome& outcome,
                const std::filesystem::path& dataDirectory) {
  DesignReview& review = outcome.review;
  if (options.schematicFile) writeSchematic(*options.schematicFile, outcome, dataDirectory);
  if (options.netlistFile) writeText(*options.netlistFile, *review.netlist);
  if (review.simulationFailure) throw CommandFailure{*review.simulationFailure};
  if (options.plotFile) writePlot(*options.plotFile, review);
  // A simulation run only for the plot is not reported.
  if (review.improvedFound() && !options.simulate) review.improved->simulation.reset();
}

std::string report(DesignFormat format, const DesignOutcome& outcome, bool withSimulation) {
  const DesignReview& review = outcome.review;
  switch (format) {
    case DesignFormat::json: {
      JsonTreeWriter tree;
      writeDesignJson(tree, outcome, withSimulation);
      return designJson(tree.take());
    }
    case DesignFormat::csv:
      // --improve makes the bill of materials the improved design's.
      if (review.improvedFound()) return bomCsv(improvedBillOfMaterials(*review.improved));
      return designCsv(review.circuit);
    case DesignFormat::text:
      break;
  }
  std::string text = designText(review.circuit, review.check) + toleranceText(review.tolerance) +
                     engineeringText(review.engineering);
  if (withSimulation && review.simulation) {
    text += simulationText(*review.simulation, review.check.actualFrequencyHz);
  }
  if (review.improved) text += improvedText(*review.improved);
  return text;
}

}  // namespace

DesignOutcome runDesign(const DesignOptions& options, StandardValueTable& tables,
                        std::optional<OpAmpTable>& opAmps) {
  DesignOutcome outcome;
  outcome.state = calculatedDesign(options, tables);
  const OpAmpTable& opAmpTable = opAmpTableOf(opAmps, tables.dataDirectory());
  const OpAmp opAmp = chosenOpAmp(options, opAmpTable);
  Circuit circuit = circuitOf(outcome.state, opAmpPartNumber(options));
  circuit.loadOhms = options.loadOhms;
  try {
    outcome.review = reviewDesign(circuit, opAmp, reviewOptionsOf(options),
                                  {&opAmpTable.entries(), tables.dataDirectory()});
  } catch (const ReviewOptionError& error) {
    throw DesignUsageError{error.message};
  }
  writeFiles(options, outcome, tables.dataDirectory());
  return outcome;
}

void writeDesignJson(JsonWriter& out, const DesignOutcome& outcome, bool withSimulation) {
  const DesignReview& review = outcome.review;
  out.beginObject();
  writeDesignMembers(out, outcome.state, review.circuit);
  out.beginObject("check");
  writeDesignCheckMembers(out, review.check);
  writeEngineeringCheckMembers(out, review.engineering);
  writeToleranceCheckMembers(out, review.tolerance);
  out.endObject();
  writeWarningsMember(out, review.engineering);
  out.key("opAmp");
  writeOpAmp(out, review.engineering.opAmp);
  if (withSimulation && review.simulation) {
    out.key("simulation");
    writeSimulation(out, *review.simulation);
  }
  writeToleranceMembers(out, review.tolerance);
  if (review.improved) {
    out.key("improved");
    writeImproved(out, *review.improved, outcome.state);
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

  StandardValueTable tables(options.dataDirectory.value_or(defaultDataDirectory()));
  // Each table is checked whole as it opens; its scans then read it from
  // memory rather than a record at a time from the file, as a batch does.
  // The records and the scans are the interactive pass's.
  tables.holdTablesInMemory();
  try {
    std::optional<OpAmpTable> opAmps;
    const DesignOutcome outcome = runDesign(options, tables, opAmps);
    const std::string text = report(options.format, outcome, options.simulate);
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
