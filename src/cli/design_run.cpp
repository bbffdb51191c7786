#include "cli/design_run.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include "analysis/design_review.h"
#include "analysis/number_text.h"
#include "cli/design_report.h"
#include "cli/engineering_report.h"
#include "cli/frequency_coverage.h"
#include "cli/improve_report.h"
#include "cli/simulation_report.h"
#include "cli/tolerance_report.h"
#include "console/console.h"
#include "console/headless/headless_presenter.h"
#include "design/circuit.h"
#include "design/component_values.h"
#include "entry/amplitude_bands.h"
#include "output/results_panel.h"
#include "output/schematic.h"
#include "shell/program_errors.h"
#include "shell/session.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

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

// A scan that finds no neighbours for its target, with a fixed part: the
// part, or the one it asks for, is beyond its table.
[[noreturn]] void beyondTheTables(const DesignOptions& options) {
  const FixedPartOption& fixed = *options.fixedPart;
  const bool capacitor = fixed.part == BridgePart::capacitor;
  throw DesignUsageError{std::string(capacitor ? "--capacitor " : "--resistor ") + fixed.text +
                         " at " + siFigure(options.frequencyHz, "Hz") + " needs a bridge " +
                         (capacitor ? "resistor" : "capacitor") + " that the tables do not hold (" +
                         (capacitor ? "1 ohm to 10 Mohm" : "1 pF to 10 F") +
                         "), or a gain network beyond them"};
}

}  // namespace

