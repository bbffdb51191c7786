#include "output/results_panel.h"

#include <string>
#include <string_view>

#include "output/format_number.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

constexpr std::string_view heading =
    "                           ZUVO - KORVANIS OSCILLATOR                           ";
static_assert(heading.size() == 80);

constexpr int labelColumn = 62;
constexpr int numberColumn = 69;
constexpr int textColumn = 70;
constexpr int panelColour = 14;  // yellow
constexpr int ohmSignCode = 234;

constexpr float milli = 0.001F;      // the single nearest 0.001, a little above it
constexpr float micro = 0.000001F;   // the single nearest 0.000001
constexpr double pico = 1e12;        // exact, as is the product with a single
constexpr double microFarads = 1e6;  // exact

float scaled(float value, double factor) {
  return static_cast<float>(static_cast<double>(value) * factor);
}

void printLabel(TextScreen& screen, int row, std::string_view label) {
  screen.moveCursor(row, labelColumn);
  screen.printLine(label);
}

void printValueLine(TextScreen& screen, int row, std::string_view label, const ScaledValue& value) {
  printLabel(screen, row, label);
  screen.moveCursor(row, numberColumn);
  screen.printText(formatNumber(value.number));
  screen.printLine(value.unit);
}

void printTextLine(TextScreen& screen, int row, std::string_view label, std::string_view text) {
  printLabel(screen, row, label);
  screen.moveCursor(row, textColumn);
  screen.printLine(text);
}

void printPartsList(TextScreen& screen, const Circuit& circuit) {
  printValueLine(screen, 13, "R1", resistorValue(single(circuit.r1)));
  printValueLine(screen, 14, "R2", resistorValue(single(circuit.r2)));
  // R4 goes out before R3 but on the row below it.
  printValueLine(screen, 16, "R4", resistorValue(single(circuit.r4)));
  printValueLine(screen, 15, "R3", resistorValue(single(circuit.r3)));
  printValueLine(screen, 17, "R5", resistorValue(single(circuit.r5)));
  printValueLine(screen, 18, "R6", resistorValue(single(circuit.r6)));
  printValueLine(screen, 19, "C1", capacitorValue(single(circuit.c1)));
  printValueLine(screen, 20, "C2", capacitorValue(single(circuit.c2)));
  printTextLine(screen, 21, "D1", circuit.diodePart);
  printTextLine(screen, 22, "D2", circuit.diodePart);
  printTextLine(screen, 23, "IC1", circuit.opAmpPart);
  printValueLine(screen, 24, "Freq", frequencyValue(single(circuit.frequencyHz)));

  printLabel(screen, 25, "Vcc/ee");
  screen.moveCursor(25, textColumn);
  screen.printText("+-");
  screen.printText(formatNumber(single(circuit.supplyVolts)));
  screen.printLine("Vdc");

  printValueLine(screen, 26, "Vout", {single(circuit.outputPeakVolts), "Vpk"});
}

char upperCase(std::uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - 'a' + 'A');
  return static_cast<char>(code);
}

// Reads keys until Y or N (either case) and returns it. Between polls of an
// empty keyboard it blocks on the console until a key comes, instead of
// spinning or waking on a tick; every other key, extended keys included, is
// thrown away.
char waitForAnswer(Console& console) {
  for (;;) {
    const auto key = console.pollKey();
    if (!key) {
      console.waitForKey();
      continue;
    }
    if (key->isExtended()) continue;
    const char answer = upperCase(key->character);
    if (answer == 'Y' || answer == 'N') return answer;
  }
}

}  // namespace

ScaledValue resistorValue(float ohms) {
  const std::string ohm = TextScreen::repeatChar(1, ohmSignCode);
  if (ohms < 999.0F) return {ohms, ohm};
  if (ohms <= 999'999.0F) return {scaled(ohms, milli), "K" + ohm};
  if (ohms < 22'100'000.0F) return {scaled(ohms, micro), "M" + ohm};
  return {ohms, ohm};
}

ScaledValue capacitorValue(float farads) {
  if (farads <= 9E-09F) return {scaled(farads, pico), "pf"};
  if (farads <= 0.01F) return {scaled(farads, microFarads), "uf"};
  return {farads, "farads"};
}

ScaledValue frequencyValue(float hertz) {
  if (hertz < 1'000.0F) return {hertz, "Hz"};
  if (hertz < 1'000'000.0F) return {scaled(hertz, milli), "KHz"};
  return {scaled(hertz, micro), "MHz"};
}

void showResults(Session& session) {
  showResults(session, circuitOf(session.state));
}

void showResults(Session& session, const Circuit& circuit) {
  if (session.state.startingOver()) return;
  TextScreen& screen = session.screen;

  session.graphics.setForeground(panelColour);
  screen.moveCursor(1, 1);
  screen.printLine(heading);
  printPartsList(screen, circuit);
  screen.moveCursor(28, 60);
  screen.printLine("Do another <Y> / <N>");

  if (waitForAnswer(session.console) == 'N') {
    screen.clearScreen();
    screen.endProgram();
  }
}

}  // namespace korvanis
