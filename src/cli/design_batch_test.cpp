// `korvanis design --batch`: the CSV reader, rows against single runs of
// the same designs, the per-row error records, and the whole-run errors.
#include "cli/design_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design_command.h"
#include "cli/design_report.h"

namespace korvanis {
namespace {

struct BatchResult {
  int status = -1;
  std::string out;
  std::string err;
};

BatchResult runBatch(const std::string& input, std::vector<std::string> options) {
  std::vector<std::string> arguments{"--batch", "-", "--data", KORVANIS_TEST_DATA_DIR};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  BatchResult result;
  result.status = runDesignBatch(views, in, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

BatchResult runSingle(std::vector<std::string> arguments) {
  arguments.insert(arguments.end(), {"--data", KORVANIS_TEST_DATA_DIR});
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out;
  std::ostringstream err;
  BatchResult result;
  result.status = runDesignCommand(views, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<CsvRecord> recordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<CsvRecord> records;
  readCsvRecords(in, [&](const CsvRecord& record) {
    records.push_back(record);
    return true;
  });
  return records;
}

TEST(CsvRecords, FieldsLinesAndErrors) {
  const std::vector<CsvRecord> records = recordsOf(
      "a,b,c\r\n"
      "\n"
      " 1k , \"2,5\" ,\"say \"\"hi\"\"\"\n"
      "\"two\n"
      "lines\",x\n"
      "last,without,newline");
  ASSERT_EQ(records.size(), 4U);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(records[1].line, 3);  // the blank line is skipped
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"1k", "2,5", "say \"hi\""}));
  EXPECT_EQ(records[2].line, 4);  // where the record begins
  EXPECT_EQ(records[2].fields, (std::vector<std::string>{"two\nlines", "x"}));
  EXPECT_EQ(records[3].line, 6);
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"last", "without", "newline"}));
  for (const CsvRecord& record : records) EXPECT_TRUE(record.error.empty()) << record.line;
}

// A bare CR ends a line as LF and CR LF do, wherever the lines end so.
TEST(CsvRecords, BareCarriageReturnsEndLines) {
  const std::vector<CsvRecord> records = recordsOf("a,b\r1,2\r\r3,4\r\n5,\"x\ry\"\r6,7");
  ASSERT_EQ(records.size(), 5U);
  const long lines[] = {1, 2, 4, 5, 7};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].line, lines[i]) << i;
    EXPECT_TRUE(records[i].error.empty()) << i;
  }
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"5", "x\ry"}));
  EXPECT_EQ(records[4].fields, (std::vector<std::string>{"6", "7"}));
}

TEST(CsvRecords, AMalformedRecordIsReportedAndReadingGoesOn) {
  const std::vector<CsvRecord> records = recordsOf("x,\"open\"junk\ny\n\"never closed\n");
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_FALSE(records[0].error.empty());
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[1].fields, std::vector<std::string>{"y"});
  EXPECT_TRUE(records[1].error.empty());
  EXPECT_EQ(records[2].line, 3);
  EXPECT_FALSE(records[2].error.empty());
}

// A line, or a record over several lines, longer than the limit is an
// error record of its own, and the lines after it are read and numbered as
// before; a line of the limit's length is read whole.
TEST(CsvRecords, OverlongLinesAndRecordsAreErrorsAndReadingGoesOn) {
  const std::string full(batchLineLimitBytes, 'x');
  const std::string half(batchLineLimitBytes / 2, 'q');
  const std::string quotedLines = "\"" + half + "\n" + half + "\"\n";
  const std::vector<CsvRecord> records = recordsOf("a,b\n" + full + "\n" + full + "y\r\n1,2\r" +
                                                   full + "yy\r" + quotedLines + "3,4\n");
  ASSERT_EQ(records.size(), 7U);
  // The line that takes the quoted record over the limit is passed over.
  const long lines[] = {1, 2, 3, 4, 5, 6, 8};
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].line, lines[i]) << i;
  EXPECT_EQ(records[1].fields, std::vector<std::string>{full});
  EXPECT_TRUE(records[1].error.empty());
  EXPECT_EQ(records[2].error, "the line is longer than 65536 bytes");
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(records[4].error, "the line is longer than 65536 bytes");
  EXPECT_EQ(records[5].error, "the record is longer than 65536 bytes");
  EXPECT_EQ(records[6].fields, (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(records[6].error.empty());
}

// Spreadsheets write a UTF-8 byte order mark before the header: it is not
// part of the first column's name. Elsewhere it is text like any other.
TEST(CsvRecords, AByteOrderMarkBeforeTheHeaderIsSkipped) {
  const std::vector<CsvRecord> records = recordsOf(
      "\xEF\xBB\xBF"
      "frequency,supply\n\xEF\xBB\xBF"
      "1k,15\n");
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"frequency", "supply"}));
  EXPECT_EQ(records[1].fields[0],
            "\xEF\xBB\xBF"
            "1k");
  const BatchResult result = runBatch(
      "\xEF\xBB\xBF"
      "frequency,supply\r\n1k,15\r\n",
      {});
  EXPECT_EQ(result.status, 0) << result.err;
}

