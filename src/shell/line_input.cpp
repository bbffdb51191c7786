// The line input: a one-line editor over the text screen, and the rules
// that take one item from the finished line.
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "shell/text_screen.h"

namespace korvanis {

namespace {

constexpr std::size_t maxLineLength = 255;

struct CellPosition {
  int row = 1;
  int column = 1;
};

bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The line being typed, the screen cells it stands on, the editing position
// and the insert flag. Cells are handed out in order with the printing rules
// as the line grows and keep their places while it is edited, so that text
// only moves up the screen when a new row has to be opened for it.
class LineEditor {
 public:
  explicit LineEditor(TextScreen& screen) : screen_(screen), console_(screen.console()) {
    // A prompt that filled column 80 leaves the cursor beyond it; the line
    // then starts on the next row.
    if (console_.cursorColumn() > Console::columns) screen_.lineEnd();
    cells_.push_back({console_.cursorRow(), console_.cursorColumn()});
  }

  // Edits until ENTER and returns the line. Break ends the program.
  std::string run();

 private:
  enum class Action { none, enter, breakProgram };

  Action handleCharacter(std::uint8_t code);
  Action handleExtended(std::uint8_t scanCode);

  void type(std::uint8_t code);
  void erase(std::size_t from, std::size_t to);
  void moveTo(std::size_t position);
  void setInsert(bool on);

  // Shows the line again from `from`, blanking what a longer line of
  // `oldLength` characters left behind.
  void redraw(std::size_t from, std::size_t oldLength);
  const CellPosition& cell(std::size_t position);
  void put(const CellPosition& at, std::uint8_t code);

