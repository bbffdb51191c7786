#include "console/terminal/terminal_keys.h"

#include <array>
#include <stdexcept>

#include "console/cp437.h"

namespace korvanis::terminal {

namespace {

// Scan codes of the letter keys A..Z, which Alt with a letter delivers.
constexpr std::array<std::uint8_t, 26> letterScanCodes{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::optional<Key> character(long codepoint, int modifiers) {
  const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
  const bool letter =
      (codepoint >= 'a' && codepoint <= 'z') || (codepoint >= 'A' && codepoint <= 'Z');
  if (alt) {
    if (!letter) return std::nullopt;
    const long index = (codepoint | 0x20) - 'a';
    return Key::extended(letterScanCodes[static_cast<std::size_t>(index)]);
  }
  if (ctrl) {
    if (letter) return Key::ordinary(static_cast<std::uint8_t>((codepoint | 0x20) - 'a' + 1));
    switch (codepoint) {
      case '[':
        return keys::escape;
      case '\\':
        return Key::ordinary(code::ctrlBackslash);
      case ']':
        return Key::ordinary(code::ctrlRightBracket);
      case '^':
      case '6':
        return Key::ordinary(0x1E);
      case '_':
      case '-':
        return Key::ordinary(0x1F);
      case ' ':
        return Key::ordinary(' ');
      default:
        return std::nullopt;  // Ctrl-@ would be code 0, which the model reads as Break
    }
  }
  if (codepoint < 0 || codepoint > 0x10FFFF) return std::nullopt;
  if (codepoint < 0x20 || codepoint == 0x7F)
    return Key::ordinary(static_cast<std::uint8_t>(codepoint));
  const auto code = unicodeToCp437(static_cast<char32_t>(codepoint));
  if (!code) return std::nullopt;
  return Key::ordinary(*code);
}

std::optional<Key> functionKey(int number, int modifiers) {
  int base = 0;  // F1..F10 plain, Shift, Ctrl, Alt: 0x3B, 0x54, 0x5E, 0x68
  int shift = 0;
  if (number >= 13 && number <= 24) {
    number -= 12;  // F13..F24 are the shifted F1..F12 of some terminals
    shift = 1;
  }
  if (number < 1 || number > 12) return std::nullopt;
  if ((modifiers & TERMKEY_KEYMOD_ALT) != 0) {
    base = 3;
  } else if ((modifiers & TERMKEY_KEYMOD_CTRL) != 0) {
    base = 2;
  } else if (shift == 1 || (modifiers & TERMKEY_KEYMOD_SHIFT) != 0) {
    base = 1;
  }
  if (number <= 10) {
    constexpr std::array<int, 4> first{0x3B, 0x54, 0x5E, 0x68};
    return Key::extended(
        static_cast<std::uint8_t>(first[static_cast<std::size_t>(base)] + number - 1));
  }
  constexpr std::array<int, 4> f11{0x85, 0x87, 0x89, 0x8B};
  return Key::extended(
      static_cast<std::uint8_t>(f11[static_cast<std::size_t>(base)] + number - 11));
}

std::optional<Key> symbolKey(TermKeySym sym, int modifiers) {
  const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      return keys::backspace;
    case TERMKEY_SYM_TAB:
      return (modifiers & TERMKEY_KEYMOD_SHIFT) != 0 ? Key::extended(0x0F) : keys::tab;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return ctrl ? keys::lineFeed : keys::enter;
    case TERMKEY_SYM_ESCAPE:
      return keys::escape;
    case TERMKEY_SYM_SPACE:
      return Key::ordinary(' ');
    case TERMKEY_SYM_UP:
      return ctrl ? Key::extended(0x8D) : keys::up;
    case TERMKEY_SYM_DOWN:
      return ctrl ? Key::extended(0x91) : keys::down;
    case TERMKEY_SYM_LEFT:
      return ctrl ? keys::ctrlLeft : keys::left;
    case TERMKEY_SYM_RIGHT:
      return ctrl ? keys::ctrlRight : keys::right;
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:  // the VT220 keypad's place of HOME
      return ctrl ? keys::ctrlHome : keys::home;
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:  // the VT220 keypad's place of END
      return ctrl ? keys::ctrlEnd : keys::end;
    case TERMKEY_SYM_PAGEUP:
      return ctrl ? keys::ctrlPageUp : keys::pageUp;
    case TERMKEY_SYM_PAGEDOWN:
      return ctrl ? keys::ctrlPageDown : keys::pageDown;
    case TERMKEY_SYM_INSERT:
      return ctrl ? Key::extended(0x92) : keys::insert;
    case TERMKEY_SYM_DELETE:
      return ctrl ? Key::extended(0x93) : keys::del;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Key> pcKeyFor(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return character(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION:
      return functionKey(key.code.number, key.modifiers);
    case TERMKEY_TYPE_KEYSYM:
      return symbolKey(key.code.sym, key.modifiers);
    default:
      return std::nullopt;
  }
}

TypedKeyDecoder::TypedKeyDecoder(const char* term) {
  constexpr int flags = TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP;
  keys_ = termkey_new_abstract(term != nullptr ? term : "xterm", flags);
  if (keys_ == nullptr) keys_ = termkey_new_abstract("xterm", flags);
  if (keys_ == nullptr) throw std::runtime_error("cannot set up the key decoder");
}

TypedKeyDecoder::~TypedKeyDecoder() {
  termkey_destroy(keys_);
}

void TypedKeyDecoder::setEscapeWait(int milliseconds) {
  termkey_set_waittime(keys_, milliseconds);
}

namespace {

// Far below libtermkey's buffer of 256 bytes, far above any key's sequence.
constexpr int maxSequenceLength = 64;

}  // namespace

std::string TypedKeyDecoder::guard(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A sequence too long for the decoder's buffer would be taken apart there,
    // out of step with this guard: it is cut as well.
    const bool tooLong =
        state_ != State::text && state_ != State::escape && ++sequenceLength_ > maxSequenceLength;
    if (state_ == State::string || state_ == State::stringEscape || state_ == State::stringRest) {
      // A control string (ESC ] or ESC P) runs up to ESC \.
      const bool ends = state_ != State::string && c == '\\';
      if (state_ != State::stringRest && tooLong) {
        out += "\x1b\\";
        state_ = State::stringRest;
      } else if (state_ != State::stringRest) {
        out += c;
      }
      if (ends) {
        state_ = State::text;
      } else if (byte == 0x1B) {
        state_ = state_ == State::stringRest ? State::stringRestEscape : State::stringEscape;
      } else if (state_ == State::stringEscape) {
        state_ = State::string;
      }
      continue;
    }
    if (state_ == State::stringRestEscape) {
      state_ = c == '\\' ? State::text : byte == 0x1B ? State::stringRestEscape : State::stringRest;
      continue;
    }
    if (state_ == State::csiStart || state_ == State::csi || state_ == State::csiRest) {
      // libtermkey reads a CSI sequence up to its final byte, 0x40 to 0x7F,
      // whatever comes before it.
      const bool final = byte >= 0x40 && byte <= 0x7F;
      const bool initial = state_ == State::csiStart && byte >= '<' && byte <= '?';
      if (state_ == State::csiStart) firstParameter_ = FirstParameter::open;
      if (firstParameter_ == FirstParameter::open) {
        if (byte >= '0' && byte <= '9') firstParameter_ = FirstParameter::given;
        if (byte == ';' || final) firstParameter_ = FirstParameter::empty;
      }
      if (state_ != State::csiRest &&
          (initial || (tooLong && !final) || (byte >= 0x20 && byte <= 0x2F))) {
        out += 'z';  // ends the sequence as an unknown one
        state_ = State::csiRest;
      } else if (state_ != State::csiRest) {
        out += final && c == 'u' && firstParameter_ == FirstParameter::empty ? 'z' : c;
        state_ = State::csi;
      }
      if (final) state_ = State::text;
      continue;
    }
    if (utf8Left_ > 0 && byte >= 0x80 && byte <= 0xBF) {
      --utf8Left_;
      out += c;
      continue;
    }
    utf8Left_ = 0;
    // The 8-bit controls (CSI, OSC, DCS, ST, ...) come from no keyboard of a
    // UTF-8 terminal; outside a UTF-8 character they are dropped.
    if (byte >= 0x80 && byte <= 0x9F) continue;
    out += c;
    sequenceLength_ = 0;
    if (byte == 0x1B) {
      state_ = State::escape;
    } else if (state_ == State::escape && c == '[') {
      state_ = State::csiStart;
    } else if (state_ == State::escape && (c == ']' || c == 'P')) {
      state_ = State::string;
    } else {
      state_ = State::text;
      if (byte >= 0xC0 && byte <= 0xFD) {
        utf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : byte < 0xF8 ? 3 : byte < 0xFC ? 4 : 5;
      }
    }
  }
  return out;
}

PushedBytes TypedKeyDecoder::push(std::string_view bytes, const std::function<void(Key)>& take) {
  const std::string guarded = guard(bytes);
  std::string_view left = guarded;
  PushedBytes pushed;
  while (!left.empty()) {
    std::size_t taken = termkey_push_bytes(keys_, left.data(), left.size());
    if (taken == static_cast<std::size_t>(-1)) taken = 0;  // its buffer is full
    left.remove_prefix(taken);
    TermKeyKey key{};
    TermKeyResult result = TERMKEY_RES_NONE;
    while ((result = termkey_getkey(keys_, &key)) == TERMKEY_RES_KEY) {
      pushed.keyDecoded = true;
      if (const auto pcKey = pcKeyFor(key)) take(*pcKey);
    }
    pushed.unfinished = result == TERMKEY_RES_AGAIN;
    if (taken == 0 && !left.empty()) {
      // The decoder's buffer is full of an unfinished sequence.
      TermKeyKey forced{};
      while (termkey_getkey_force(keys_, &forced) == TERMKEY_RES_KEY) {
        if (const auto pcKey = pcKeyFor(forced)) take(*pcKey);
      }
      pushed.keyDecoded = true;
      pushed.unfinished = false;
    }
  }
  return pushed;
}

void TypedKeyDecoder::flush(const std::function<void(Key)>& take) {
  state_ = State::text;
  utf8Left_ = 0;
  sequenceLength_ = 0;
  TermKeyKey key{};
  while (termkey_getkey_force(keys_, &key) == TERMKEY_RES_KEY) {
    if (const auto pcKey = pcKeyFor(key)) take(*pcKey);
  }
}

std::vector<Key> decodeTypedKeys(std::string_view bytes, const char* term) {
  TypedKeyDecoder decoder(term);
  std::vector<Key> keys;
  const auto take = [&keys](Key key) { keys.push_back(key); };
  decoder.push(bytes, take);
  decoder.flush(take);
  return keys;
}

}  // namespace korvanis::terminal
