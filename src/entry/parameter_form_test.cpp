/*
 * Drives the parameter form with scripted keys and checks what it leaves behind. One group of
 * tests runs the whole program and compares the console with an ExpectedScreen, which is built by
 * painting the same blocks in the same order as the form prints them. The other group calls
 * enterParameters directly and reads the design record, the colours and the keys left over.
 * Scripts for whole runs begin with an extra {ENTER}, which is used up before the form opens;
 * scripts for direct calls must leave it out.
 */
#include "entry/parameter_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless/key_script.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

using testing::runHeadless;

// An attribute holds the background in its high hex digit and the foreground in its low one, so 15
// on 1 is 0x1F.
constexpr std::uint8_t cyanCell = 0x30;     // 0 on 3
constexpr std::uint8_t whiteOnBlue = 0x1F;  // 15 on 1
constexpr std::uint8_t blackOnGrey = 0x70;  // 0 on 7

const std::string blank54(54, ' ');
constexpr std::string_view acknowledgement = " Press <ENTER> to try again.";

// The screen a test expects, painted the way the form paints it: rows of
// characters and rows of attributes in the form that the headless result
// reads back.
class ExpectedScreen {
 public:
  ExpectedScreen() { fill(cyanCell); }

  ExpectedScreen& fill(std::uint8_t attribute) {
    for (int row = 1; row <= 25; ++row) paint(row, 1, std::string(80, ' '), attribute);
    return *this;
  }

  // Rows and columns count from 1, and the text must end by column 80, as nothing here clips it.
  // Each cell takes one character and two hex digits: column 14 is character 13 and digits 26 and
  // 27. A later paint covers an earlier one, so calls must follow the order in which the program
  // prints.
  ExpectedScreen& paint(int row, int column, std::string_view text, std::uint8_t attribute) {
    auto& chars = chars_[static_cast<std::size_t>(row - 1)];
    auto& attrs = attrs_[static_cast<std::size_t>(row - 1)];
    chars.resize(80, ' ');
    attrs.resize(160, '0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto cell = static_cast<std::size_t>(column - 1) + i;
      chars[cell] = text[i];
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", attribute);
      attrs[cell * 2] = hex[0];
      attrs[cell * 2 + 1] = hex[1];
    }
    return *this;
  }

  // What the user typed, echoed in white on blue.
  ExpectedScreen& typed(int row, int column, std::string_view text) {
    return paint(row, column, text, whiteOnBlue);
  }

  // The frame as it stands after the scroll: the heading is printed on row 2 and ends on row 1,
  // row 24 comes up blank in white on blue, and the bottom line keeps row 25.
  ExpectedScreen& frame() {
    fill(cyanCell);
    paint(1, 1, "                           ZUVO - KORVANIS OSCILLATOR                           ",
          whiteOnBlue);
    paint(24, 1, std::string(80, ' '), whiteOnBlue);
    return paint(25, 1,
                 "   Provide the required parameters then <ENTER>; <Q> to QUIT;  <S> START OVER   ",
                 whiteOnBlue);
  }

  // The input field goes on last because its blanks lie over the prompt line. It starts at column
  // 50, while typing starts one column further in, at 51.
  ExpectedScreen& frequencyBlock() {
    paint(7, 14, blank54, blackOnGrey);
    paint(8, 14, " Frequency of operation (in Hertz)=                   ", blackOnGrey);
    paint(9, 14, blank54, blackOnGrey);
    return typed(8, 50, std::string(11, ' '));
  }

  ExpectedScreen& voltageBlock() {
    paint(10, 14, " Vcc (positive rail in volts)=                        ", blackOnGrey);
    paint(11, 14, " Select from 5 to 22 volts.                           ", blackOnGrey);
    paint(12, 14, " -Vee is assumed to be the same magnitude as Vcc.     ", blackOnGrey);
    paint(13, 14, blank54, blackOnGrey);
    return typed(10, 45, std::string(5, ' '));
  }

  ExpectedScreen& toleranceBlock() {
    paint(14, 14, " Resistor tolerance (1, 5, or 10)=                    ", blackOnGrey);
    paint(15, 14, " On <ENTER> computer defualts to 1%.                  ", blackOnGrey);
    paint(16, 14, blank54, blackOnGrey);
    return typed(14, 51, std::string(4, ' '));
  }

  // A message over the prompt line of `row` and the acknowledgement below.
  ExpectedScreen& rejected(int row, std::string_view message) {
    paint(row, 14, message, blackOnGrey);
    return paint(row + 1, 14, acknowledgement, blackOnGrey);
  }

