// The values of a standard-value table as one list, for the searches of
// the improved design (the interactive pass scans its tables record by
// record instead).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace korvanis {

class StandardValueTable;

// Every value of the table at `path` (the program's fixed path, mapped to
// the data directory by its file name), in the table's ascending order,
// opened through `tables` (from memory where it holds its tables), which
// is left with no table open. Failures are the table service's
// (RuntimeError).
std::vector<double> seriesValues(StandardValueTable& tables, std::string_view path,
                                 int recordLength);
// The same from a table service of its own on `dataDirectory`.
std::vector<double> seriesValues(const std::filesystem::path& dataDirectory, std::string_view path,
                                 int recordLength);

// The capacitor tables by series name: "E6", "E12" and "E24" (the
// interactive pass's capacitor table is the E12 one).
struct CapacitorSeries {
  std::string_view name;
  std::string_view tablePath;
};
inline constexpr CapacitorSeries capacitorSeries[] = {
    {"E6", "C:\\KORVANIS\\CAP6ARY.DAT"},
    {"E12", "C:\\KORVANIS\\CAPTRARY.DAT"},
    {"E24", "C:\\KORVANIS\\CAP24ARY.DAT"},
};
inline constexpr int capacitorRecordLength = 12;
inline constexpr std::string_view trimmerTablePath = "C:\\KORVANIS\\POTARRAY.DAT";

}  // namespace korvanis
