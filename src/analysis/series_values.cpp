#include "analysis/series_values.h"

#include "design/standard_value_table.h"

namespace korvanis {

std::vector<double> seriesValues(StandardValueTable& tables, std::string_view path,
                                 int recordLength) {
  tables.openTable(path, recordLength);
  std::vector<double> values = tables.allValues();
  tables.closeTable();
  return values;
}

std::vector<double> seriesValues(const std::filesystem::path& dataDirectory, std::string_view path,
                                 int recordLength) {
  StandardValueTable tables(dataDirectory);
  // Read whole at its open rather than a record at a time: the values are
  // the same.
  tables.holdTablesInMemory();
  return seriesValues(tables, path, recordLength);
}

}  // namespace korvanis
