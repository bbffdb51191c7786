#include "analysis/opamp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

constexpr std::size_t columnCount = 15;
// The supply the swing figures are given at, each rail.
constexpr double swingSupplyVolts = 15;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> columns(std::string_view line) {
  std::vector<std::string_view> result;
  for (;;) {
    const std::size_t bar = line.find('|');
    result.push_back(trimmed(line.substr(0, bar)));
    if (bar == std::string_view::npos) return result;
    line.remove_prefix(bar + 1);
  }
}

bool sameLetters(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetters);
}

}  // namespace

namespace {

// The table's columns, as its header names them.
constexpr std::array<std::string_view, columnCount> columnNames = {
    "name",     "GBW MHz",  "slew V/us", "Iout mA",      "Rout ohm",
    "swing+ V", "swing- V", "load ohm",  "Vs min V",     "Vs max V",
    "Vs abs V", "Ibias nA", "feedback",  "compensation", "datasheet"};

// The figures' columns: the table's unit in SI units, and the range.
struct FigureColumn {
  std::size_t column = 0;
  double scale = 1;
  OpAmpFigureRange range;
};

// A range in the table's unit, for messages: "from 0.0001 to below 10000".
std::string rangeText(const OpAmpFigureRange& range, double scale) {
  return "from " + significant(range.lowest / scale, 6) +
         (range.highestIncluded ? " to " : " to below ") + significant(range.highest / scale, 6);
}

// A field as a message quotes it, in single quotes, its control
// characters and bytes that are not UTF-8 as escapes. Built by appending:
// GCC 12 at -O3 takes "'" + std::string&& for an overlapping copy (a false
// -Wrestrict that fails the optimised build).
std::string quotedField(std::string_view field) {
  std::string quoted(1, '\'');
  quoted += visibleText(field);
  quoted += '\'';
  return quoted;
}

class RowReader {
 public:
  RowReader(const std::vector<std::string_view>& fields, std::string where)
      : fields_(fields), where_(std::move(where)) {}

  [[noreturn]] void fault(std::size_t column, const std::string& what) const {
    throw OpAmpTableError{where_ + "column " + std::to_string(column + 1) + " (" +
                          std::string(columnNames[column]) + ") " + what};
  }

  // The column's number in SI units, within its range.
  double figure(const FigureColumn& figure) const {
    const std::string_view field = fields_[figure.column];
    const std::string quoted = quotedField(field);
    double value = 0;
    const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error == std::errc::invalid_argument ||
        rest != field.data() + field.size() || std::isnan(value)) {
      fault(figure.column, quoted + " is not a number");
    }
    const double si = value * figure.scale;
    // Beyond a double, or so small that it would be stored as 0 or a
    // denormal, is out of range as well.
    const bool denormal = (value != 0 && !std::isnormal(value)) || (si != 0 && !std::isnormal(si));
    if (error == std::errc::result_out_of_range || !std::isfinite(value) || denormal ||
        !figure.range.holds(si)) {
      fault(figure.column,
            quoted + " is out of range: it must be " + rangeText(figure.range, figure.scale));
    }
    return si;
  }

  // The column's text: well-formed UTF-8 without control characters.
  std::string text(std::size_t column) const {
    const std::string_view field = fields_[column];
    if (field.empty()) fault(column, "is missing");
    if (field.size() > opamp_limits::longestText)
      fault(column, "is longer than " + std::to_string(opamp_limits::longestText) + " bytes");
    if (visibleText(field) != field)
      fault(column, quotedField(field) + " holds control characters or is not UTF-8");
    return std::string(field);
  }

  std::string name() const {
    const std::string_view field = fields_[0];
    const bool printable =
        std::all_of(field.begin(), field.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (field.empty() || !printable)
      fault(0, quotedField(field) + " must be one word of printable ASCII");
    if (field.size() > opamp_limits::longestName)
      fault(0, "is longer than " + std::to_string(opamp_limits::longestName) + " characters");
    return std::string(field);
  }

 private:
  const std::vector<std::string_view>& fields_;
  std::string where_;
};

}  // namespace

