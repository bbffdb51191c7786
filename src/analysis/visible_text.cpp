#include "analysis/visible_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvanis {

namespace {

void appendEscape(std::string& out, unsigned char byte) {
  constexpr std::string_view digits = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text` that
// begins with a byte of 0x80 or more (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 where there is none.
std::size_t sequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continuation(byte(i))) return 0;
  }
  return length;
}

// The length of the character at the start of `text` when visibleText
// keeps it as it is, or 0 when it is written as escapes.
std::size_t keptLength(std::string_view text, LineBreaks lineBreaks) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x80) {
    const bool lineBreak = byte == '\r' || byte == '\n';
    const bool escaped =
        (byte < 0x20 || byte == 0x7F) && !(lineBreak && lineBreaks == LineBreaks::keep);
    return escaped ? 0 : 1;
  }
  const std::size_t length = sequenceLength(text);
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  const bool control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
  return control ? 0 : length;
}

// Whether the eight bytes of `word` may hold a byte other than printable
// ASCII: one below 0x20 (a borrow into its top bit) or from 0x7F up (its top
// bit set, or set by the 1 added). False only where all eight are
// printable.
bool mayHoldOther(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t tops = 0x8080808080808080;
  const std::uint64_t below = (word - 0x20 * ones) & ~word;
  const std::uint64_t fromDelete = (word + ones) | word;
  return ((below | fromDelete) & tops) != 0;
}

}  // namespace

std::string visibleText(std::string_view text, LineBreaks lineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    if (const std::size_t length = keptLength(rest, lineBreaks); length != 0) {
      out.append(rest.substr(0, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    appendEscape(out, byte);
    ++i;
    // A C1 control's second byte is escaped with its first.
    if (byte == 0xC2 && sequenceLength(rest) == 2) {
      appendEscape(out, static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

bool isVisibleText(std::string_view text, LineBreaks lineBreaks) {
  for (std::size_t i = 0; i < text.size();) {
    // Printable ASCII, most of any text, is kept: eight bytes at a time
    // where they are all of it.
    if (std::uint64_t word = 0; text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!mayHoldOther(word)) {
        i += sizeof word;
        continue;
      }
    }
    if (const auto byte = static_cast<unsigned char>(text[i]); byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    const std::size_t length = keptLength(text.substr(i), lineBreaks);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace korvanis