// 100 random designs, some with an op-amp of their own and some taking
// the supply from the command line: each JSON line is the object that a
// single run of the same design prints, but for the peak's band and the
// start-up and THD estimates, which a batch's rows leave out (null), and
// the start-up-time warning that follows from the estimate.
TEST(DesignBatch, RandomRowsGiveTheObjectsOfSingleRuns) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> decades(0.0, 7.49);  // 1 Hz to 31 MHz
  std::uniform_real_distribution<double> volts(5.0, 22.0);
  const std::vector<std::string> tolerances{"1", "5", "10", "5.0", ""};
  const std::vector<std::string> opAmps{"", "", "TL071", "ne5534", "OP27"};
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };

  struct Row {
    std::string frequency, supply, tolerance, opAmp;
  };
  std::vector<Row> rows;
  std::string input = "frequency,supply,tolerance,opamp\n";
  for (int i = 0; i < 100; ++i) {
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "%.6g", std::pow(10.0, decades(random)));
    char supply[32];
    std::snprintf(supply, sizeof supply, "%.3g", volts(random));
    Row row{frequency, i % 7 == 0 ? "" : supply, pick(tolerances), pick(opAmps)};
    input += row.frequency + "," + row.supply + "," + row.tolerance + "," + row.opAmp + "\n";
    rows.push_back(row);
  }

  const BatchResult batch = runBatch(input, {"--format", "json", "--supply", "12"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  const std::vector<std::string> lines = linesOf(batch.out);
  ASSERT_EQ(lines.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::vector<std::string> arguments{"--frequency", row.frequency,
                                       "--supply",    row.supply.empty() ? "12" : row.supply,
                                       "--format",    "json"};
    if (!row.tolerance.empty()) arguments.insert(arguments.end(), {"--tolerance", row.tolerance});
    if (!row.opAmp.empty()) arguments.insert(arguments.end(), {"--opamp", row.opAmp});
    const BatchResult single = runSingle(arguments);
    ASSERT_EQ(single.status, 0) << single.err;
    SCOPED_TRACE("row " + std::to_string(i + 2) + ": " + lines[i]);
    EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    // The pointer to --improve and the op-amp that would pass are the
    // single run's alone: a batch leaves the improved design's search to
    // --improve, and the table's op-amps to --opamp.
    Json expected = Json::parse(single.out);
    expected.erase("improvePointer");
    expected.erase("suggestedOpAmp");
    for (const char* key : {"predictedPeakBandVolts", "startUpSeconds", "thdPercent"})
      expected["check"][key] = nullptr;
    Json kept = Json::array();
    for (const Json& warning : expected["warnings"])
      if (warning["code"] != "start-up-time") kept.push_back(warning);
    expected["warnings"] = kept;
    EXPECT_EQ(Json::parse(lines[i]), expected);
  }
}

TEST(DesignBatch, BadRowsGiveErrorRecordsAndTheRunGoesOn) {
  const std::string input =
      "frequency,supply,tolerance\n"
      "1k,15,5\n"
      "0,15,5\n"
      "1k,40\n"
      "1k,abc,5\n"
      "1k,\x1b[2J\xff,5\n"  // what a hostile file sends the terminal
      "\"1k,15,5\n";
  struct Case {
    std::string format;
    std::vector<std::string> expected;  // the start of each line
  };
  const std::vector<Case> cases{
      {"json",
       {"{\"inputs\":{\"frequencyHz\":1000.0,\"supplyVolts\":15.0,\"tolerancePercent\":5.0}",
        "{\"line\":3,\"error\":\"--frequency 0 is out of range",
        "{\"line\":4,\"error\":\"2 fields; the header has 3\"}",
        "{\"line\":5,\"error\":\"--supply 'abc' is not a number",
        "{\"line\":6,\"error\":\"--supply '\\u001b[2J\xEF\xBF\xBD' is not a number",
        "{\"line\":7,\"error\":\"malformed CSV"}},
      {"csv",
       {"line,frequency_hz,supply_volts,tolerance_percent,r1_ohms,",
        "2,1000,15,5,47,47,68,47,10,20,3.3e-06,3.3e-06,1N914,1N914,NE531N,1.414,1026.144,",
        "3,,,,,,,,,,,,,,,,,,,,,,error,--frequency 0 is out of range",
        "4,,,,,,,,,,,,,,,,,,,,,,error,2 fields; the header has 3",
        "5,,,,,,,,,,,,,,,,,,,,,,error,--supply 'abc' is not a number",
        "6,,,,,,,,,,,,,,,,,,,,,,error,--supply '\\x1b[2J\\xff' is not a number",
        "7,,,,,,,,,,,,,,,,,,,,,,error,malformed CSV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const BatchResult result = runBatch(input, {"--format", c.format});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), c.expected.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, c.expected[i].size()), c.expected[i]);
    }
  }
  // The CSV summary row's columns are named in its header, one each.
  const BatchResult csv = runBatch(input, {});
  const std::vector<std::string> lines = linesOf(csv.out);
  const auto fields = [](const std::string& line) {
    return std::count(line.begin(), line.end(), ',') + 1;
  };
  EXPECT_EQ(fields(lines[0]), fields(lines[1]));
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), ",ok,");
}