OpAmpTable OpAmpTable::parse(std::string_view text, std::string_view origin) {
  OpAmpTable table;
  int lineNumber = 0;
  const std::string file = visibleText(origin);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;

    const std::string where = file + ":" + std::to_string(lineNumber) + ": ";
    const std::vector<std::string_view> fields = columns(line);
    if (fields.size() != columnCount) {
      throw OpAmpTableError{where + "expected " + std::to_string(columnCount) +
                            " columns separated by |, found " + std::to_string(fields.size())};
    }
    namespace limits = opamp_limits;
    const RowReader row(fields, where);
    OpAmp opAmp;
    opAmp.name = row.name();
    opAmp.gbwHz = row.figure({1, 1e6, limits::gbwHz});
    opAmp.slewRateVoltsPerSecond = row.figure({2, 1e6, limits::slewRateVoltsPerSecond});
    opAmp.outputCurrentAmps = row.figure({3, 1e-3, limits::outputCurrentAmps});
    opAmp.outputOhms = row.figure({4, 1, limits::outputOhms});
    opAmp.swingLoadOhms = row.figure({7, 1, limits::swingLoadOhms});
    opAmp.supplyMinVolts = row.figure({8, 1, limits::supplyVolts});
    opAmp.supplyMaxVolts = row.figure({9, 1, limits::supplyVolts});
    if (opAmp.supplyMaxVolts < opAmp.supplyMinVolts)
      row.fault(9, "is below Vs min: the supply range runs backwards");
    opAmp.supplyAbsoluteMaxVolts = row.figure({10, 1, limits::supplyVolts});
    if (opAmp.supplyAbsoluteMaxVolts < opAmp.supplyMaxVolts)
      row.fault(10, "is below Vs max: the absolute maximum is the highest supply of all");
    // The output must have room at the lowest rated supply.
    const OpAmpFigureRange swing{0, opAmp.supplyMinVolts, false};
    opAmp.swingToPositiveRailVolts = row.figure({5, 1, swing});
    opAmp.swingToNegativeRailVolts = row.figure({6, 1, swing});
    opAmp.inputBiasAmps = row.figure({11, 1e-9, limits::inputBiasAmps});
    const std::string feedback = row.text(12);
    if (feedback != "VFB" && feedback != "CFB")
      row.fault(12,
                "'" + feedback + "' is neither VFB (voltage feedback) nor CFB (current feedback)");
    opAmp.currentFeedback = feedback == "CFB";
    opAmp.compensation = row.text(13);
    opAmp.source = row.text(14);
    for (const OpAmp& earlier : table.entries_) {
      if (startsWithIgnoringCase(earlier.name, opAmp.name) &&
          earlier.name.size() == opAmp.name.size())
        throw OpAmpTableError{where + opAmp.name + " is listed twice"};
    }
    table.entries_.push_back(std::move(opAmp));
  }
  if (table.entries_.empty()) throw OpAmpTableError{file + ": no op-amps"};
  return table;
}

OpAmpTable OpAmpTable::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw OpAmpTableError{"cannot read the op-amp table " + visibleText(file.string())};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw OpAmpTableError{"cannot read the op-amp table " + visibleText(file.string())};
  return parse(text.str(), file.string());
}

const OpAmp* OpAmpTable::find(std::string_view name) const {
  const OpAmp* best = nullptr;
  for (const OpAmp& opAmp : entries_) {
    if (!startsWithIgnoringCase(name, opAmp.name)) continue;
    const std::string_view suffix = name.substr(opAmp.name.size());
    if (suffix.empty()) return &opAmp;
    const bool lettersOnly = std::all_of(suffix.begin(), suffix.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
    if (lettersOnly && (best == nullptr || opAmp.name.size() > best->name.size())) best = &opAmp;
  }
  return best;
}

std::string OpAmpTable::names() const {
  std::string text;
  for (const OpAmp& opAmp : entries_) {
    if (!text.empty()) text += ", ";
    text += opAmp.name;
  }
  return text;
}

OpAmp withOverrides(OpAmp opAmp, const OpAmpOverrides& overrides) {
  if (overrides.gbwHz) opAmp.gbwHz = *overrides.gbwHz;
  if (overrides.slewRateVoltsPerSecond)
    opAmp.slewRateVoltsPerSecond = *overrides.slewRateVoltsPerSecond;
  if (overrides.outputCurrentAmps) opAmp.outputCurrentAmps = *overrides.outputCurrentAmps;
  return opAmp;
}

InternalSwing internalSwing(const OpAmp& opAmp) {
  const auto inner = [&](double swing) {
    if (opAmp.swingLoadOhms <= 0) return swing;
    const double drop = (swingSupplyVolts - swing) * opAmp.outputOhms / opAmp.swingLoadOhms;
    return std::max(swing - drop, 0.0);
  };
  return {inner(opAmp.swingToPositiveRailVolts), inner(opAmp.swingToNegativeRailVolts)};
}

}  // namespace korvanis
