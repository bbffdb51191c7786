// The bytes a terminal sends, taken apart into keys and into the terminal's
// answers to our questions. The decoder is a state machine that looks at one
// byte at a time and keeps no more than a small fixed record of the sequence
// under way (its first parameters, its markers, how long it has run), so no
// input can drive it out of bounds: a sequence that runs too long is dropped,
// and an unterminated one is dropped when the ESC wait runs out.
//
// What it reads:
// - text and control characters, UTF-8 included;
// - ESC x (Alt+x) and a lone ESC once the ESC wait has run out;
// - CSI keys with xterm's modifier parameter (ESC [ 1 ; 5 D, ESC [ 5 ; 2 ~),
//   the CSI u form (ESC [ 97 ; 5 u), xterm's modifyOtherKeys form
//   (ESC [ 27 ; 5 ; 97 ~), SS3 keys (ESC O P), the Linux console's F1-F5
//   (ESC [ [ A);
// - bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~): the pasted text comes as
//   characters, its line ends as ENTER, its other control characters dropped;
// - the answers: primary device attributes (ESC [ ? 62 ; 4 c), the text
//   area's and the cell's size in pixels (ESC [ 4 ; h ; w t, ESC [ 6 ; h ; w t)
//   and xterm's largest sixel picture (ESC [ ? 2 ; 0 ; w ; h S);
// - and skips OSC, DCS, APC, PM and SOS strings, mouse and focus reports and
//   every sequence it has no use for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "console/pc_keyboard.h"

namespace korvanis::terminal {

struct NamedKeyEvent {
  NamedKey key{};
  Modifiers modifiers{};
  friend constexpr bool operator==(const NamedKeyEvent&, const NamedKeyEvent&) = default;
};

// A character key; Ctrl with a letter comes as the letter with ctrl set.
struct CharacterEvent {
  char32_t character{};
  Modifiers modifiers{};
  friend constexpr bool operator==(const CharacterEvent&, const CharacterEvent&) = default;
};

// The answer to ESC [ c: whether the terminal shows sixel pictures.
struct DeviceAttributesEvent {
  bool sixel = false;
  friend constexpr bool operator==(const DeviceAttributesEvent&,
                                   const DeviceAttributesEvent&) = default;
};

// The answer to ESC [ 14 t (the text area) or ESC [ 16 t (one cell).
struct PixelSizeEvent {
  enum class Of { textArea, cell };
  Of of = Of::cell;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const PixelSizeEvent&, const PixelSizeEvent&) = default;
};

// The answer to ESC [ ? 2 ; 1 S: the largest sixel picture the terminal draws.
struct SixelLimitEvent {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const SixelLimitEvent&, const SixelLimitEvent&) = default;
};

using TerminalEvent = std::variant<NamedKeyEvent, CharacterEvent, DeviceAttributesEvent,
                                   PixelSizeEvent, SixelLimitEvent>;

class KeyDecoder {
 public:
  using Sink = std::function<void(const TerminalEvent&)>;

  // The longest escape sequence read; a longer one is skipped to its end.
  static constexpr int maxSequenceLength = 64;
  // The longest control string skipped; the byte after that many without
  // its terminator is read as a key again.
  static constexpr int maxStringLength = 1024;

  // Reads the bytes, handing each event they complete to `take`.
  void push(std::string_view bytes, const Sink& take);
  // The ESC wait has run out with input unfinished: a lone ESC is the Escape
  // key, ESC with [, O, ], P, _, ^ or X alone is Alt with that key, a paste
  // without its end is over, and any other sequence under way is dropped.
  void timeOut(const Sink& take);
  // Whether bytes read wait for more (or for the ESC wait to run out).
  [[nodiscard]] bool unfinished() const { return state_ != State::ground || pasting_; }

 private:
  enum class State { ground, utf8, escape, csi, skipCsi, ss3, string, linuxFunction };
  static constexpr int maxParameters = 8;
  static constexpr int maxSubParameters = 3;

  void feed(unsigned char byte, const Sink& take);
  void ground(unsigned char byte, bool alt, const Sink& take);
  void escape(unsigned char byte, const Sink& take);
  void sequence(unsigned char byte, const Sink& take);
  void string(unsigned char byte, const Sink& take);
  void paste(unsigned char byte, const Sink& take);
  void pasteContent(unsigned char byte, const Sink& take);
  void utf8(unsigned char byte, const Sink& take);
  bool startUtf8(unsigned char byte);
  void startSequence(State state);
  void dispatchCsi(unsigned char final, const Sink& take);
  void dispatchSs3(unsigned char final, const Sink& take);
  [[nodiscard]] int parameter(int index, int fallback = 0) const;
  [[nodiscard]] Modifiers modifiersAt(int index) const;

  State state_ = State::ground;
  bool pasting_ = false;
  int pasteMatched_ = 0;       // bytes of ESC [ 201 ~ seen so far
  bool pasteAfterCr_ = false;  // the pasted CR of a CR LF pair was ENTER

  // The UTF-8 character under way.
  std::uint8_t utf8Bytes_[4]{};
  int utf8Length_ = 0;
  int utf8Have_ = 0;
  State utf8Return_ = State::ground;

  // The escape sequence under way.
  int length_ = 0;
  char32_t introducer_ = 0;         // the byte after ESC that began a string
  unsigned char marker_ = 0;        // < = > ? right after ESC [
  unsigned char intermediate_ = 0;  // 0x20 to 0x2F before the final byte
  bool malformed_ = false;
  int parameterCount_ = 0;  // parameters begun
  int subParameter_ = 0;
  int values_[maxParameters][maxSubParameters]{};
  bool given_[maxParameters][maxSubParameters]{};
};

// Every event in the bytes, the unfinished end taken as if the ESC wait had
// run out.
std::vector<TerminalEvent> decodeTerminalInput(std::string_view bytes);

}  // namespace korvanis::terminal
