#include "cli/json_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvanis {

namespace {

// Appends `key` to `object` without looking for it first, as operator[]
// would: the writers' callers give each key of an object once.
Json& addMember(Json& object, std::string_view key, Json value) {
  return object.get_ref<Json::object_t&>().emplace_back(std::string(key), std::move(value)).second;
}

// Whether any byte of `word` is one that JSON does not hold as it is: a
// control code, a byte of a multibyte UTF-8 character, a quote or a
// backslash. Each test is exact for "any byte" (the has-less-than and
// has-zero-byte identities), so eight bytes are looked at in a few
// operations.
constexpr bool anyEscaped(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = ones * 0x80;
  const auto anyBelow = [](std::uint64_t v, std::uint64_t n) {
    return (v - ones * n) & ~v & highs;
  };
  return ((word & highs) | anyBelow(word, 0x20) | anyBelow(word ^ (ones * '"'), 1) |
          anyBelow(word ^ (ones * '\\'), 1)) != 0;
}

// Nearly every text of a report is printable ASCII with no quote or
// backslash, which JSON holds as it is: only the rest goes through the
// library's serializer, which escapes it and checks it as UTF-8.
bool needsEscaping(std::string_view text) {
#ifdef __SSE2__
  // Sixteen bytes at a time: below a space or from 0x80 up (both below a
  // space as signed bytes), a quote, a backslash.
  std::size_t at = 0;
  const auto anyIn = [](__m128i bytes) {
    const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(bad) != 0;
  };
  for (; at + 16 <= text.size(); at += 16) {
    if (anyIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)))) return true;
  }
  if (at == text.size()) return false;
  text.remove_prefix(at);
#endif
  constexpr std::uint64_t spaces = 0x2020202020202020;  // held as they are
  if (text.size() < 8) {
    // A short text is looked at as one word, padded with spaces.
    std::uint64_t word = spaces;
    if (!text.empty()) std::memcpy(&word, text.data(), text.size());
    return anyEscaped(word);
  }
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (anyEscaped(word)) return true;
  }
  if (i == text.size()) return false;
  // The rest within the last eight bytes, some of them looked at again.
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
  return anyEscaped(word);
}

}  // namespace

Json& JsonTreeWriter::place(Json value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return root_;
  }
  Json& container = *open_.back();
  if (container.is_object()) return addMember(container, key_, std::move(value));
  return container.get_ref<Json::array_t&>().emplace_back(std::move(value));
}

CompactJsonWriter::CompactJsonWriter(std::string& out)
    : out_(out), serializer_(nlohmann::detail::output_adapter<char, std::string>(out), ' ') {}

void CompactJsonWriter::write(const Json& value) {
  separate();
  if (const double* number = value.get_ptr<const Json::number_float_t*>()) {
    // A number as the serializer writes it (its own shortest digits, null
    // where it is not finite), without its dispatch on the value's type.
    if (!std::isfinite(*number)) {
      out_ += "null";
    } else {
      std::array<char, 64> digits{};
      const char* end =
          nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), *number);
      out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }
  } else {
    serializer_.dump(value, false, false, 0);
  }
  comma_ = depth_ > 0;
}

void CompactJsonWriter::quoted(std::string_view text, std::string_view after) {
  if (needsEscaping(text)) {
    serializer_.dump(Json(std::string(text)), false, false, 0);
    out_ += after;
    return;
  }
  // A short string is put together first and appended in one piece.
  char joined[128];
  const std::size_t length = text.size() + 2 + after.size();
  if (length > sizeof joined) {
    out_ += '"';
    out_ += text;
    out_ += '"';
    out_ += after;
    return;
  }
  char* to = joined;
  *to++ = '"';
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
  to += text.size();
  *to++ = '"';
  if (!after.empty()) std::memcpy(to, after.data(), after.size());
  out_.append(joined, length);
}

}  // namespace korvanis
