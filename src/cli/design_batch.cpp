#include "cli/design_batch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"
#include "cli/batch_input.h"
#include "cli/data_directory.h"
#include "cli/design_command.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/improve_report.h"
#include "cli/jfet_command.h"
#include "cli/nearest_name.h"
#include "design/standard_value_table.h"
#include "loader/shared_library.h"
#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

// An option of the command line: its name and its value, none for a flag.
struct Setting {
  std::string name;
  std::optional<std::string> value;
};

// A usage error of the whole run: exit status 2.
struct BatchUsageError {
  std::string message;
};

std::string batchFileName(const std::string& path) {
  return path == "-" ? std::string("standard input") : "the batch file " + visibleText(path);
}

bool writesFile(std::string_view name) {
  return name == "--schematic" || name == "--netlist" || name == "--plot" || name == "--output";
}

// The options that hold for the whole run rather than for a design.
struct RunSettings {
  std::string batchFile;
  DesignFormat format = DesignFormat::csv;
  std::optional<std::string> dataDirectory;
  std::vector<Setting> common;  // applied to every row
  bool simulate = false;        // --simulate: the CSV rows carry the simulation's figures
  bool fixedPart = false;       // --capacitor or --resistor, as an option or a column
  bool limiter = false;         // --limiter, as an option or a column: the rows name theirs
};

bool fixesAPart(std::string_view name) {
  return name == "--capacitor" || name == "--resistor";
}

