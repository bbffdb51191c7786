#pragma once

#include <string>
#include <string_view>

#include "analysis/number_text.h"
#include "analysis/tolerance.h"
#include "design/circuit.h"
#include "output/results_panel.h"

// The pieces the design command's text reports are made of: numbers in
// printf's fixed and significant forms (number_text.h), the check's label-and-value lines
// and the parts list's lines as the results panel prints them.
namespace korvanis {

// A line of a check: the label padded to 26 columns, then the text.
std::string checkLine(std::string_view label, const std::string& text);

// The figures of the checks' lines, one form for each kind; JSON keeps
// their full values.

// A frequency the design's formulas or the loop's model give, to four
// significant digits with an SI prefix ("1.015 kHz", "27.92 MHz"): the
// loop's model meets ngspice within about 0.3 %, and 1 % parts spread a
// bridge's frequency by more than that. "null Hz" when it is not finite.
std::string frequencyFigure(double hertz);

// The frequency asked for, as it was given (to single precision's seven
// digits), in the same form: "1 kHz", "2.512 kHz", "25 MHz".
std::string askedFrequencyFigure(double hertz);

// A deviation in per cent with its sign, to `decimals` decimals ("+1.53",
// "-8.22"); one that rounds to zero has none ("0.00").
std::string signedPercent(double percent, int decimals = 2);

// A trimmer setting, x from 0 to 1, to two decimals: the parts' tolerances
// move the setting a gain needs by a tenth of the travel or more.
std::string trimmerSettingFigure(double x);

// The Monte Carlo builds' frequencies: the mean and the 0.5 % and 99.5 %
// points as frequencyFigure, the standard deviation to two digits, as
// uniformly drawn tolerances give it no better.
std::string monteCarloFrequencies(const FrequencyStatistics& hertz);

// The parts list lines as the panel prints them, in its columns and with
// its numbers, the units in SI spelling: the label in columns 62 to 68,
// the number from column 69 (its sign position) with the unit after it, a
// part number from column 70.

// The label, padded to the panel's 7 columns.
std::string panelLabel(std::string_view label);

// The panel's unit (code page 437) in SI spelling, as UTF-8: "kΩ", "kHz",
// "µF", "pF", "F" for the panel's "KΩ", "KHz", "uf", "pf", "farads".
std::string siUnit(std::string_view panelUnit);

// The panel's scaling of `value` with its number taken again as the single
// nearest the value over the unit's power of ten: the panel's
// single-precision product prints a table's 8660 ohms as 8.660001 K, the
// report as the 8.66 k the part is sold as. The interactive panel keeps
// its own digits. A single field's value and a double written as a series
// value (the JFET circuit's 8.2e-7) are divided as they are, in double
// precision.
ScaledValue partValue(double value, ScaledValue scaled);

// A parts list line with a value: the number from the sign position, then
// its unit in SI spelling.
std::string panelLine(std::string_view label, const ScaledValue& value);

// A parts list line with a part number in place of a value.
std::string panelTextLine(std::string_view label, std::string_view text);

// The whole parts list, R1 to Vout, one line each.
std::string partsListText(const Circuit& circuit);

}  // namespace korvanis
