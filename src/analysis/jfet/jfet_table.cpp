#include "analysis/jfet/jfet_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "analysis/readable_table.h"
#include "analysis/visible_text.h"

namespace korvanis {

namespace {

constexpr std::size_t columnCount = 10;
constexpr std::array<std::string_view, columnCount> columnNames = {
    "name",       "Vp min V",   "Vp max V", "IDSS min mA", "IDSS max mA",
    "rds on ohm", "lambda 1/V", "Cgs pF",   "Cgd pF",      "datasheet"};
constexpr std::size_t longestName = 32;
constexpr std::size_t longestText = 1000;

constexpr TableFigure pinchOffVolts{0.05, 30};
constexpr TableFigure idssAmps{0.01e-3, 1000e-3};
constexpr TableFigure onResistanceOhms{1, 100000, true, true};
constexpr TableFigure lambdaPerVolt{0, 1, true, true};
constexpr TableFigure capacitanceFarads{0, 1000e-12, true, true};

Jfet jfetOf(const TableRow& row) {
  Jfet jfet;
  jfet.name = row.name(longestName);
  jfet.pinchOffMinVolts = row.figure(1, 1, pinchOffVolts);
  jfet.pinchOffMaxVolts = row.figure(2, 1, pinchOffVolts);
  if (jfet.pinchOffMaxVolts < jfet.pinchOffMinVolts)
    row.fault(2, "is below Vp min: the range runs backwards");
  jfet.idssMinAmps = row.figure(3, 1e-3, idssAmps);
  jfet.idssMaxAmps = row.figure(4, 1e-3, idssAmps);
  if (jfet.idssMaxAmps < jfet.idssMinAmps)
    row.fault(4, "is below IDSS min: the range runs backwards");
  jfet.onResistanceMaxOhms = row.figure(5, 1, onResistanceOhms);
  jfet.lambdaPerVolt = row.figure(6, 1, lambdaPerVolt);
  jfet.gateSourceFarads = row.figure(7, 1e-12, capacitanceFarads);
  jfet.gateDrainFarads = row.figure(8, 1e-12, capacitanceFarads);
  jfet.source = row.text(9, longestText);
  return jfet;
}

std::string modelNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string_view cornerName(PinchOffCorner corner) {
  switch (corner) {
    case PinchOffCorner::minimum:
      return "minimum";
    case PinchOffCorner::typical:
      return "typical";
    case PinchOffCorner::maximum:
      break;
  }
  return "maximum";
}

double JfetChannel::resistanceAt(double gateVolts) const {
  const double overdrive = gateVolts + pinchOffVolts;
  if (!(overdrive > 0)) return INFINITY;
  return 1 / (2 * beta * overdrive);
}

double JfetChannel::gateVoltsFor(double ohms) const {
  return 1 / (2 * beta * ohms) - pinchOffVolts;
}

JfetChannel channelAt(const Jfet& jfet, PinchOffCorner corner) {
  JfetChannel channel;
  switch (corner) {
    case PinchOffCorner::minimum:
      channel.pinchOffVolts = jfet.pinchOffMinVolts;
      channel.idssAmps = jfet.idssMinAmps;
      break;
    case PinchOffCorner::typical:
      channel.pinchOffVolts = std::sqrt(jfet.pinchOffMinVolts * jfet.pinchOffMaxVolts);
      channel.idssAmps = std::sqrt(jfet.idssMinAmps * jfet.idssMaxAmps);
      break;
    case PinchOffCorner::maximum:
      channel.pinchOffVolts = jfet.pinchOffMaxVolts;
      channel.idssAmps = jfet.idssMaxAmps;
      break;
  }
  channel.beta = channel.idssAmps / (channel.pinchOffVolts * channel.pinchOffVolts);
  return channel;
}

double worstOnResistanceOhms(const Jfet& jfet) {
  double worst = jfet.onResistanceMaxOhms;
  for (PinchOffCorner corner : pinchOffCorners)
    worst = std::max(worst, channelAt(jfet, corner).onResistanceOhms());
  return worst;
}

std::string jfetModelLine(const Jfet& jfet, PinchOffCorner corner, std::string_view modelName) {
  const JfetChannel channel = channelAt(jfet, corner);
  return ".model " + std::string(modelName) + " NJF(VTO=" + modelNumber(-channel.pinchOffVolts) +
         " BETA=" + modelNumber(channel.beta) + " LAMBDA=" + modelNumber(jfet.lambdaPerVolt) +
         " CGS=" + modelNumber(jfet.gateSourceFarads) +
         " CGD=" + modelNumber(jfet.gateDrainFarads) + " IS=1e-14)";
}

JfetTable JfetTable::parse(std::string_view text, std::string_view origin) {
  JfetTable table;
  try {
    readTableRows(text, origin, columnNames, [&table](const TableRow& row) {
      Jfet jfet = jfetOf(row);
      if (isListed(table.entries_, jfet.name)) row.fault(jfet.name + " is listed twice");
      table.entries_.push_back(std::move(jfet));
    });
  } catch (const TableFault& fault) {
    throw JfetTableError{fault.message};
  }
  if (table.entries_.empty()) throw JfetTableError{visibleText(origin) + ": no JFETs"};
  return table;
}

JfetTable JfetTable::load(const std::filesystem::path& file) {
  try {
    const std::string text = readTableFile(file, "JFET table");
    return parse(text, file.string());
  } catch (const TableFault& fault) {
    throw JfetTableError{fault.message};
  }
}

const Jfet* JfetTable::find(std::string_view name) const {
  return findByName(entries_, name);
}

std::string JfetTable::names() const {
  return namesOf(entries_);
}

}  // namespace korvanis