RunSettings readCommandLine(std::span<const std::string_view> arguments) {
  RunSettings run;
  bool haveBatch = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    std::optional<std::string_view> inlineValue;
    if (const std::size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const bool valued = name == "--batch" || designOptionTakesValue(name);
    if (writesFile(name)) {
      throw BatchUsageError{std::string(name) +
                            " is refused with --batch: a batch writes no files"};
    }
    if (!valued) {
      if (inlineValue) throw BatchUsageError{std::string(name) + " takes no value"};
      run.common.push_back({std::string(name), std::nullopt});  // checked with each row
      run.simulate = run.simulate || name == "--simulate";
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else {
      if (i + 1 >= arguments.size())
        throw BatchUsageError{"option " + std::string(name) + " needs a value"};
      value = arguments[++i];
    }
    if (name == "--batch") {
      if (haveBatch) throw BatchUsageError{"--batch is given twice"};
      if (value.empty()) throw BatchUsageError{"option --batch needs a value"};
      haveBatch = true;
      run.batchFile = value;
    } else if (name == "--format") {
      if (value == "json") {
        run.format = DesignFormat::json;
      } else if (value != "csv") {
        throw BatchUsageError{"--batch writes csv or json, not '" + value + "'"};
      }
    } else if (name == "--data") {
      run.dataDirectory = value;
    } else {
      run.fixedPart = run.fixedPart || fixesAPart(name);
      run.limiter = run.limiter || name == "--limiter";
      run.common.push_back({std::string(name), value});
    }
  }
  return run;
}

// The header row: each column an option that takes a value, named without
// its dashes; those of the whole run and those that write files refused.
std::vector<std::string> readHeader(const CsvRecord& header) {
  if (!header.error.empty()) {
    throw BatchUsageError{"line " + std::to_string(header.line) + ": " + header.error};
  }
  std::vector<std::string> columns;
  for (const std::string& field : header.fields) {
    const std::string name = "--" + field;
    if (field.empty()) throw BatchUsageError{"the header has an empty column name"};
    if (writesFile(name) || name == "--data" || name == "--format" || name == "--batch") {
      throw BatchUsageError{
          "column '" + field + "' is refused: " +
          (writesFile(name) ? "a batch writes no files" : "it applies to the whole run")};
    }
    if (!designOptionTakesValue(name)) {
      // The suggestion as a column, without its dashes.
      std::string suggestion = suggestionFor(name, designOptionNames());
      if (const std::size_t dashes = suggestion.find("--"); dashes != std::string::npos)
        suggestion.erase(dashes, 2);
      throw BatchUsageError{"column '" + field + "' is not a design option" + suggestion +
                            " (try korvanis design --help)"};
    }
    for (const std::string& earlier : columns) {
      if (earlier == name) throw BatchUsageError{"column '" + field + "' is given twice"};
    }
    columns.push_back(name);
  }
  return columns;
}

// A figure of the check to `significant` digits, as the JSON gives it.
std::string figureText(double value, int digits) {
  if (!std::isfinite(value)) return "";
  return significant(value, digits);
}

// The columns of a CSV summary row after its line number.
constexpr std::array summaryColumns = {"frequency_hz",
                                       "supply_volts",
                                       "tolerance_percent",
                                       "r1_ohms",
                                       "r2_ohms",
                                       "r3_ohms",
                                       "r4_ohms",
                                       "r5_ohms",
                                       "r6_ohms",
                                       "c1_farads",
                                       "c2_farads",
                                       "d1",
                                       "d2",
                                       "ic1",
                                       "output_peak_volts",
                                       "actual_frequency_hz",
                                       "deviation_percent",
                                       "trimmer_for_gain_3",
                                       "brackets_nominal",
                                       "brackets_worst_case",
                                       "diodes_limit"};

// With a fixed part, which it is, the value asked and whether it was taken
// to the nearest of its series (its value is in the parts' columns).
constexpr std::array fixedPartColumns = {"fixed_part", "fixed_asked", "fixed_snapped"};

// With --simulate, the simulation's figures after them.
constexpr std::array simulationColumns = {"simulated_oscillates", "simulated_frequency_hz",
                                          "simulated_peak_volts", "simulated_thd_percent",
                                          "simulated_startup_seconds"};

// With a limiter, as an option or a column, which one each row has, and
// the JFET circuit's parts and figures beyond the diode design's (empty in
// a row of the diodes). Its r1 to r6, c1, c2, d1, d2 and ic1 are in the
// summary's columns, its set peak in output_peak_volts.
constexpr std::array jfetColumns = {"limiter",
                                    "q1",
                                    "ic2",
                                    "r7_ohms",
                                    "r8_ohms",
                                    "r9_ohms",
                                    "r10_ohms",
                                    "r11_ohms",
                                    "r12_ohms",
                                    "r13_ohms",
                                    "r14_ohms",
                                    "r15_ohms",
                                    "c3_farads",
                                    "c4_farads",
                                    "c5_farads",
                                    "c6_farads",
                                    "c7_farads",
                                    "predicted_peak_volts",
                                    "channel_covers_gain",
                                    "loop_damping",
                                    "settling_seconds",
                                    "thd_estimate_percent"};

std::size_t figureColumns(const RunSettings& run) {
  return summaryColumns.size() + (run.fixedPart ? fixedPartColumns.size() : 0) +
         (run.simulate ? simulationColumns.size() : 0) + (run.limiter ? jfetColumns.size() : 0);
}

std::string summaryHeader(const RunSettings& run) {
  std::string header = "line";
  for (const char* column : summaryColumns) header += std::string(",") + column;
  if (run.fixedPart) {
    for (const char* column : fixedPartColumns) header += std::string(",") + column;
  }
  if (run.simulate) {
    for (const char* column : simulationColumns) header += std::string(",") + column;
  }
  if (run.limiter) {
    for (const char* column : jfetColumns) header += std::string(",") + column;
  }
  return header + ",status,error\r\n";
}

std::string optionalFigure(const std::optional<double>& value, int digits) {
  return value ? figureText(*value, digits) : std::string();
}

// The simulation's columns: what ngspice measured of the row's design.
std::string simulationFields(const SimulationResult& simulation) {
  return std::string(",") + (simulation.oscillates ? "yes" : "no") + "," +
         optionalFigure(simulation.frequencyHz, 7) + "," + optionalFigure(simulation.peakVolts, 5) +
         "," + optionalFigure(simulation.thdPercent, 4) + "," +
         optionalFigure(simulation.startupSeconds, 5);
}

// The fixed part's columns: empty for a row without one.
std::string fixedPartFields(const std::optional<FixedPartChoice>& fixed) {
  if (!fixed) return std::string(fixedPartColumns.size(), ',');
  return "," + std::string(bridgePartName(fixed->part)) + "," +
         singleText(single(fixed->askedValue)) + "," + (fixed->snapped() ? "yes" : "no");
}

// The last cell of a part name, for the names that every row repeats.
class PartCell {
 public:
  const std::string& of(const std::string& name) {
    if (!known_ || name != name_) {
      name_ = name;
      cell_ = csvField(name);
      known_ = true;
    }
    return cell_;
  }

 private:
  bool known_ = false;
  std::string name_;
  std::string cell_;
};

struct PartCells {
  PartCell diode;
  PartCell opAmp;
};

// The CSV summary row of a design in `row`, whose room is kept from row to
// row.
void writeSummaryRow(std::string& row, long line, const DesignOutcome& outcome,
                     const RunSettings& run, PartCells& cells) {
  // With --improve a row is the improved design, where there is one.
  const DesignState& state = outcome.state;
  const DesignReview& review = outcome.review;
  const bool improved = review.improvedFound();
  const Circuit& circuit = improved ? review.improved->circuit : review.circuit;
  const DesignCheck& check = improved ? review.improved->check : review.check;
  const auto field = [&](const std::string& text) {
    row += ',';
    row += text;
  };
  const auto singleField = [&](float value) {
    row += ',';
    appendSingleText(row, value);
  };
  // A figure of the check, as figureText writes it.
  const auto figureField = [&](double value, int digits) {
    row += ',';
    if (!std::isfinite(value)) return;
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    if (result.ec == std::errc{}) {
      row.append(text, result.ptr);
    } else {
      row += figureText(value, digits);
    }
  };
  row.clear();
  row += std::to_string(line);
  singleField(state.frequencyHz);
  singleField(state.supplyVolts);
  singleField(state.tolerancePercent);
  // The parts in the order of the bill of materials: R1..R6, C1, C2, D1,
  // D2, IC1. A value's text (digits, a point, an exponent) needs no
  // quoting; the part names are written as cells.
  if (improved) {
    for (const BomLine& part : improvedBillOfMaterials(*review.improved))
      field(csvField(part.value));
  } else {
    for (const double value : {circuit.r1, circuit.r2, circuit.r3, circuit.r4, circuit.r5,
                               circuit.r6, circuit.c1, circuit.c2}) {
      singleField(single(value));
    }
    const std::string& diode = cells.diode.of(circuit.diodePart);
    field(diode);
    field(diode);
    field(cells.opAmp.of(circuit.opAmpPart));
  }
  singleField(single(circuit.outputPeakVolts));
  figureField(check.actualFrequencyHz, 7);
  figureField(check.deviationPercent, 5);
  figureField(check.trimmerForGain3, 7);
  const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
  row += ',';
  row += yesNo(check.bracketsNominal());
  row += ',';
  row += yesNo(check.bracketsWorstCase());
  row += ',';
  row += yesNo(check.diodesLimit());
  if (run.fixedPart)
    row += fixedPartFields(improved ? review.improved->design.fixed : outcome.fixed);
  if (run.simulate) {
    const std::optional<SimulationResult>& simulation =
        improved ? review.improved->simulation : review.simulation;
    row += simulation ? simulationFields(*simulation) : std::string(simulationColumns.size(), ',');
  }
  if (run.limiter) {
    row += ",diodes";
    row.append(jfetColumns.size() - 1, ',');
  }
  row += ",ok,\r\n";
}

// The CSV summary row of a JFET design: the summary's columns where the
// circuit has them (no trimmer; "brackets" is whether the channel fully on
// covers the nominal and the worst-case gain at every pinch-off; no diodes
// limit the gain), then the JFET columns.
std::string jfetSummaryRow(long line, const JfetOutcome& outcome, const RunSettings& run) {
  const JfetCircuit& c = outcome.built();
  const JfetCheck& check = outcome.builtCheck();
  std::string row = std::to_string(line);
  const auto field = [&row](const std::string& text) {
    row += ',';
    row += text;
  };
  const auto value = [&field](double number) { field(singleText(single(number))); };
  value(c.frequencyHz);
  value(c.supplyVolts);
  value(c.resistorTolerancePercent);
  for (const double part : {c.r1, c.r2, c.r3, c.r4, c.r5, c.r6, c.c1, c.c2}) value(part);
  field(csvField(c.diodePart));
  field(csvField(c.diodePart));
  field(csvField(c.opAmpPart));
  value(c.amplitudeVolts);
  field(figureText(check.actualFrequencyHz, 7));
  field(figureText(100 * (check.actualFrequencyHz / c.frequencyHz - 1), 5));
  field("");
  bool nominal = true;
  bool worst = true;
  double settling = 0;
  for (const JfetCornerCheck& corner : check.corners) {
    nominal = nominal && corner.highestGain >= check.requiredGainNominal;
    worst = worst && corner.reachesGain;
    settling = std::max(settling, corner.envelope.settlingSeconds);
  }
  field(nominal ? "yes" : "no");
  field(worst ? "yes" : "no");
  field("");
  if (run.fixedPart) row.append(fixedPartColumns.size(), ',');
  if (run.simulate) {
    row += outcome.simulation ? simulationFields(outcome.simulation->run)
                              : std::string(simulationColumns.size(), ',');
  }
  field("jfet");
  field(csvField(c.jfetPart));
  field(csvField(c.integratorPart));
  for (const double part :
       {c.r7, c.r8, c.r9, c.r10, c.r11, c.r12, c.r13, c.r14, c.r15, c.c3, c.c4, c.c5, c.c6, c.c7})
    value(part);
  field(figureText(check.predictedPeakVolts, 7));
  field(worst ? "yes" : "no");
  field(figureText(check.damping, 4));
  field(figureText(settling, 4));
  field(figureText(check.thdPercent, 4));
  row += ",ok,\r\n";
  return row;
}

std::string errorRecord(const RunSettings& run, long line, const std::string& message) {
  if (run.format == DesignFormat::json) {
    // The message quotes the row, which may hold any bytes: what is not
    // UTF-8 is replaced rather than refused.
    return Json{{"line", line}, {"error", message}}.dump(-1, ' ', false,
                                                         Json::error_handler_t::replace) +
           "\n";
  }
  // csvField writes what the row may hold, control characters and bytes
  // that are not UTF-8, as visible escapes.
  return std::to_string(line) + std::string(figureColumns(run), ',') + ",error," +
         csvField(message) + "\r\n";
}

// The design of one row: the command line's settings, each overridden by
// the row's cell of the same name when that is not empty.
class RowDesigner {
 public:
  RowDesigner(const RunSettings& run, std::vector<std::string> columns)
      : run_(run),
        columns_(std::move(columns)),
        tables_(run.dataDirectory ? std::filesystem::path(*run.dataDirectory)
                                  : defaultDataDirectory()) {
    tables_.holdTablesInMemory();
  }

  // The row's output record, valid until the next row; `failed` set for
  // an error record.
  const std::string& design(const CsvRecord& row, bool& failed) {
    failed = true;
    if (!row.error.empty()) return line_ = errorRecord(run_, row.line, row.error);
    if (row.fields.size() != columns_.size()) {
      return line_ = errorRecord(run_, row.line,
                                 std::to_string(row.fields.size()) + " fields; the header has " +
                                     std::to_string(columns_.size()));
    }
    try {
      DesignOptions options = parseDesignOptions(arguments(row));
      if (options.limiter == DesignLimiter::jfet) {
        const JfetOutcome outcome = designJfet(options, tables_, opAmps_, jfets_);
        if (run_.format == DesignFormat::json) {
          line_ = jfetJson(outcome, options.simulate)
                      .dump(-1, ' ', false, Json::error_handler_t::replace);
          line_ += '\n';
        } else {
          line_ = jfetSummaryRow(row.line, outcome, run_);
        }
        failed = false;
        return line_;
      }
      options.warnings = run_.format != DesignFormat::csv;
      // The improved design's search for the pointer to --improve would
      // cost a row some fifty times its own design: a batch asks for
      // --improve instead.
      options.pointToImprove = false;
      options.suggestOpAmp = false;
      options.estimates = false;
      const DesignOutcome outcome = runDesign(options, tables_, opAmps_);
      if (run_.format == DesignFormat::json) {
        writeJsonLine(outcome, options.simulate);
      } else {
        writeSummaryRow(line_, row.line, outcome, run_, cells_);
      }
      failed = false;
      return line_;
    } catch (const DesignUsageError& error) {
      return line_ = errorRecord(run_, row.line, error.message);
    } catch (const RuntimeError& error) {
      return line_ = errorRecord(run_, row.line, std::string(errorMessage(error.code)));
    } catch (const CommandFailure& failure) {
      return line_ = errorRecord(run_, row.line, failure.message);
    } catch (const std::exception& error) {
      return line_ = errorRecord(run_, row.line, error.what());
    }
  }

 private:
  // The single run's object on one line, as `dump()` would print its tree.
  void writeJsonLine(const DesignOutcome& outcome, bool withSimulation) {
    line_.clear();
    json_.restart();
    writeDesignJson(json_, outcome, withSimulation);
    line_ += '\n';
  }

  std::span<const std::string_view> arguments(const CsvRecord& row) {
    // The texts' room is kept from row to row.
    std::size_t count = 0;
    const auto add = [&](std::string_view name, const std::string* value) {
      if (count == texts_.size()) texts_.emplace_back();
      std::string& text = texts_[count++];
      text.assign(name);
      if (value) {
        text += '=';
        text += *value;
      }
    };
    for (const Setting& setting : run_.common) {
      bool overridden = false;
      for (std::size_t column = 0; column < columns_.size(); ++column) {
        overridden =
            overridden || (columns_[column] == setting.name && !row.fields[column].empty());
      }
      if (overridden) continue;
      add(setting.name, setting.value ? &*setting.value : nullptr);
    }
    for (std::size_t column = 0; column < columns_.size(); ++column) {
      if (!row.fields[column].empty()) add(columns_[column], &row.fields[column]);
    }
    views_.assign(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(count));
    return views_;
  }

  const RunSettings& run_;
  std::vector<std::string> columns_;
  StandardValueTable tables_;
  std::optional<OpAmpTable> opAmps_;  // read at the first design, then kept
  std::optional<JfetTable> jfets_;    // at the first JFET design
  std::string line_;                  // the row's output record, its room kept from row to row
  CompactJsonWriter json_{line_};
  std::vector<std::string> texts_;
  std::vector<std::string_view> views_;
  PartCells cells_;
};

}  // namespace

