// The keys typed in the terminal as the PC keyboard would deliver them.
#pragma once

#include <termkey.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace korvanis::terminal {

// The PC key for a key decoded by libtermkey; none for a key the PC
// keyboard has no counterpart for (mouse reports, unknown sequences).
std::optional<Key> pcKeyFor(const TermKeyKey& key);

struct PushedBytes {
  bool keyDecoded = false;  // a key, one without a PC counterpart too
  bool unfinished = false;  // a sequence waits for more bytes or the ESC wait
};

// libtermkey's decoder for the bytes read from the terminal, with what it
// must be spared: libtermkey 0.22 reads outside its tables, and crashes, on a
// CSI sequence with an intermediate byte (ESC [ % S) or an initial one
// (ESC [ > A) before a final letter. No key sends either. Such a sequence is
// cut where that byte stands: the decoder is given an unknown final byte
// there (a key without a PC counterpart), and the rest of it is dropped. It
// also reads memory it never set on a CSI u sequence without its first
// parameter (ESC [ u, ESC [ ; 5 u), which no key sends either; that one's
// final byte is replaced by the unknown one. The 8-bit controls (0x80 to
// 0x9F outside a UTF-8 character) are dropped, and a CSI sequence or control
// string of more than 64 bytes is cut, so that the guard reads the bytes as
// the decoder does.
class TypedKeyDecoder {
 public:
  // For the terminal type `term`, xterm's where libtermkey does not know it.
  explicit TypedKeyDecoder(const char* term);
  ~TypedKeyDecoder();
  TypedKeyDecoder(const TypedKeyDecoder&) = delete;
  TypedKeyDecoder& operator=(const TypedKeyDecoder&) = delete;

  void setEscapeWait(int milliseconds);
  // Feeds bytes read from the terminal and hands each PC key they complete
  // to `take`.
  PushedBytes push(std::string_view bytes, const std::function<void(Key)>& take);
  // Takes whatever unfinished sequence waits as keys, as when the ESC wait
  // has run out.
  void flush(const std::function<void(Key)>& take);

 private:
  enum class State {
    text,
    escape,
    csiStart,
    csi,
    csiRest,
    string,
    stringEscape,
    stringRest,
    stringRestEscape
  };
  enum class FirstParameter { open, given, empty };
  std::string guard(std::string_view bytes);

  TermKey* keys_ = nullptr;
  State state_ = State::text;
  FirstParameter firstParameter_ = FirstParameter::open;
  int utf8Left_ = 0;
  int sequenceLength_ = 0;
};

// All the PC keys in bytes typed at a terminal of type `term`, decoded as the
// terminal presenter does; an unfinished sequence at the end is taken as if
// the ESC wait had run out.
std::vector<Key> decodeTypedKeys(std::string_view bytes, const char* term);

}  // namespace korvanis::terminal