  TextScreen& screen_;
  Console& console_;
  std::string buffer_;
  std::vector<CellPosition> cells_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

std::string LineEditor::run() {
  setInsert(false);
  console_.setCursorVisible(true);
  for (;;) {
    const Key key = console_.readKey();
    const Action action =
        key.isExtended() ? handleExtended(key.scanCode) : handleCharacter(key.character);
    if (action == Action::enter) return buffer_;
    if (action == Action::breakProgram) {
      moveTo(buffer_.size());
      screen_.breakProgram();
    }
  }
}

LineEditor::Action LineEditor::handleCharacter(std::uint8_t code) {
  switch (code) {
    case code::enter:
      setInsert(false);
      console_.setCursorVisible(false);
      screen_.lineEnd();
      return Action::enter;
    case code::ctrlC:
      return Action::breakProgram;
    case code::backspace:
      if (position_ > 0) {
        --position_;
        erase(position_, position_ + 1);
      } else if (!buffer_.empty()) {
        erase(0, 1);
      }
      return Action::none;
    case code::ctrlRightBracket:
      setInsert(false);
      if (position_ > 0) moveTo(position_ - 1);
      return Action::none;
    case code::ctrlBackslash:
      setInsert(false);
      if (position_ < buffer_.size()) {
        moveTo(position_ + 1);
      } else {
        type(' ');
      }
      return Action::none;
    case code::ctrlK:
      setInsert(false);
      moveTo(0);
      return Action::none;
    case code::ctrlN:
      setInsert(false);
      moveTo(buffer_.size());
      return Action::none;
    case code::ctrlB: {
      setInsert(false);
      std::size_t p = position_;
      while (p > 0 && !isWordCharacter(buffer_[p - 1])) --p;
      while (p > 0 && isWordCharacter(buffer_[p - 1])) --p;
      moveTo(p);
      return Action::none;
    }
    case code::ctrlF: {
      setInsert(false);
      std::size_t p = position_;
      while (p < buffer_.size() && isWordCharacter(buffer_[p])) ++p;
      while (p < buffer_.size() && !isWordCharacter(buffer_[p])) ++p;
      moveTo(p);
      return Action::none;
    }
    case code::escape:
    case code::ctrlU:
      setInsert(false);
      position_ = 0;
      erase(0, buffer_.size());
      return Action::none;
    case code::ctrlE:
      setInsert(false);
      erase(position_, buffer_.size());
      return Action::none;
    case code::ctrlR:
      setInsert(!insert_);
      return Action::none;
    case code::tab:
      for (std::size_t blanks = 8 - position_ % 8; blanks > 0; --blanks) type(' ');
      return Action::none;
    case code::lineFeed:
      setInsert(false);
      return Action::none;
    case code::ctrlG:
    case code::ctrlL:
      screen_.beep();
      return Action::none;
    default:
      type(code);
      return Action::none;
  }
}

LineEditor::Action LineEditor::handleExtended(std::uint8_t scanCode) {
  switch (scanCode) {
    case scan::ctrlBreak:
      return Action::breakProgram;
    case scan::del:
      erase(position_, std::min(position_ + 1, buffer_.size()));
      return Action::none;
    case scan::left:
      return handleCharacter(code::ctrlRightBracket);
    case scan::right:
      return handleCharacter(code::ctrlBackslash);
    case scan::home:
      return handleCharacter(code::ctrlK);
    case scan::end:
      return handleCharacter(code::ctrlN);
    case scan::ctrlLeft:
      return handleCharacter(code::ctrlB);
    case scan::ctrlRight:
      return handleCharacter(code::ctrlF);
    case scan::ctrlEnd:
      return handleCharacter(code::ctrlE);
    case scan::insert:
      return handleCharacter(code::ctrlR);
    default:
      break;
  }
  const bool functionKey = (scanCode >= scan::f1 && scanCode <= scan::f10) ||
                           scanCode == scan::f11 || scanCode == scan::f12;
  if (!functionKey) screen_.beep();
  return Action::none;
}

void LineEditor::type(std::uint8_t code) {
  const bool lengthens = insert_ || position_ == buffer_.size();
  if (lengthens && buffer_.size() >= maxLineLength) {
    screen_.beep();
    return;
  }
  const std::size_t oldLength = buffer_.size();
  if (lengthens) {
    buffer_.insert(position_, 1, static_cast<char>(code));
  } else {
    buffer_[position_] = static_cast<char>(code);
  }
  ++position_;
  redraw(position_ - 1, oldLength);
}

void LineEditor::erase(std::size_t from, std::size_t to) {
  if (from >= to) return;
  const std::size_t oldLength = buffer_.size();
  buffer_.erase(from, to - from);
  redraw(from, oldLength);
}

void LineEditor::moveTo(std::size_t position) {
  position_ = position;
  const CellPosition& at = cell(position_);
  console_.setCursor(std::max(at.row, 1), at.column);
}

void LineEditor::setInsert(bool on) {
  insert_ = on;
  console_.setCursorShape(on ? CursorShape::lowerHalf : CursorShape::underline);
}

void LineEditor::redraw(std::size_t from, std::size_t oldLength) {
  for (std::size_t i = from; i < buffer_.size(); ++i) {
    put(cell(i), static_cast<std::uint8_t>(buffer_[i]));
  }
  cell(buffer_.size());  // the cell after the end, opened at once
  for (std::size_t i = buffer_.size(); i < oldLength; ++i) put(cells_[i], ' ');
  moveTo(position_);
}

// The cell of a position, opening new cells after the last one as needed.
// When the text fills column 80, the next cell is opened with a line end
// (which may scroll) and a blank written in column 1 of the new row.
const CellPosition& LineEditor::cell(std::size_t position) {
  while (cells_.size() <= position) {
    const CellPosition last = cells_.back();
    if (last.column < Console::columns) {
      cells_.push_back({last.row, last.column + 1});
      continue;
    }
    const long scrollsBefore = screen_.scrollCount();
    console_.setCursor(std::max(last.row, 1), Console::columns + 1);
    screen_.lineEnd();
    if (screen_.scrollCount() != scrollsBefore) {
      for (auto& moved : cells_) {
        if (moved.row <= screen_.viewBottomRow()) --moved.row;
      }
    }
    cells_.push_back({console_.cursorRow(), 1});
    put(cells_.back(), ' ');
  }
  return cells_[position];
}

void LineEditor::put(const CellPosition& at, std::uint8_t code) {
  if (at.row >= 1) console_.putChar(at.row, at.column, code, console_.attribute());
}

// Takes the item from a finished line; nothing when the line must be
// refused because something is left after the item.
std::optional<std::string> takeItem(std::string_view line) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\n')) ++p;
  std::string item;
  if (p < line.size() && line[p] == '"') {
    const std::size_t close = line.find('"', p + 1);
    if (close == std::string_view::npos) return std::string(line.substr(p + 1));
    item = line.substr(p + 1, close - p - 1);
    p = close + 1;
    while (p < line.size() && line[p] == ' ') ++p;
    if (p < line.size()) return std::nullopt;
    return item;
  }
  const std::size_t comma = line.find(',', p);
  if (comma != std::string_view::npos) return std::nullopt;
  item = line.substr(p);
  while (!item.empty() && item.back() == ' ') item.pop_back();
  return item;
}

}  // namespace

std::string TextScreen::readLine(std::string_view prompt) {
  for (;;) {
    for (char c : prompt) writeChar(static_cast<std::uint8_t>(c));
    const std::string line = LineEditor(*this).run();
    if (auto item = takeItem(line)) return *std::move(item);
    lineEnd();
    printText("Redo from start");
    lineEnd();
  }
}

}  // namespace korvanis