  [[nodiscard]] const std::string& chars(int row) const {
    return chars_[static_cast<std::size_t>(row - 1)];
  }
  [[nodiscard]] const std::string& attrs(int row) const {
    return attrs_[static_cast<std::size_t>(row - 1)];
  }

 private:
  std::array<std::string, 25> chars_;
  std::array<std::string, 25> attrs_;
};

ExpectedScreen freshForm() {
  ExpectedScreen screen;
  screen.frame().frequencyBlock();
  return screen;
}

ExpectedScreen afterFrequency(std::string_view frequency) {
  ExpectedScreen screen = freshForm();
  screen.typed(8, 51, frequency).voltageBlock();
  return screen;
}

// How a session through the form must leave the console.
struct FormCase {
  // The numbers after the screen in each entry are cursor row, cursor column, foreground,
  // background, bells and exit status, in that order.
  std::string name;
  std::string keys;
  ExpectedScreen screen;
  int cursorRow;
  int cursorColumn;
  int foreground;
  int background;
  int bells = 0;
  std::optional<int> exitStatus = std::nullopt;  // none: waiting for a key
};

// The form keeps its texts to itself, so these are copies and must change together with them.
// Trailing blanks count too, since they wipe out part of what was typed.
constexpr std::string_view negativeFrequency = " Frequency must be positive.                     ";
constexpr std::string_view zeroFrequency = " Frequeny must be greater then zero.              ";
constexpr std::string_view outOfRange = " Frequency is out of design range.                ";
constexpr std::string_view negativeVoltage = " You must enter a positive value.                  ";
constexpr std::string_view lowVoltage = " Supply voltage can not be less then 5 Vdc.  ";
constexpr std::string_view highVoltage = " Supply voltage can not be more then 22 Vdc.  ";

