#include "analysis/jfet/jfet_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

constexpr std::size_t columnCount = 10;
constexpr std::array<std::string_view, columnCount> columnNames = {
    "name",       "Vp min V",   "Vp max V", "IDSS min mA", "IDSS max mA",
    "rds on ohm", "lambda 1/V", "Cgs pF",   "Cgd pF",      "datasheet"};
constexpr std::size_t longestName = 32;
constexpr std::size_t longestText = 1000;

struct Range {
  double lowest = 0;
  double highest = 0;
  bool zeroAllowed = false;
};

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
    throw JfetTableError{where_ + "column " + std::to_string(column + 1) + " (" +
                         std::string(columnNames[column]) + ") " + what};
  }

  // The column's number in the table's unit, within its range.
  double figure(std::size_t column, const Range& range) const {
    const std::string_view field = fields_[column];
    const std::string quoted = quotedField(field);
    double value = 0;
    const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error == std::errc::invalid_argument ||
        rest != field.data() + field.size() || std::isnan(value)) {
      fault(column, quoted + " is not a number");
    }
    const bool inRange = (range.zeroAllowed && value == 0) ||
                         (std::isnormal(value) && value >= range.lowest && value <= range.highest);
    if (error == std::errc::result_out_of_range || !inRange) {
      fault(column, quoted + " is out of range: it must be " +
                        std::string(range.zeroAllowed ? "0 or " : "") + "from " +
                        significant(range.lowest, 6) + " to " + significant(range.highest, 6));
    }
    return value;
  }

  std::string text(std::size_t column) const {
    const std::string_view field = fields_[column];
    if (field.empty()) fault(column, "is missing");
    if (field.size() > longestText)
      fault(column, "is longer than " + std::to_string(longestText) + " bytes");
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
    if (field.size() > longestName)
      fault(0, "is longer than " + std::to_string(longestName) + " characters");
    return std::string(field);
  }

 private:
  const std::vector<std::string_view>& fields_;
  std::string where_;
};

std::string modelNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string_view cornerName(PinchOffCorner corner) {
  switch (corner) {
    case PinchOffCorner::minimum:
      return "minimum";
    case PinchOffCorner::typical:
      return "typical";
    case PinchOffCorner::maximum:
      break;
  }
  return "maximum";
}

double JfetChannel::resistanceAt(double gateVolts) const {
  const double overdrive = gateVolts + pinchOffVolts;
  if (!(overdrive > 0)) return INFINITY;
  return 1 / (2 * beta * overdrive);
}

double JfetChannel::gateVoltsFor(double ohms) const {
  return 1 / (2 * beta * ohms) - pinchOffVolts;
}

JfetChannel channelAt(const Jfet& jfet, PinchOffCorner corner) {
  JfetChannel channel;
  switch (corner) {
    case PinchOffCorner::minimum:
      channel.pinchOffVolts = jfet.pinchOffMinVolts;
      channel.idssAmps = jfet.idssMinAmps;
      break;
    case PinchOffCorner::typical:
      channel.pinchOffVolts = std::sqrt(jfet.pinchOffMinVolts * jfet.pinchOffMaxVolts);
      channel.idssAmps = std::sqrt(jfet.idssMinAmps * jfet.idssMaxAmps);
      break;
    case PinchOffCorner::maximum:
      channel.pinchOffVolts = jfet.pinchOffMaxVolts;
      channel.idssAmps = jfet.idssMaxAmps;
      break;
  }
  channel.beta = channel.idssAmps / (channel.pinchOffVolts * channel.pinchOffVolts);
  return channel;
}

double worstOnResistanceOhms(const Jfet& jfet) {
  double worst = jfet.onResistanceMaxOhms;
  for (PinchOffCorner corner : pinchOffCorners)
    worst = std::max(worst, channelAt(jfet, corner).onResistanceOhms());
  return worst;
}

std::string jfetModelLine(const Jfet& jfet, PinchOffCorner corner, std::string_view modelName) {
  const JfetChannel channel = channelAt(jfet, corner);
  return ".model " + std::string(modelName) + " NJF(VTO=" + modelNumber(-channel.pinchOffVolts) +
         " BETA=" + modelNumber(channel.beta) + " LAMBDA=" + modelNumber(jfet.lambdaPerVolt) +
         " CGS=" + modelNumber(jfet.gateSourceFarads) +
         " CGD=" + modelNumber(jfet.gateDrainFarads) + " IS=1e-14)";
}

JfetTable JfetTable::parse(std::string_view text, std::string_view origin) {
  JfetTable table;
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
      throw JfetTableError{where + "expected " + std::to_string(columnCount) +
                           " columns separated by |, found " + std::to_string(fields.size())};
    }
    const RowReader row(fields, where);
    Jfet jfet;
    jfet.name = row.name();
    jfet.pinchOffMinVolts = row.figure(1, {0.05, 30});
    jfet.pinchOffMaxVolts = row.figure(2, {0.05, 30});
    if (jfet.pinchOffMaxVolts < jfet.pinchOffMinVolts)
      row.fault(2, "is below Vp min: the range runs backwards");
    jfet.idssMinAmps = row.figure(3, {0.01, 1000}) * 1e-3;
    jfet.idssMaxAmps = row.figure(4, {0.01, 1000}) * 1e-3;
    if (jfet.idssMaxAmps < jfet.idssMinAmps)
      row.fault(4, "is below IDSS min: the range runs backwards");
    jfet.onResistanceMaxOhms = row.figure(5, {1, 100000, true});
    jfet.lambdaPerVolt = row.figure(6, {0, 1, true});
    jfet.gateSourceFarads = row.figure(7, {0, 1000, true}) * 1e-12;
    jfet.gateDrainFarads = row.figure(8, {0, 1000, true}) * 1e-12;
    jfet.source = row.text(9);
    for (const Jfet& earlier : table.entries_) {
      if (startsWithIgnoringCase(earlier.name, jfet.name) &&
          earlier.name.size() == jfet.name.size())
        throw JfetTableError{where + jfet.name + " is listed twice"};
    }
    table.entries_.push_back(std::move(jfet));
  }
  if (table.entries_.empty()) throw JfetTableError{file + ": no JFETs"};
  return table;
}

JfetTable JfetTable::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw JfetTableError{"cannot read the JFET table " + visibleText(file.string())};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw JfetTableError{"cannot read the JFET table " + visibleText(file.string())};
  return parse(text.str(), file.string());
}

const Jfet* JfetTable::find(std::string_view name) const {
  const Jfet* best = nullptr;
  for (const Jfet& jfet : entries_) {
    if (!startsWithIgnoringCase(name, jfet.name)) continue;
    const std::string_view suffix = name.substr(jfet.name.size());
    if (suffix.empty()) return &jfet;
    const bool lettersOnly = std::all_of(suffix.begin(), suffix.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
    if (lettersOnly && (best == nullptr || jfet.name.size() > best->name.size())) best = &jfet;
  }
  return best;
}

std::string JfetTable::names() const {
  std::string text;
  for (const Jfet& jfet : entries_) {
    if (!text.empty()) text += ", ";
    text += jfet.name;
  }
  return text;
}

}  // namespace korvanis
