// The table-file service: the five standard-value tables, flat files of
// fixed-length records whose first 8 bytes hold a little-endian binary64
// value. One table is open at a time and records are read one at a time;
// a table is never held in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korvanis {

class StandardValueTable {
 public:
  // `dataDirectory` stands for C:\KORVANIS\.
  explicit StandardValueTable(std::filesystem::path dataDirectory);
  ~StandardValueTable();
  StandardValueTable(const StandardValueTable&) = delete;
  StandardValueTable& operator=(const StandardValueTable&) = delete;

  // `path` is the program's fixed path, e.g. "C:\KORVANIS\5RESARY.DAT";
  // it is mapped to the data directory by its file name.
  void openTable(std::string_view path, int recordLength);
  // The value of record `record` (1-based).
  double readTableValue(std::int32_t record);
  // Whether record `record` lies wholly inside the open file.
  [[nodiscard]] bool recordPresent(std::int32_t record) const;
  void closeTable();
  [[nodiscard]] bool isOpen() const { return descriptor_ >= 0; }

  [[nodiscard]] const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

 private:
  std::filesystem::path dataDirectory_;
  int descriptor_ = -1;
  int recordLength_ = 8;
  std::int64_t fileSize_ = 0;
};

}  // namespace korvanis
