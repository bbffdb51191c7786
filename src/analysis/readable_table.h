// The readable tables of the data directory (opamps.txt, jfets.txt): a
// row a line, its fields separated by '|' with the blanks around them
// left out; blank lines and lines that start with '#' are comments. What a
// row holds is each table's own; this reads the lines, checks each row's
// count of fields and the forms of its names, figures and texts, and finds
// rows by name.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

// A fault of a table, with the message the table's own error carries.
struct TableFault {
  std::string message;
};

// The range of a figure, in SI units.
struct TableFigure {
  double lowest = 0;
  double highest = 0;
  bool highestIncluded = true;
  bool zeroAllowed = false;  // 0 as well, below the range ("none given")
  [[nodiscard]] bool holds(double value) const {
    return value >= lowest && (highestIncluded ? value <= highest : value < highest);
  }
};

class TableRow {
 public:
  // Line `line` of the table `file` names.
  TableRow(std::span<const std::string_view> columnNames, std::span<const std::string_view> fields,
           std::string_view file, int line)
      : columnNames_(columnNames), fields_(fields), file_(file), line_(line) {}

  // "FILE:LINE: column N (NAME) WHAT".
  [[noreturn]] void fault(std::size_t column, const std::string& what) const;
  // "FILE:LINE: WHAT".
  [[noreturn]] void fault(const std::string& what) const;

  // The column's number times `scale` (the table's unit in SI units),
  // finite, neither a denormal nor so small that it would be, within
  // `range`.
  [[nodiscard]] double figure(std::size_t column, double scale, const TableFigure& range) const;
  // The column's text: present, at most `longest` bytes of well-formed
  // UTF-8 without control characters.
  [[nodiscard]] std::string text(std::size_t column, std::size_t longest) const;
  // The first column: one word of printable ASCII, at most `longest`
  // characters.
  [[nodiscard]] std::string name(std::size_t longest) const;

 private:
  // "FILE:LINE: ".
  [[nodiscard]] std::string where() const;

  std::span<const std::string_view> columnNames_;
  std::span<const std::string_view> fields_;
  std::string_view file_;
  int line_ = 0;
};

// Calls `readRow` with each row of `text` (`origin` names it in messages),
// after checking that it has a field for each of `columnNames`. Throws
// TableFault, and lets what `readRow` throws through.
void readTableRows(std::string_view text, std::string_view origin,
                   std::span<const std::string_view> columnNames,
                   const std::function<void(const TableRow&)>& readRow);

// The whole file. Throws TableFault "cannot read the WHAT FILE".
std::string readTableFile(const std::filesystem::path& file, std::string_view what);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// Whether `name` is a row's name already, ignoring case.
template <class Entry>
bool isListed(const std::vector<Entry>& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(), [name](const Entry& entry) {
    return entry.name.size() == name.size() && startsWithIgnoringCase(entry.name, name);
  });
}

// The row of that name, ignoring case; a name that is a row's followed by
// letters only (a grade or package suffix) finds that row, the longest
// such. Null when none matches.
template <class Entry>
const Entry* findByName(const std::vector<Entry>& entries, std::string_view name) {
  const Entry* best = nullptr;
  for (const Entry& entry : entries) {
    if (!startsWithIgnoringCase(name, entry.name)) continue;
    const std::string_view suffix = name.substr(entry.name.size());
    if (suffix.empty()) return &entry;
    const bool lettersOnly = std::all_of(suffix.begin(), suffix.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
    if (lettersOnly && (best == nullptr || entry.name.size() > best->name.size())) best = &entry;
  }
  return best;
}

// The rows' names, comma separated, in table order.
template <class Entry>
std::string namesOf(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    if (!text.empty()) text += ", ";
    text += entry.name;
  }
  return text;
}

}  // namespace korvanis