std::vector<FormCase> formCases() {
  std::vector<FormCase> cases;
  // The cursor waits at column 51, one inside the field, in the white on blue that readField sets.
  cases.push_back({"fresh form", "{ENTER}", freshForm(), 8, 51, 15, 1});

  // Each frequency message over the prompt line, with the acknowledgement
  // waiting below it. Typed text beyond the message stays.
  const std::pair<std::string_view, std::string_view> frequencyRejections[] = {
      {"-5", negativeFrequency},
      {"&HFFFF", negativeFrequency},
      {"", zeroFrequency},
      {"abc", zeroFrequency},
      {"-0", zeroFrequency},
      {"1E-50", zeroFrequency},
      {"31000002", outOfRange},
      {"1E8", outOfRange},
      {"-1 and some more text", negativeFrequency},
  };
  // The limits apply to the value after rounding to single: 1E-50 becomes 0, and 31000002 is the
  // first single above the highest frequency.
  for (const auto& [typed, message] : frequencyRejections) {
    ExpectedScreen screen = freshForm();
    // The message goes over the typed text. For the longest entry it covers columns 14 to 62, so
    // "more text" stays in columns 63 to 71. The 28 characters of the acknowledgement start at
    // column 14, which puts the cursor at 42.
    screen.typed(8, 51, typed).rejected(8, message);
    cases.push_back({"frequency " + std::string(typed), "{ENTER}" + std::string(typed) + "{ENTER}",
                     screen, 9, 42, 0, 7, 1});
  }

  // Each voltage message; the accepted frequency and its line stay.
  const std::pair<std::string_view, std::string_view> voltageRejections[] = {
      {"-1", negativeVoltage}, {"0", lowVoltage},          {"", lowVoltage},
      {"4.99", lowVoltage},    {"22.000001", highVoltage}, {"23", highVoltage},
  };
  // 22.000001 lies nearer to the single just above 22 than to 22 itself, so it is still too high
  // after rounding.
  for (const auto& [typed, message] : voltageRejections) {
    ExpectedScreen screen = afterFrequency("1000");
    screen.typed(10, 46, typed).rejected(10, message);
    cases.push_back({"voltage " + std::string(typed),
                     "{ENTER}1000{ENTER}" + std::string(typed) + "{ENTER}", screen, 11, 42, 0, 7,
                     1});
  }

  // After the acknowledgement only the rejected field is asked again; Q and
  // S typed there are thrown away.
  cases.push_back(
      {"frequency asked again", "{ENTER}-5{ENTER}Q{ENTER}", freshForm(), 8, 51, 15, 1, 1});
  // The s answers the acknowledgement, where readLine's result is dropped without the command
  // check; the accepted 1000 stays on the screen.
  cases.push_back({"voltage asked again", "{ENTER}1000{ENTER}3{ENTER}s{ENTER}",
                   afterFrequency("1000"), 10, 46, 15, 1, 1});
  {
    // A long rejected line leaves what the form lines do not cover.
    const std::string longLine = "1234567890123456789012345";
    ExpectedScreen screen = afterFrequency("1000");
    // The line fills columns 46 to 70 and the prompt is reprinted only up to column 67, so the
    // last three characters, 345, remain. The message and acknowledgement need no painting, as the
    // reprinted lines cover them.
    screen.typed(10, 46, longLine).voltageBlock();
    cases.push_back({"voltage asked again after a long line",
                     "{ENTER}1000{ENTER}" + longLine + "{ENTER}x{ENTER}", screen, 10, 46, 15, 1,
                     1});
  }
  {
    // Both entries are accepted only through rounding: 31000001 is halfway between two singles and
    // goes to 31,000,000, and 4.9999999 becomes 5. The screen still shows them as typed.
    ExpectedScreen screen = afterFrequency("31000001");
    screen.typed(10, 46, "4.9999999").toleranceBlock();
    cases.push_back(
        {"tolerance asked", "{ENTER}31000001{ENTER}4.9999999{ENTER}", screen, 14, 52, 15, 1});
  }

  // Q clears the screen in the colours in force and ends the program.
  const ExpectedScreen greyScreen = ExpectedScreen().fill(blackOnGrey);
  // fill returns a reference to the temporary screen, so the result is held by value.
  const ExpectedScreen blueScreen = ExpectedScreen().fill(whiteOnBlue);
  cases.push_back({"q at the frequency", "{ENTER}q{ENTER}", greyScreen, 1, 1, 0, 7, 0, 0});
  cases.push_back(
      {"Quit at the voltage", "{ENTER}1000{ENTER}Quit{ENTER}", greyScreen, 1, 1, 0, 7, 0, 0});
  // The command check looks at the first character alone, so this case also relies on the line
  // input dropping leading blanks. The tolerance prompt leaves white on blue in force, hence the
  // blue screen.
  cases.push_back({"q after blanks at the tolerance", "{ENTER}1000{ENTER}15{ENTER}   q{ENTER}",
                   blueScreen, 1, 1, 15, 1, 0, 0});

  // S abandons the pass; the next one shows a fresh form.
  cases.push_back({"s at the frequency", "{ENTER}s{ENTER}", freshForm(), 8, 51, 15, 1});
  cases.push_back(
      {"Start at the voltage", "{ENTER}1000{ENTER}Start{ENTER}", freshForm(), 8, 51, 15, 1});
  // The first letter decides, so s5 is a command and its digit is never converted.
  cases.push_back(
      {"s5 at the tolerance", "{ENTER}1000{ENTER}15{ENTER}s5{ENTER}", freshForm(), 8, 51, 15, 1});

  // A comma is refused by the line input before the form sees the line;
  // its message stays where the later form lines do not cover it.
  {
    ExpectedScreen screen = freshForm();
    // The line input asks again by itself at the start of row 11, without returning to the form,
    // so the frequency prompt is not redrawn.
    screen.typed(8, 51, "1,000").typed(10, 1, "Redo from start");
    cases.push_back({"comma refused", "{ENTER}1,000{ENTER}", screen, 11, 1, 15, 1});
    // The voltage lines start at column 14 and cover only the last two letters of the message on
    // row 10; the 1000 typed on row 11 stays whole.
    screen.typed(11, 1, "1000").voltageBlock();
    cases.push_back(
        {"comma refused, then accepted", "{ENTER}1,000{ENTER}1000{ENTER}", screen, 10, 46, 15, 1});
  }
  return cases;
}

TEST(ParameterForm, ScreensMatchCellForCell) {
  for (const FormCase& c : formCases()) {
    SCOPED_TRACE(c.name);
    const auto result = runHeadless(c.keys);
    // An empty status means that the script ran out while the program was still waiting for a key.
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(result.row(row), c.screen.chars(row)) << "characters of row " << row;
      EXPECT_EQ(result.attributes(row), c.screen.attrs(row)) << "attributes of row " << row;
    }
    EXPECT_EQ(result.console.cursorRow(), c.cursorRow);
    EXPECT_EQ(result.console.cursorColumn(), c.cursorColumn);
    EXPECT_TRUE(result.console.cursorVisible());
    EXPECT_EQ(result.console.foreground(), c.foreground);
    EXPECT_EQ(result.console.background(), c.background);
    EXPECT_EQ(result.console.bellCount(), c.bells);
  }
}

