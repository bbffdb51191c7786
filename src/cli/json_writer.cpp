#include "cli/json_writer.h"

#include <cstdint>
#include <cstring>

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

constexpr bool escaped(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\';
}

// Nearly every text of a report is printable ASCII with no quote or
// backslash, which JSON holds as it is: only the rest goes through the
// library's serializer, which escapes it and checks it as UTF-8.
bool needsEscaping(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (anyEscaped(word)) return true;
  }
  for (; i < text.size(); ++i) {
    if (escaped(text[i])) return true;
  }
  return false;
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
  serializer_.dump(value, false, false, 0);
  comma_ = depth_ > 0;
}

void CompactJsonWriter::quoted(std::string_view text) {
  if (needsEscaping(text)) {
    serializer_.dump(Json(std::string(text)), false, false, 0);
    return;
  }
  out_ += '"';
  out_ += text;
  out_ += '"';
}

}  // namespace korvanis
