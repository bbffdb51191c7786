// The parameter form. The frame is drawn once; then the frequency is asked
// until it is accepted, the supply voltage until it is accepted, and the
// tolerance once. A rejected value is answered with the bell, a message over
// its prompt line and an acknowledgement prompt, and only that field is
// asked again. Q at a prompt ends the program, S abandons the pass.
#include "entry/parameter_form.h"

#include <string>
#include <string_view>

#include "entry/amplitude_bands.h"
#include "entry/text_to_number.h"
#include "shell/single_precision.h"

namespace korvanis {

namespace {

constexpr std::string_view heading =
    "                           ZUVO - KORVANIS OSCILLATOR                           ";
constexpr std::string_view bottomLine =
    "   Provide the required parameters then <ENTER>; <Q> to QUIT;  <S> START OVER   ";
static_assert(heading.size() == 80 && bottomLine.size() == 80);

constexpr int formColumn = 14;
constexpr std::string_view blankFormLine = "                                                      ";
constexpr std::string_view frequencyPrompt =
    " Frequency of operation (in Hertz)=                   ";
constexpr std::string_view voltagePrompt = " Vcc (positive rail in volts)=                        ";
constexpr std::string_view voltageRange = " Select from 5 to 22 volts.                           ";
constexpr std::string_view voltageNote = " -Vee is assumed to be the same magnitude as Vcc.     ";
constexpr std::string_view tolerancePrompt =
    " Resistor tolerance (1, 5, or 10)=                    ";
constexpr std::string_view toleranceNote = " On <ENTER> computer defualts to 1%.                  ";
static_assert(blankFormLine.size() == 54 && frequencyPrompt.size() == 54 &&
              voltagePrompt.size() == 54 && voltageRange.size() == 54 && voltageNote.size() == 54 &&
              tolerancePrompt.size() == 54 && toleranceNote.size() == 54);

constexpr std::string_view negativeFrequency = " Frequency must be positive.                     ";
constexpr std::string_view zeroFrequency = " Frequeny must be greater then zero.              ";
constexpr std::string_view frequencyOutOfRange =
    " Frequency is out of design range.                ";
constexpr std::string_view negativeVoltage = " You must enter a positive value.                  ";
constexpr std::string_view lowVoltage = " Supply voltage can not be less then 5 Vdc.  ";
constexpr std::string_view highVoltage = " Supply voltage can not be more then 22 Vdc.  ";
static_assert(negativeFrequency.size() == 49 && zeroFrequency.size() == 50 &&
              frequencyOutOfRange.size() == 50 && negativeVoltage.size() == 51 &&
              lowVoltage.size() == 45 && highVoltage.size() == 46);

constexpr std::string_view acknowledgement = " Press <ENTER> to try again.";
static_assert(acknowledgement.size() == 28);

constexpr float highestFrequency = 31'000'000.0F;
constexpr float lowestVoltage = 5.0F;
constexpr float highestVoltage = 22.0F;

// The form's colours: black on light grey for the form lines and messages,
// bright white on blue for the frame and the input fields.
constexpr int black = 0;
constexpr int cyan = 3;
constexpr int lightGrey = 7;
constexpr int brightWhite = 15;
constexpr int blue = 1;

// An input field: the blanks printed over its prompt line, and the cursor
// one column inside them for reading.
struct Field {
  int row;
  int firstColumn;
  int width;
};

constexpr Field frequencyField{8, 50, 11};
constexpr Field voltageField{10, 45, 5};
constexpr Field toleranceField{14, 51, 4};

void printAt(TextScreen& screen, int row, int column, std::string_view text) {
  screen.moveCursor(row, column);
  screen.printLine(text);
}

void drawFrame(TextScreen& screen) {
  screen.openTextScreen();
  screen.setColours(black, cyan);
  screen.clearScreen();
  screen.setColours(brightWhite, blue);
  printAt(screen, 2, 1, heading);
  // The line end on the last row scrolls the view up one row, which brings
  // the heading to row 1 and leaves row 24 blank in white on blue.
  printAt(screen, 25, 1, bottomLine);
}

// Prints the field in white on blue and reads its line there; the colours
// stay white on blue.
std::string readField(TextScreen& screen, const Field& field) {
  screen.setColours(brightWhite, blue);
  printAt(screen, field.row, field.firstColumn, TextScreen::repeatChar(field.width, ' '));
  screen.moveCursor(field.row, field.firstColumn + 1);
  return screen.readLine("");
}

// The message over the prompt line, and the acknowledgement on the row
// below; whatever is typed there is thrown away.
void reject(TextScreen& screen, int row, std::string_view message) {
  screen.beep();
  printAt(screen, row, formColumn, message);
  screen.moveCursor(row + 1, formColumn);
  (void)screen.readLine(acknowledgement);
}

// The command check made on each line typed at a prompt, before it is taken
// as a value. Q ends the program with the screen cleared in the colours in
// force; S sets startOver and the caller returns at once.
bool startsOver(Session& session, const std::string& line) {
  char commandLetter = line.empty() ? '\0' : line.front();
  if (commandLetter >= 'a' && commandLetter <= 'z') {
    commandLetter = static_cast<char>(commandLetter - 'a' + 'A');
  }
  if (commandLetter == 'Q') {
    session.screen.clearScreen();
    session.screen.endProgram();
  }
  if (commandLetter == 'S') {
    session.state.startOver = "TRUE";
    return true;
  }
  return false;
}

}  // namespace

void enterParameters(Session& session) {
  TextScreen& screen = session.screen;
  DesignState& state = session.state;

  drawFrame(screen);

  for (;;) {
    screen.setColours(black, lightGrey);
    printAt(screen, 7, formColumn, blankFormLine);
    printAt(screen, 8, formColumn, frequencyPrompt);
    printAt(screen, 9, formColumn, blankFormLine);
    const std::string line = readField(screen, frequencyField);
    screen.setColours(black, lightGrey);
    if (startsOver(session, line)) return;

    state.frequencyHz = toSingle(textToNumber(line));
    const float frequency = state.frequencyHz;
    if (frequency < 0) {
      reject(screen, frequencyField.row, negativeFrequency);
    } else if (frequency == 0) {
      reject(screen, frequencyField.row, zeroFrequency);
    } else if (frequency > highestFrequency) {
      reject(screen, frequencyField.row, frequencyOutOfRange);
    } else {
      lookUpAmplitudeLimit(state);
      break;
    }
  }

  for (;;) {
    // Black on light grey is in force on every way here.
    printAt(screen, 10, formColumn, voltagePrompt);
    printAt(screen, 11, formColumn, voltageRange);
    printAt(screen, 12, formColumn, voltageNote);
    printAt(screen, 13, formColumn, blankFormLine);
    const std::string line = readField(screen, voltageField);
    screen.setColours(black, lightGrey);
    if (startsOver(session, line)) return;

    state.supplyVolts = toSingle(textToNumber(line));
    const float volts = state.supplyVolts;
    if (volts < 0) {
      reject(screen, voltageField.row, negativeVoltage);
    } else if (volts < lowestVoltage) {
      reject(screen, voltageField.row, lowVoltage);
    } else if (volts > highestVoltage) {
      reject(screen, voltageField.row, highVoltage);
    } else {
      break;
    }
  }

  printAt(screen, 14, formColumn, tolerancePrompt);
  printAt(screen, 15, formColumn, toleranceNote);
  printAt(screen, 16, formColumn, blankFormLine);
  // White on blue stays in force from here: the notice that follows the form
  // is printed in it.
  const std::string line = readField(screen, toleranceField);
  if (startsOver(session, line)) return;
  // Any value is stored as typed; the calculation maps it to a table.
  state.tolerancePercent = toSingle(textToNumber(line));
}

}  // namespace korvanis