DesignState calculatedDesign(const DesignOptions& options, StandardValueTable& tables,
                             std::optional<FixedPartChoice>* fixed) {
  DesignState state;
  state.frequencyHz = options.frequencyHz;
  state.supplyVolts = options.supplyVolts;
  state.tolerancePercent = options.tolerancePercent;
  lookUpAmplitudeLimit(state);
  try {
    if (options.fixedPart) {
      const FixedPartChoice choice =
          calculateDesign(state, tables, options.fixedPart->part, single(options.fixedPart->value));
      if (fixed) *fixed = choice;
    } else {
      calculateDesign(state, tables);
    }
  } catch (const RuntimeError& error) {
    // A scan that finds no neighbours for its target: when it is the
    // capacitor's, the frequency is one the tables do not serve.
    if (error.code == ErrorCode::inputPastEndOfFile || error.code == ErrorCode::badRecordNumber) {
      if (options.fixedPart) beyondTheTables(options);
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

namespace {

ReviewOptions reviewOptionsOf(const DesignOptions& options) {
  ReviewOptions review;
  review.analysis = options.analysis;
  review.improvement = options.improvement;
  if (options.fixedPart) {
    review.improvement.fixedPart = options.fixedPart->part;
    review.improvement.fixedValue = options.fixedPart->value;
  }
  review.idealOpAmp = options.idealOpAmp;
  review.netlist = options.netlistFile.has_value();
  review.simulate = options.simulate || options.plotFile.has_value();
  review.warnings = options.warnings;
  review.pointToImprove = options.pointToImprove;
  review.suggestOpAmp = options.suggestOpAmp;
  review.estimates = options.estimates;
  return review;
}

}  // namespace

DesignOutcome reviewedDesign(const DesignOptions& options, StandardValueTable& tables,
                             std::optional<OpAmpTable>& opAmps) {
  // The review is the diode circuit's: the JFET circuit is designed by its
  // own command, and must not pass for it here.
  if (options.limiter == DesignLimiter::jfet)
    throw DesignUsageError{"--limiter jfet is not available here"};
  DesignOutcome outcome;
  outcome.state = calculatedDesign(options, tables, &outcome.fixed);
  const OpAmpTable& opAmpTable = opAmpTableOf(opAmps, tables.dataDirectory());
  const OpAmp opAmp = chosenOpAmp(options, opAmpTable);
  Circuit circuit = circuitOf(outcome.state, opAmpPartNumber(options));
  circuit.loadOhms = options.loadOhms;
  try {
    outcome.review = reviewDesign(circuit, opAmp, reviewOptionsOf(options),
                                  {&opAmpTable.entries(), tables.dataDirectory(), &tables});
  } catch (const ReviewOptionError& error) {
    throw DesignUsageError{error.message};
  }
  return outcome;
}

BoardParts boardPartsOf(const DesignReview& review) {
  return boardPartsOf(review.circuit, review.opAmp, review.tolerance.tolerances.capacitorPercent);
}

std::string suggestedOpAmpText(const DesignReview& review) {
  const std::string& name = review.engineering.opAmp.name;
  if (!review.suggestedOpAmp || review.suggestedOpAmp->empty())
    return "\nNo voltage-feedback op-amp of the table passes the check where the " + name +
           " fails it\n";
  return "\nThe " + name + " fails the check; the slowest voltage-feedback op-amp of the table " +
         "that passes it: " + *review.suggestedOpAmp + " (--opamp " + *review.suggestedOpAmp +
         ")\n";
}

DesignOutcome improvedOutcome(const DesignOutcome& calculated, const DesignOptions& bench,
                              StandardValueTable& tables, std::optional<OpAmpTable>& opAmps) {
  DesignOutcome outcome;
  outcome.state = calculated.state;
  outcome.fixed = calculated.fixed;
  const OpAmpTable& opAmpTable = opAmpTableOf(opAmps, tables.dataDirectory());
  const OpAmp opAmp = chosenOpAmp(bench, opAmpTable);
  try {
    outcome.review = withImprovedDesign(calculated.review, opAmp, reviewOptionsOf(bench),
                                        {&opAmpTable.entries(), tables.dataDirectory(), &tables});
  } catch (const ReviewOptionError& error) {
    throw DesignUsageError{error.message};
  }
  return outcome;
}

std::string designReport(DesignFormat format, const DesignOutcome& outcome, bool withSimulation) {
  const DesignReview& review = outcome.review;
  switch (format) {
    case DesignFormat::json: {
      JsonTreeWriter tree;
      writeDesignJson(tree, outcome, withSimulation);
      return designJson(tree.take());
    }
    case DesignFormat::csv:
      // --improve makes the bill of materials the improved design's.
      if (review.improvedFound()) return bomCsv(improvedBoardBill(*review.improved));
      return designCsv(review.circuit, boardPartsOf(review),
                       outcome.fixed ? &*outcome.fixed : nullptr);
    case DesignFormat::text:
      break;
  }
  std::string text = designText(review.circuit, boardPartsOf(review), review.check,
                                outcome.fixed ? &*outcome.fixed : nullptr) +
                     toleranceText(review.tolerance) + engineeringText(review.engineering);
  if (review.suggestedOpAmp) text += suggestedOpAmpText(review);
  if (withSimulation && review.simulation) {
    text += simulationText(*review.simulation, review.check.actualFrequencyHz);
  }
  if (review.improved) text += improvedText(*review.improved);
  if (review.improvePointer) text += "\n" + review.improvePointer->message + "\n";
  return text;
}

void writeDesignJson(JsonWriter& out, const DesignOutcome& outcome, bool withSimulation) {
  const DesignReview& review = outcome.review;
  out.beginObject();
  writeDesignMembers(out, outcome.state, review.circuit, boardPartsOf(review),
                     outcome.fixed ? &*outcome.fixed : nullptr);
  out.beginObject("check");
  writeDesignCheckMembers(out, review.check);
  writeEngineeringCheckMembers(out, review.engineering);
  writeToleranceCheckMembers(out, review.tolerance);
  out.endObject();
  writeWarningsMember(out, review.engineering);
  out.key("opAmp");
  writeOpAmp(out, review.engineering.opAmp);
  if (review.suggestedOpAmp) {
    out.member("suggestedOpAmp",
               review.suggestedOpAmp->empty() ? Json(nullptr) : Json(*review.suggestedOpAmp));
  }
  if (withSimulation && review.simulation) {
    out.key("simulation");
    writeSimulation(out, *review.simulation);
  }
  writeToleranceMembers(out, review.tolerance);
  if (review.improved) {
    out.key("improved");
    writeImproved(out, *review.improved, outcome.state);
  }
  if (review.improvePointer) {
    out.beginObject("improvePointer");
    out.beginArray("codes");
    for (const std::string& code : review.improvePointer->codes) out.writeString(code);
    out.endArray();
    out.textMember("message", review.improvePointer->message);
    out.endObject();
  }
  out.endObject();
}

std::string reportWithSimulation(std::string_view report, std::string_view member) {
  // The report is indented two spaces a level and its strings hold no
  // newline, so a member's name after a newline and its object's indent is
  // a member of that object.
  constexpr std::string_view improved = "\n  \"improved\": {";
  std::size_t from = report.find(improved);
  const bool inImproved = from != std::string_view::npos;
  const std::string indent = inImproved ? "    " : "  ";
  std::string text;
  for (const char c : member) {
    text += c;
    if (c == '\n' && inImproved) text += "  ";
  }
  text = "\n" + indent + "\"simulation\": " + text;
  if (!inImproved) from = 0;
  const std::size_t tolerance = report.find("\n" + indent + "\"tolerance\": ", from);
  if (tolerance != std::string_view::npos) {
    return std::string(report.substr(0, tolerance)) + text + "," +
           std::string(report.substr(tolerance));
  }
  // Without a tolerance analysis, the object's last member.
  const std::size_t end = inImproved ? report.find("\n  }", from) : report.rfind("\n}");
  if (end == std::string_view::npos) return std::string(report);
  return std::string(report.substr(0, end)) + "," + text + std::string(report.substr(end));
}

// Drawn with no keys to read: the wait at "Do another <Y> / <N>" ends the
// drawing.
IndexedImage schematicScreen(const DesignOutcome& outcome,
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
  return renderScreen(session.console);
}

}  // namespace korvanis