TEST(ParameterForm, ConversionErrorsEndTheProgramWithTheReport) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{ENTER}1.5%{ENTER}", "Type mismatch"},
      {"{ENTER}1E39{ENTER}", "Overflow"},
      {"{ENTER}1000{ENTER}1E400{ENTER}", "Overflow"},
      {"{ENTER}1000{ENTER}15{ENTER}&HFFFF%{ENTER}", "Type mismatch"},
  };
  // 1E39 exceeds the largest single, about 3.4E38, and 1E400 exceeds even a double. The cases
  // reach all three fields, and the form has no handling of its own for such errors: they end the
  // program instead of ringing the bell.
  for (const auto& [keys, message] : cases) {
    SCOPED_TRACE(keys);
    const auto result = runHeadless(std::string(keys) + "x");
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(result.dump.find(std::string(message) + " in module KORVANIS at address "),
              std::string::npos)
        << result.dump;
  }
}

// The values the form stores, and how it returns.
struct StoreCase {
  // The keys go straight to enterParameters. Fields that a script never reaches are expected to
  // keep the zero of a new record.
  std::string_view keys;
  float frequency;
  float volts;
  float tolerance;
  float amplitudeLimit;
  bool startOver;
  int foreground;
  int background;
};

TEST(ParameterForm, StoresTheAcceptedValues) {
  const StoreCase cases[] = {
      {"1000{ENTER}15{ENTER}5{ENTER}", 1000, 15, 5, 42, false, 15, 1},
      {"31000001{ENTER}22{ENTER}{ENTER}", 31'000'000, 22, 0, 1.162F, false, 15, 1},
      {"0.5{ENTER}4.9999999{ENTER}7{ENTER}", 0.5F, 5, 7, 42, false, 15, 1},
      {"&H1000{ENTER}5{ENTER}2.5{ENTER}", 4096, 5, 2.5F, 42, false, 15, 1},
      {"10 000 000{ENTER}12{ENTER}abc{ENTER}", 10'000'000, 12, 0, 3.828F, false, 15, 1},
      // Rejected entries are stored, then replaced by the accepted one.
      {"-5{ENTER}{ENTER}27000002{ENTER}5{ENTER}-3{ENTER}", 27'000'002, 5, -3, 1.367F, false, 15, 1},
      {"1000{ENTER}3{ENTER}{ENTER}22.000001{ENTER}{ENTER}22{ENTER}10{ENTER}", 1000, 22, 10, 42,
       false, 15, 1},
      // S returns at once, in the colours of its prompt.
      {"s{ENTER}", 0, 0, 0, 0, true, 0, 7},
      {"-5{ENTER}{ENTER}S{ENTER}", -5, 0, 0, 0, true, 0, 7},
      {"875001{ENTER}Start{ENTER}", 875'001, 0, 0, 35, true, 0, 7},
      {"1000{ENTER}4{ENTER}{ENTER}s{ENTER}", 1000, 4, 0, 42, true, 0, 7},
      {"1000{ENTER}15{ENTER}s{ENTER}", 1000, 15, 0, 42, true, 15, 1},
  };
  // Values are stored before they are checked, so S after a rejection leaves the rejected one
  // behind: -5 as the frequency, or 4 volts beside the limit of 42 already found for 1000. A
  // tolerance such as 7 or -3 is kept as typed.
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.keys);
    Console console;
    for (const Key& key : parseKeyScript(c.keys)) console.pushKey(key);
    Session session(console, "unused");
    enterParameters(session);
    const DesignState& state = session.state;
    EXPECT_EQ(state.frequencyHz, c.frequency);
    EXPECT_EQ(state.supplyVolts, c.volts);
    EXPECT_EQ(state.tolerancePercent, c.tolerance);
    EXPECT_EQ(state.amplitudeLimit, c.amplitudeLimit);
    EXPECT_EQ(state.startOver, c.startOver ? "TRUE" : "");
    EXPECT_EQ(console.foreground(), c.foreground);
    EXPECT_EQ(console.background(), c.background);
    // The script must be used up exactly: a leftover key means that the form returned too early,
    // while a missing one raises KeyboardExhausted.
    EXPECT_FALSE(console.keyWaiting());
  }
}

TEST(ParameterForm, ARejectedFrequencyGetsNoAmplitudeLimit) {
  // -5 lies below every band edge: a look-up would have stored 42.
  Console console;
  for (const Key& key : parseKeyScript("-5{ENTER}")) console.pushKey(key);
  Session session(console, "unused");
  // The script ends at the acknowledgement, so the exception stops the form right after the
  // rejection, before another entry can replace the stored -5.
  EXPECT_THROW(enterParameters(session), KeyboardExhausted);
  EXPECT_EQ(session.state.frequencyHz, -5.0F);
  EXPECT_EQ(session.state.amplitudeLimit, 0.0F);
}

}  // namespace
}  // namespace korvanis
