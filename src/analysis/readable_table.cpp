#include "analysis/readable_table.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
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

// A range in the table's unit, for messages: "from 0.0001 to below 10000",
// "0 or from 1 to 100000".
std::string rangeText(const TableFigure& range, double scale) {
  return std::string(range.zeroAllowed ? "0 or " : "") + "from " +
         significant(range.lowest / scale, 6) + (range.highestIncluded ? " to " : " to below ") +
         significant(range.highest / scale, 6);
}

}  // namespace

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetters);
}

void TableRow::fault(std::size_t column, const std::string& what) const {
  throw TableFault{where_ + "column " + std::to_string(column + 1) + " (" +
                   std::string(columnNames_[column]) + ") " + what};
}

void TableRow::fault(const std::string& what) const {
  throw TableFault{where_ + what};
}

double TableRow::figure(std::size_t column, double scale, const TableFigure& range) const {
  const std::string_view field = fields_[column];
  const std::string quoted = quotedField(field);
  double value = 0;
  const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error == std::errc::invalid_argument ||
      rest != field.data() + field.size() || std::isnan(value)) {
    fault(column, quoted + " is not a number");
  }
  const double si = value * scale;
  // Beyond a double, or so small that it would be stored as 0 or a
  // denormal, is out of range as well.
  const bool denormal = (value != 0 && !std::isnormal(value)) || (si != 0 && !std::isnormal(si));
  const bool held = range.holds(si) || (range.zeroAllowed && value == 0);
  if (error == std::errc::result_out_of_range || !std::isfinite(value) || denormal || !held)
    fault(column, quoted + " is out of range: it must be " + rangeText(range, scale));
  return si;
}

std::string TableRow::text(std::size_t column, std::size_t longest) const {
  const std::string_view field = fields_[column];
  if (field.empty()) fault(column, "is missing");
  if (field.size() > longest) fault(column, "is longer than " + std::to_string(longest) + " bytes");
  if (visibleText(field) != field)
    fault(column, quotedField(field) + " holds control characters or is not UTF-8");
  return std::string(field);
}

std::string TableRow::name(std::size_t longest) const {
  const std::string_view field = fields_[0];
  const bool printable =
      std::all_of(field.begin(), field.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (field.empty() || !printable)
    fault(0, quotedField(field) + " must be one word of printable ASCII");
  if (field.size() > longest) fault(0, "is longer than " + std::to_string(longest) + " characters");
  return std::string(field);
}

void readTableRows(std::string_view text, std::string_view origin,
                   std::span<const std::string_view> columnNames,
                   const std::function<void(const TableRow&)>& readRow) {
  int lineNumber = 0;
  const std::string file = visibleText(origin);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;

    std::string where = file + ":" + std::to_string(lineNumber) + ": ";
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() != columnNames.size()) {
      throw TableFault{where + "expected " + std::to_string(columnNames.size()) +
                       " columns separated by |, found " + std::to_string(fields.size())};
    }
    readRow(TableRow(columnNames, fields, std::move(where)));
  }
}

std::string readTableFile(const std::filesystem::path& file, std::string_view what) {
  std::ifstream in(file, std::ios::binary);
  const std::string fault =
      "cannot read the " + std::string(what) + " " + visibleText(file.string());
  if (!in) throw TableFault{fault};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw TableFault{fault};
  return text.str();
}

}  // namespace korvanis
