#include "cli/design_command.h"

#include <unistd.h>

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
#include "cli/jfet_command.h"
#include "cli/plot_file.h"
#include "cli/progress_line.h"
#include "console/png/png_file.h"
#include "console/snapshot.h"
#include "design/circuit.h"
#include "files/output_file.h"
#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

void writeSchematic(const std::filesystem::path& file, const DesignOutcome& outcome,
                    const std::filesystem::path& dataDirectory) {
  const IndexedImage screen = schematicScreen(outcome, dataDirectory);
  try {
    writePng(file, screen);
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

// The figure of the simulation, for --plot: the simulated design's (the
// improved one where there is one). With a Monte Carlo run, its histogram:
// the nominal frequency of the chosen parts, and the worst case's
// frequency extremes as the band, both through the op-amp's loop where the
// builds went through it.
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
    const std::optional<MonteCarloHistogram> histogram = monteCarloHistogram(check, tolerance);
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
}

}  // namespace

DesignOutcome runDesign(const DesignOptions& options, StandardValueTable& tables,
                        std::optional<OpAmpTable>& opAmps) {
  DesignOutcome outcome = reviewedDesign(options, tables, opAmps);
  writeFiles(options, outcome, tables.dataDirectory());
  return outcome;
}

int runDesignCommand(std::span<const std::string_view> arguments, std::ostream& out,
                     std::ostream& err, ProgressLine* progress) {
  if (isBatchRun(arguments)) return runDesignBatch(arguments, std::cin, out, err, true, progress);
  DesignOptions options;
  try {
    options = parseDesignOptions(arguments);
  } catch (const DesignUsageError& error) {
    err << "korvanis: " << visibleText(error.message) << '\n';
    return 2;
  }
  if (options.help || options.version) {
    out << (options.help ? designHelp : std::string_view("korvanis " KORVANIS_VERSION "\n"));
    out.flush();
    if (out) return 0;
    err << "korvanis: cannot write the output\n";
    return 1;
  }

  if (options.limiter == DesignLimiter::jfet) return runJfetDesignCommand(options, out, err);

  StandardValueTable tables(options.dataDirectory.value_or(defaultDataDirectory()));
  // Each table is checked whole as it opens; its scans then read it from
  // memory rather than a record at a time from the file, as a batch does.
  // The records and the scans are the interactive pass's.
  tables.holdTablesInMemory();
  options.analysis.progress = progress;
  // The progress line goes before the report or a message is written.
  const auto erase = [progress] {
    if (progress) progress->clear();
  };
  try {
    std::optional<OpAmpTable> opAmps;
    const DesignOutcome outcome = runDesign(options, tables, opAmps);
    erase();
    // Every section the run computes is reported: a plot's simulation too.
    const std::string text =
        designReport(options.format, outcome, options.simulate || options.plotFile.has_value());
    if (options.outputFile && *options.outputFile != "-") {
      writeText(*options.outputFile, text);
      return 0;
    }
    out << text;
    out.flush();
    if (!out) throw CommandFailure{"cannot write the output"};
    return 0;
  } catch (const RuntimeError& error) {
    erase();
    // Messages quote what the files and the command line hold: control
    // characters and bytes that are not UTF-8 are written as escapes.
    // The interactive report's message, then what went wrong where, such
    // as the table file and its first bad record.
    err << "korvanis: " << errorMessage(error.code);
    if (!error.detail.empty()) err << ": " << visibleText(error.detail);
    err << '\n';
  } catch (const CommandFailure& failure) {
    erase();
    err << "korvanis: " << visibleText(failure.message) << '\n';
  } catch (const DesignUsageError& error) {
    erase();
    err << "korvanis: " << visibleText(error.message) << '\n';
    return 2;
  } catch (const std::exception& error) {
    erase();
    err << "korvanis: " << visibleText(error.what()) << '\n';
  }
  return 1;
}

int runDesignCommand(std::span<const std::string_view> arguments) {
  // Progress on standard error where it is a terminal. A batch's rows on a
  // terminal show themselves; its progress line would only break them.
  const bool batchOnTerminal = isBatchRun(arguments) && ::isatty(STDOUT_FILENO) == 1;
  ProgressLine progress(STDERR_FILENO, !batchOnTerminal && ::isatty(STDERR_FILENO) == 1);
  return runDesignCommand(arguments, std::cout, std::cerr, &progress);
}

}  // namespace korvanis