bool isBatchRun(std::span<const std::string_view> arguments) {
  for (std::string_view argument : arguments) {
    if (argument == "--batch" || argument.starts_with("--batch=")) return true;
  }
  return false;
}

int runDesignBatch(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out,
                   std::ostream& err, bool readStandardInput, ProgressLine* progress) {
  const auto erase = [progress] {
    if (progress) progress->clear();
  };
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      out << designHelp;
      return 0;
    }
  }
  try {
    RunSettings run = readCommandLine(arguments);
    std::unique_ptr<BatchFile> file;
    if (run.batchFile != "-") {
      file = BatchFile::open(run.batchFile);
    } else if (readStandardInput) {
      file = BatchFile::standardInput();
    }
    std::istream* input = file ? &file->stream() : &in;

    std::optional<RowDesigner> designer;
    bool anyFailed = false;
    long designed = 0;
    std::optional<BatchUsageError> headerError;
    const bool completed = readCsvRecords(*input, [&](const CsvRecord& record) {
      if (!designer) {
        try {
          std::vector<std::string> columns = readHeader(record);
          for (const std::string& column : columns) {
            run.fixedPart = run.fixedPart || fixesAPart(column);
            run.limiter = run.limiter || column == "--limiter";
          }
          designer.emplace(run, std::move(columns));
        } catch (const BatchUsageError& error) {
          headerError = error;
          return false;
        }
        if (run.format == DesignFormat::csv) out << summaryHeader(run);
        return true;
      }
      bool failed = false;
      const std::string& output = designer->design(record, failed);
      anyFailed = anyFailed || failed;
      ++designed;
      if (progress) progress->report("batch rows designed", static_cast<double>(designed), 0);
      out.write(output.data(), static_cast<std::streamsize>(output.size()));
      return static_cast<bool>(out);
    });
    erase();
    if (headerError) throw BatchUsageError{std::move(headerError->message)};
    const int readError = file ? file->readError() : 0;
    if (readError != 0 || input->bad()) {
      err << "korvanis: cannot read " << batchFileName(run.batchFile)
          << (readError != 0 ? std::string(": ") + std::strerror(readError) : std::string())
          << '\n';
      return 1;
    }
    if (!designer) throw BatchUsageError{batchFileName(run.batchFile) + " has no header row"};
    out.flush();
    if (!completed || !out) {
      err << "korvanis: cannot write the output\n";
      return 1;
    }
    return anyFailed ? 1 : 0;
  } catch (const BatchUsageError& error) {
    erase();
    err << "korvanis: " << visibleText(error.message) << '\n';
    return 2;
  } catch (const BatchInputError& error) {
    erase();
    err << "korvanis: " << error.message << '\n';
    return 2;
  } catch (const LibraryError& error) {
    err << "korvanis: " << error.what() << '\n';
    return 1;
  }
}

}  // namespace korvanis
