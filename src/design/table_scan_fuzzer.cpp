// Random table files through both scans. The first byte chooses the record
// length, the next four are the target; the rest is the file.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "design/standard_value_table.h"
#include "design/value_selection.h"
#include "shell/program_errors.h"

namespace {

const std::filesystem::path& fuzzDirectory() {
  static const std::filesystem::path directory = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvanis-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  if (size < 5) return 0;
  const int recordLength = (data[0] & 1) != 0 ? 12 : 8;
  float target = 0;
  std::memcpy(&target, data + 1, sizeof target);
  {
    std::ofstream out(fuzzDirectory() / "CAPTRARY.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 5), static_cast<std::streamsize>(size - 5));
  }

  StandardValueTable table(fuzzDirectory());
  table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", recordLength);
  try {
    (void)nearestTableValue(table, target);
  } catch (const RuntimeError&) {
  }
  try {
    const float above = nextTableValueAbove(table, target);
    // The next value above is above the target.
    if (!std::isnan(target) && !(above > target)) __builtin_trap();
  } catch (const RuntimeError&) {
  }
  return 0;
}
