#include "design/value_selection.h"

#include <cstdint>

#include "shell/program_errors.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

constexpr std::string_view potTablePath = "C:\\KORVANIS\\POTARRAY.DAT";
constexpr int resistorRecordLength = 8;
constexpr int potRecordLength = 8;

// Reads record `record` of a scan. A scan that has read the last present
// record without passing its target stops there: there is no preferred
// value above the target in this table.
double scanRecord(StandardValueTable& table, std::int32_t record) {
  if (!table.recordPresent(record)) raiseError(ErrorCode::inputPastEndOfFile);
  return table.readTableValue(record);
}

// Keeps the table open for one selection and closes it on the way out when
// a failure unwinds through the selection; a normal end closes it itself,
// so that a failing close is reported.
class OpenTable {
 public:
  OpenTable(StandardValueTable& table, std::string_view path, int recordLength) : table_(table) {
    table_.openTable(path, recordLength);
  }
  ~OpenTable() {
    if (!table_.isOpen()) return;
    try {
      table_.closeTable();
    } catch (const RuntimeError&) {
      // Already failing; the first error is the one reported.
    }
  }
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  StandardValueTable& table() { return table_; }
  void close() { table_.closeTable(); }

 private:
  StandardValueTable& table_;
};

}  // namespace

float nearestTableValue(StandardValueTable& table, float target) {
  // The first value above the target: each record's full value is compared
  // with the target, the value kept is rounded to single precision. The
  // records before the scan's start are not above the target: reading them
  // would change nothing.
  float upper = 0;
  std::int32_t record = table.scanStart(static_cast<double>(target));
  std::int32_t upperRecord = record - 1;
  do {
    const double value = scanRecord(table, record);
    if (value > static_cast<double>(target)) upper = toSingle(value);
    upperRecord = record;
    ++record;
  } while (upper <= target);

  const float upperDistance = toSingle(static_cast<double>(upper) - static_cast<double>(target));
  // The value before it; record 0 when the first value is already above.
  const float lower = toSingle(table.readTableValue(upperRecord - 1));
  const float lowerDistance = toSingle(static_cast<double>(target) - static_cast<double>(lower));
  // Half-way goes to the lower value.
  return upperDistance < lowerDistance ? upper : lower;
}

float nextTableValueAbove(StandardValueTable& table, float target) {
  float upper = 0;
  std::int32_t record = table.scanStart(static_cast<double>(target));
  do {
    const double value = scanRecord(table, record);
    if (value > static_cast<double>(target)) upper = toSingle(value);
    ++record;
  } while (upper <= target);
  return upper;
}

void selectResistorValues(DesignState& state, StandardValueTable& tables,
                          std::string_view tablePath) {
  OpenTable open(tables, tablePath, resistorRecordLength);
  state.r3 = nearestTableValue(open.table(), state.r3Target);
  state.bridgeResistor = nearestTableValue(open.table(), state.bridgeResistorTarget);
  state.r6 = nearestTableValue(open.table(), state.r6Target);
  open.close();
}

void selectCapacitorValue(DesignState& state, StandardValueTable& tables) {
  OpenTable open(tables, capacitorTablePath, capacitorRecordLength);
  state.capacitor = nearestTableValue(open.table(), state.capacitorTarget);
  open.close();
}

void selectPotValue(DesignState& state, StandardValueTable& tables) {
  OpenTable open(tables, potTablePath, potRecordLength);
  state.pot = nextTableValueAbove(open.table(), state.potTarget);
  open.close();
}

}  // namespace korvanis