// A `limiter` column (or --limiter) names each row's circuit: the JFET
// rows carry their own parts and figures in the columns after the
// summary's, the diode rows "diodes" and nothing there; a run without one
// keeps the diode summary's columns alone.
TEST(DesignBatch, LimiterColumnNamesEachRowsCircuit) {
  const BatchResult result = runBatch(
      "frequency,supply,limiter,jfet\n1k,15,jfet,J201\n1k,15,diodes,\n1k,15,jfet,BF999\n", {});
  EXPECT_EQ(result.status, 1);
  const std::vector<CsvRecord> rows = recordsOf(result.out);
  ASSERT_EQ(rows.size(), 4U) << result.out;
  const std::vector<std::string>& header = rows[0].fields;
  const std::vector<std::string>& jfet = rows[1].fields;
  const std::vector<std::string>& diodes = rows[2].fields;
  ASSERT_EQ(jfet.size(), header.size()) << result.out;
  ASSERT_EQ(diodes.size(), header.size()) << result.out;
  ASSERT_EQ(rows[3].fields.size(), header.size()) << result.out;
  const auto cell = [&header](const std::vector<std::string>& row, std::string_view column) {
    const auto at = std::find(header.begin(), header.end(), column);
    return at == header.end() ? std::string("(no column)")
                              : row[static_cast<std::size_t>(at - header.begin())];
  };
  EXPECT_EQ(cell(jfet, "limiter"), "jfet");
  EXPECT_EQ(cell(jfet, "q1"), "J201");
  EXPECT_EQ(cell(jfet, "r1_ohms"), "10700");
  EXPECT_EQ(cell(jfet, "output_peak_volts"), "5");
  EXPECT_EQ(cell(jfet, "trimmer_for_gain_3"), "");
  EXPECT_EQ(cell(jfet, "channel_covers_gain"), "yes");
  EXPECT_NE(cell(jfet, "r9_ohms"), "");
  EXPECT_NE(cell(jfet, "thd_estimate_percent"), "");
  EXPECT_EQ(cell(jfet, "status"), "ok");
  EXPECT_EQ(cell(diodes, "limiter"), "diodes");
  EXPECT_EQ(cell(diodes, "r1_ohms"), "47.5");
  EXPECT_EQ(cell(diodes, "q1"), "");
  EXPECT_EQ(cell(diodes, "status"), "ok");
  EXPECT_EQ(cell(rows[3].fields, "status"), "error");
  EXPECT_EQ(cell(rows[3].fields, "error").rfind("--jfet 'BF999' is not in the JFET table", 0), 0U)
      << result.out;

  const BatchResult plain = runBatch("frequency,supply\n1k,15\n", {});
  EXPECT_EQ(plain.out.find("limiter"), std::string::npos);
  const BatchResult json =
      runBatch("frequency,supply\n1k,15\n", {"--limiter", "jfet", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json line = nlohmann::json::parse(linesOf(json.out).at(0));
  EXPECT_EQ(line["limiter"], "jfet");
  EXPECT_EQ(line["parts"]["Q1"], "J113");
}

TEST(DesignBatch, CommandLineOptionsApplyToEveryRowAndCellsOverrideThem) {
  const BatchResult result =
      runBatch("frequency,tolerance\n1k,\n1k,1\n", {"--tolerance", "10", "--supply", "15"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[1].substr(0, 12), "2,1000,15,10");
  EXPECT_EQ(lines[2].substr(0, 11), "3,1000,15,1");
}

// With --improve each row is the improved design: its own R4, the bridge
// within 1 % of the asked frequency.
TEST(DesignBatch, ImproveMakesEachRowTheImprovedDesign) {
  const BatchResult result =
      runBatch("frequency\n2512\n", {"--supply", "15", "--improve", "--opamp", "NE5534"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[1].substr(0, 43), "2,2512,15,1,4220,4220,3240,3480,2000,2940,1") << lines[1];
}

TEST(DesignBatch, WholeRunErrorsAreUsageErrors) {
  struct Case {
    std::string input;
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases{
      {"frequency,supply\n1k,15\n", {"--netlist", "x.cir"}, "--netlist is refused with --batch"},
      {"frequency,supply\n1k,15\n", {"--schematic=x.png"}, "--schematic is refused with --batch"},
      {"frequency,supply\n1k,15\n", {"--plot", "x.png"}, "--plot is refused with --batch"},
      {"frequency,supply\n1k,15\n", {"--format", "text"}, "--batch writes csv or json"},
      {"frequency,schematic\n1k,x.png\n", {}, "column 'schematic' is refused"},
      {"frequency,data\n1k,/tmp\n", {}, "column 'data' is refused: it applies to the whole run"},
      {"frequency,colour\n1k,red\n", {}, "column 'colour' is not a design option"},
      {"frequency,frequency\n1k,2k\n", {}, "column 'frequency' is given twice"},
      {"", {}, "has no header row"},
      {"frequency,\x1b]0;owned\x07\n1k,x\n", {}, "column '\\x1b]0;owned\\x07' is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchResult result = runBatch(c.input, c.options);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
  }
}

// The batch file is a regular file, a pipe or a FIFO: one that is not
// there says why, and a directory (which reads as nothing) or a device
// (which may never end) is refused before anything is read.
TEST(DesignBatch, TheBatchFileMustBeAFileOrAPipe) {
  const struct {
    std::string_view file;
    std::string_view message;
  } cases[] = {
      {"/nonexistent/rows.csv",
       "korvanis: cannot read the batch file /nonexistent/rows.csv: No such file or directory\n"},
      {"/tmp", "korvanis: the batch file /tmp is a directory\n"},
      {"/dev/zero", "korvanis: the batch file /dev/zero is a device\n"},
      {"/dev/null", "korvanis: the batch file /dev/null is a device\n"},
      {"/tmp/\x1b[2J",
       "korvanis: cannot read the batch file /tmp/\\x1b[2J: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> arguments{"--batch", c.file};
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runDesignBatch(arguments, in, out, err), 2) << c.file;
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(out.str(), "") << c.file;
  }
}

// With --simulate the CSV rows carry what ngspice measured, in columns of
// their own, the same figures as the single run's "simulation"; an error
// row keeps the header's number of fields.
TEST(DesignBatch, SimulateAddsTheSimulationsColumnsToTheCsvRows) {
  const BatchResult result = runBatch("frequency,supply\n1k,15\n150k,12\n1k,30\n", {"--simulate"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 4U) << result.out;
  const auto fields = [](const std::string& line) {
    std::vector<std::string> split;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) split.push_back(field);
    if (!line.empty() && line.back() == ',') split.emplace_back();
    return split;
  };
  const std::vector<std::string> header = fields(lines[0]);
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  ASSERT_LT(column("simulated_startup_seconds"), header.size());
  for (const std::string& line : lines) EXPECT_EQ(fields(line).size(), header.size()) << line;

  const std::vector<std::string> oscillating = fields(lines[1]);
  EXPECT_EQ(oscillating[column("simulated_oscillates")], "yes");
  const BatchResult single =
      runSingle({"--frequency", "1k", "--supply", "15", "--simulate", "--format", "json"});
  ASSERT_EQ(single.status, 0) << single.err;
  const Json simulation = Json::parse(single.out)["simulation"];
  const double frequency = simulation["frequencyHz"].get<double>();
  EXPECT_NEAR(std::stod(oscillating[column("simulated_frequency_hz")]), frequency,
              frequency * 1e-6);
  EXPECT_NEAR(std::stod(oscillating[column("simulated_peak_volts")]),
              simulation["peakVolts"].get<double>(), 1e-3);

  // At 150 kHz the NE531 cannot hold the loop: no figures.
  const std::vector<std::string> silent = fields(lines[2]);
  EXPECT_EQ(silent[column("simulated_oscillates")], "no");
  EXPECT_EQ(silent[column("simulated_frequency_hz")], "");
  EXPECT_EQ(fields(lines[3])[column("status")], "error");
}

}  // namespace
}  // namespace korvanis
