// Random table files through the check at open and both scans. The first
// byte chooses the record length, the next four are the target; the rest
// is the file. The check must refuse exactly the files that break the
// table rules (worked out here on the bytes, independently), and a table
// it lets through must give the scans only usable values.
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "design/standard_value_table.h"
#include "design/value_selection.h"
#include "shell/program_errors.h"
#include "support/temporary_directory.h"

namespace {

double valueAt(const std::uint8_t* bytes) {
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 8; ++byte) bits |= std::uint64_t{bytes[byte]} << (8 * byte);
  return std::bit_cast<double>(bits);
}

// Whether the file keeps the table rules: at least one whole record (the
// last may stop after its value), no more than the bound, every value
// finite, positive and normal in single precision too, none below the one
// before.
bool keepsTheRules(const std::uint8_t* file, std::size_t size, std::size_t recordLength) {
  if (size < 8 || size > static_cast<std::size_t>(korvanis::StandardValueTable::maximumFileBytes))
    return false;
  if (size % recordLength != 0 && size % recordLength != 8) return false;
  double previous = 0;
  for (std::size_t at = 0; at + 8 <= size; at += recordLength) {
    const double value = valueAt(file + at);
    const bool single = value >= static_cast<double>(std::numeric_limits<float>::min()) &&
                        value <= static_cast<double>(std::numeric_limits<float>::max());
    if (!std::isnormal(value) || !single || value < previous) return false;
    previous = value;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  if (size < 5) return 0;
  const int recordLength = (data[0] & 1) != 0 ? 12 : 8;
  float target = 0;
  std::memcpy(&target, data + 1, sizeof target);
  const std::uint8_t* file = data + 5;
  const std::size_t fileSize = size - 5;
  // A directory of its own for this input's table file, removed again as
  // soon as the table is open (it reads on from its open descriptor): no
  // input leaves anything behind, whatever happens after.
  std::optional<korvanis::testing::TemporaryDirectory> directory(std::in_place, "korvanis-fuzz");
  {
    std::ofstream out(directory->path() / "CAPTRARY.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(fileSize));
  }

  StandardValueTable table(directory->path());
  bool opened = true;
  try {
    table.openTable("C:\\KORVANIS\\CAPTRARY.DAT", recordLength);
    directory.reset();
  } catch (const RuntimeError& error) {
    opened = false;
    // A refused table is a device error that says which file.
    if (error.code != ErrorCode::deviceIoError ||
        error.detail.find("CAPTRARY.DAT: ") == std::string::npos)
      __builtin_trap();
  }
  if (opened != keepsTheRules(file, fileSize, static_cast<std::size_t>(recordLength)))
    __builtin_trap();
  if (!opened) return 0;

  try {
    const float nearest = nearestTableValue(table, target);
    // A value of the table, rounded to single: a positive normal number.
    if (!std::isnan(target) && (!std::isnormal(nearest) || !(nearest > 0))) __builtin_trap();
  } catch (const RuntimeError&) {
  }
  try {
    const float above = nextTableValueAbove(table, target);
    // The next value above is above the target, and a usable value. (No
    // target is NaN; the scans stop at once on one and keep nothing.)
    if (!std::isnan(target) && (!(above > target) || !std::isnormal(above))) __builtin_trap();
  } catch (const RuntimeError&) {
  }
  return 0;
}
