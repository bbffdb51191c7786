#include "analysis/series_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "design/standard_value_table.h"
#include "shell/program_errors.h"
#include "support/test_tables.h"

namespace korvanis {
namespace {

using testing::errorOf;
using testing::tableBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::string_view e24Capacitors = "C:\\KORVANIS\\CAP24ARY.DAT";

// Through the run's own table service the series comes from the table it
// holds: once read, the file is not read again, and the service is left
// with no table open for the scans that follow. A service of its own reads
// the directory.
TEST(SeriesValues, ReadThroughTheRunsTablesComeFromWhatTheyHold) {
  TempDir dir;
  const std::vector<double> values{1e-12, 1.1e-12, 1.2e-12, 1.3e-12};
  writeBytes(dir.path() / "CAP24ARY.DAT", tableBytes(values, capacitorRecordLength, 'x', true));
  StandardValueTable tables(dir.path());
  tables.holdTablesInMemory();
  EXPECT_EQ(seriesValues(tables, e24Capacitors, capacitorRecordLength), values);
  EXPECT_FALSE(tables.isOpen());
  EXPECT_EQ(seriesValues(dir.path(), e24Capacitors, capacitorRecordLength), values);

  std::filesystem::remove(dir.path() / "CAP24ARY.DAT");
  EXPECT_EQ(seriesValues(tables, e24Capacitors, capacitorRecordLength), values);
  EXPECT_EQ(errorOf([&] { seriesValues(dir.path(), e24Capacitors, capacitorRecordLength); }),
            ErrorCode::fileNotFound);
}

// A table that fails its check gives no values either way, and a failure
// is not held: the table is read again at the next open.
TEST(SeriesValues, ABadTableIsTheTableServicesError) {
  TempDir dir;
  writeBytes(dir.path() / "CAP24ARY.DAT", tableBytes({2e-12, 1e-12}, capacitorRecordLength));
  StandardValueTable tables(dir.path());
  tables.holdTablesInMemory();
  EXPECT_EQ(errorOf([&] { seriesValues(tables, e24Capacitors, capacitorRecordLength); }),
            ErrorCode::deviceIoError);
  EXPECT_EQ(errorOf([&] { seriesValues(dir.path(), e24Capacitors, capacitorRecordLength); }),
            ErrorCode::deviceIoError);
  writeBytes(dir.path() / "CAP24ARY.DAT", tableBytes({1e-12, 2e-12}, capacitorRecordLength));
  EXPECT_EQ(seriesValues(tables, e24Capacitors, capacitorRecordLength),
            (std::vector<double>{1e-12, 2e-12}));
}

}  // namespace
}  // namespace korvanis
