#include "cli/json_writer.h"

namespace korvanis {

namespace {

// Appends `key` to `object` without looking for it first, as operator[]
// would: the writers' callers give each key of an object once.
Json& addMember(Json& object, std::string_view key, Json value) {
  return object.get_ref<Json::object_t&>().emplace_back(std::string(key), std::move(value)).second;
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
  // Nearly every text of a report is printable ASCII with no quote or
  // backslash, which JSON holds as it is; the rest is escaped, and
  // checked as UTF-8, by the library's serializer.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      serializer_.dump(Json(std::string(text)), false, false, 0);
      return;
    }
  }
  out_ += '"';
  out_ += text;
  out_ += '"';
}

}  // namespace korvanis
