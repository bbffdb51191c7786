#include "analysis/opamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "analysis/number_text.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

constexpr std::size_t columnCount = 16;
// The supply the swing figures are given at, each rail.
constexpr double swingSupplyVolts = 15;

// The table's columns, as its header names them.
constexpr std::array<std::string_view, columnCount> columnNames = {
    "name",     "GBW MHz",  "slew V/us",    "Iout mA",  "Rout ohm", "swing+ V",
    "swing- V", "load ohm", "Vs min V",     "Vs max V", "Vs abs V", "Ibias nA",
    "feedback", "Cc pF",    "compensation", "datasheet"};

OpAmp opAmpOf(const TableRow& row) {
  namespace limits = opamp_limits;
  OpAmp opAmp;
  opAmp.name = row.name(limits::longestName);
  opAmp.gbwHz = row.figure(1, 1e6, limits::gbwHz);
  opAmp.slewRateVoltsPerSecond = row.figure(2, 1e6, limits::slewRateVoltsPerSecond);
  opAmp.outputCurrentAmps = row.figure(3, 1e-3, limits::outputCurrentAmps);
  opAmp.outputOhms = row.figure(4, 1, limits::outputOhms);
  opAmp.swingLoadOhms = row.figure(7, 1, limits::swingLoadOhms);
  opAmp.supplyMinVolts = row.figure(8, 1, limits::supplyVolts);
  opAmp.supplyMaxVolts = row.figure(9, 1, limits::supplyVolts);
  if (opAmp.supplyMaxVolts < opAmp.supplyMinVolts)
    row.fault(9, "is below Vs min: the supply range runs backwards");
  opAmp.supplyAbsoluteMaxVolts = row.figure(10, 1, limits::supplyVolts);
  if (opAmp.supplyAbsoluteMaxVolts < opAmp.supplyMaxVolts)
    row.fault(10, "is below Vs max: the absolute maximum is the highest supply of all");
  // The output must have room at the lowest rated supply.
  const OpAmpFigureRange swing{0, opAmp.supplyMinVolts, false};
  opAmp.swingToPositiveRailVolts = row.figure(5, 1, swing);
  opAmp.swingToNegativeRailVolts = row.figure(6, 1, swing);
  opAmp.inputBiasAmps = row.figure(11, 1e-9, limits::inputBiasAmps);
  const std::string feedback = row.text(12, limits::longestText);
  if (feedback != "VFB" && feedback != "CFB")
    row.fault(12,
              "'" + feedback + "' is neither VFB (voltage feedback) nor CFB (current feedback)");
  opAmp.currentFeedback = feedback == "CFB";
  opAmp.compensationFarads = row.figure(13, 1e-12, limits::compensationFarads);
  opAmp.compensation = row.text(14, limits::longestText);
  opAmp.source = row.text(15, limits::longestText);
  return opAmp;
}

}  // namespace

OpAmpTable OpAmpTable::parse(std::string_view text, std::string_view origin) {
  OpAmpTable table;
  try {
    readTableRows(text, origin, columnNames, [&table](const TableRow& row) {
      OpAmp opAmp = opAmpOf(row);
      if (isListed(table.entries_, opAmp.name)) row.fault(opAmp.name + " is listed twice");
      table.entries_.push_back(std::move(opAmp));
    });
  } catch (const TableFault& fault) {
    throw OpAmpTableError{fault.message};
  }
  if (table.entries_.empty()) throw OpAmpTableError{visibleText(origin) + ": no op-amps"};
  return table;
}

OpAmpTable OpAmpTable::load(const std::filesystem::path& file) {
  try {
    const std::string text = readTableFile(file, "op-amp table");
    return parse(text, file.string());
  } catch (const TableFault& fault) {
    throw OpAmpTableError{fault.message};
  }
}

const OpAmp* OpAmpTable::find(std::string_view name) const {
  return findByName(entries_, name);
}

std::string OpAmpTable::names() const {
  return namesOf(entries_);
}

OpAmp withOverrides(OpAmp opAmp, const OpAmpOverrides& overrides) {
  if (overrides.gbwHz) opAmp.gbwHz = *overrides.gbwHz;
  if (overrides.slewRateVoltsPerSecond)
    opAmp.slewRateVoltsPerSecond = *overrides.slewRateVoltsPerSecond;
  if (overrides.outputCurrentAmps) opAmp.outputCurrentAmps = *overrides.outputCurrentAmps;
  return opAmp;
}

InternalSwing internalSwing(const OpAmp& opAmp) {
  const auto inner = [&](double swing) {
    if (opAmp.swingLoadOhms <= 0) return swing;
    const double drop = (swingSupplyVolts - swing) * opAmp.outputOhms / opAmp.swingLoadOhms;
    return std::max(swing - drop, 0.0);
  };
  return {inner(opAmp.swingToPositiveRailVolts), inner(opAmp.swingToNegativeRailVolts)};
}

}  // namespace korvanis
