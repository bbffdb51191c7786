#include "cli/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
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

namespace {

constexpr std::size_t recentSlots = 1024;

std::size_t slotOf(std::uint64_t hash) {
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15U) >> 54);  // 10 bits
}

}  // namespace

CompactJsonWriter::CompactJsonWriter(std::string& out)
    : out_(out),
      buffer_(4096),
      serializer_(nlohmann::detail::output_adapter<char, std::string>(serializerText_), ' '),
      keys_(recentSlots),
      numbers_(recentSlots) {}

void CompactJsonWriter::grow(std::size_t count) {
  buffer_.resize(std::max(used_ + count, 2 * buffer_.size()));
}

void CompactJsonWriter::key(std::string_view name) {
  begin();
  // The slot is found by the key's address; it is the key's only when it
  // holds the same text.
  Recent& recent = keys_[slotOf(reinterpret_cast<std::uintptr_t>(name.data()) ^ name.size())];
  const bool same = recent.length != 0 && recent.tag == name.size() &&
                    std::string_view(recent.text.data() + 2, name.size()) == name;
  if (!same) {
    if (name.size() + 4 > recent.text.size() || needsEscaping(name)) {
      escaped(name, ":");
      comma_ = false;
      return;
    }
    char* to = recent.text.data();
    *to++ = ',';
    *to++ = '"';
    std::memcpy(to, name.data(), name.size());
    to += name.size();
    *to++ = '"';
    *to++ = ':';
    recent.length = static_cast<std::uint8_t>(to - recent.text.data());
    recent.tag = name.size();
  }
  appendRecent(recent);
  comma_ = false;
}

void CompactJsonWriter::write(const Json& value) {
  begin();
  if (const double* number = value.get_ptr<const Json::number_float_t*>()) {
    // A number as the serializer writes it (its own shortest digits, null
    // where it is not finite), without its dispatch on the value's type.
    const auto bits = std::bit_cast<std::uint64_t>(*number);
    Recent& recent = numbers_[slotOf(bits)];
    if (recent.length == 0 || recent.tag != bits) {
      char* to = recent.text.data();
      *to++ = ',';
      if (!std::isfinite(*number)) {
        constexpr std::string_view null = "null";
        to = std::copy(null.begin(), null.end(), to);
      } else {
        to = nlohmann::detail::to_chars(to, recent.text.data() + recent.text.size(), *number);
      }
      recent.length = static_cast<std::uint8_t>(to - recent.text.data());
      recent.tag = bits;
    }
    appendRecent(recent);
  } else {
    serializerText_.clear();
    serializer_.dump(value, false, false, 0);
    serialized();
  }
  ended();
}

void CompactJsonWriter::writeString(std::string_view text) {
  begin();
  if (needsEscaping(text)) {
    escaped(text, {});
  } else {
    char* to = room(text.size() + 3);
    char* const from = to;
    if (comma_) *to++ = ',';
    *to++ = '"';
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to += text.size();
    *to++ = '"';
    used_ += static_cast<std::size_t>(to - from);
  }
  ended();
}

namespace {

// The kept values' texts are forgotten all at once when there are this
// many, so that they stay small whatever a run writes.
constexpr std::size_t keptTexts = 1024;
// No values are kept from here: one written at the top is a text of its own.
constexpr std::size_t notKept = static_cast<std::size_t>(-1);

}  // namespace

bool CompactJsonWriter::writeKept(std::string_view inputs) {
  if (depth_ == 0) return false;
  const auto kept = kept_.find(inputs);
  if (kept == kept_.end()) return false;
  const std::string& text = kept->second;
  char* to = room(text.size() + 1);
  if (comma_) *to++ = ',';
  to = std::copy(text.begin(), text.end(), to);
  used_ = static_cast<std::size_t>(to - buffer_.data());
  ended();
  return true;
}

std::size_t CompactJsonWriter::beginKeeping() {
  if (depth_ == 0) return notKept;
  // The comma due before the values is not part of their text.
  return used_ + (comma_ ? 1 : 0);
}

void CompactJsonWriter::endKeeping(std::string_view inputs, std::size_t mark) {
  // Nothing written is nothing to keep: the writing is done again.
  if (mark == notKept || depth_ == 0 || mark >= used_) return;
  if (kept_.size() >= keptTexts) kept_.clear();
  kept_.insert_or_assign(std::string(inputs), std::string(buffer_.data() + mark, used_ - mark));
}

void CompactJsonWriter::escaped(std::string_view text, std::string_view after) {
  // The few texts that need the serializer (a warning's "µs", a name with
  // a quote) come again and again in a batch: their JSON is kept. A text
  // that is not UTF-8 throws before anything is kept.
  auto kept = escapedTexts_.find(text);
  if (kept == escapedTexts_.end()) {
    serializerText_.clear();
    serializer_.dump(Json(std::string(text)), false, false, 0);
    if (escapedTexts_.size() >= keptTexts) escapedTexts_.clear();
    kept = escapedTexts_.emplace(std::string(text), serializerText_).first;
  }
  append(kept->second, after);
}

void CompactJsonWriter::serialized() {
  append(serializerText_, {});
}

void CompactJsonWriter::append(std::string_view json, std::string_view after) {
  char* to = room(json.size() + after.size() + 1);
  if (comma_) *to++ = ',';
  to = std::copy(json.begin(), json.end(), to);
  to = std::copy(after.begin(), after.end(), to);
  used_ = static_cast<std::size_t>(to - buffer_.data());
}

}  // namespace korvanis
