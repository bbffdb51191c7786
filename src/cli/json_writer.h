// Where the reports' JSON goes, value by value and in the order it is
// printed: into a tree, which a single design prints indented, or straight
// to compact text, a batch run's line, with no tree between. The reports
// describe their objects once, through JsonWriter, and serve both.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "analysis/kept_answers.h"

namespace korvanis {

// The JSON of a design: objects keep their keys in the order they were
// added, so the output reads inputs, targets, chosen, parts, check, and
// whatever later steps add after them.
using Json = nlohmann::ordered_json;

class JsonWriter {
 public:
  JsonWriter() = default;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  virtual ~JsonWriter() = default;

  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  // The name of the object member whose value comes next.
  virtual void key(std::string_view name) = 0;
  // Any value: a number, a bool or null as a rule; a whole tree is
  // written as it stands.
  virtual void write(const Json& value) = 0;
  // A string, written without first becoming a value of its own.
  virtual void writeString(std::string_view text) = 0;

  void beginObject(std::string_view name) {
    key(name);
    beginObject();
  }
  void beginArray(std::string_view name) {
    key(name);
    beginArray();
  }
  void member(std::string_view name, const Json& value) {
    key(name);
    write(value);
  }
  void textMember(std::string_view name, std::string_view text) {
    key(name);
    writeString(text);
  }

  // Writes the values that `write` writes through this writer, one or
  // more in the same object or array (members or elements), where they are
  // made of `inputs` alone: the bytes of everything `write` reads (see
  // appendBytes in analysis/kept_answers.h). A writer of compact text keeps their text and,
  // given the same inputs again, writes the text kept: a batch writes the
  // same op-amp and the same parts row after row.
  template <typename Write>
  void keptValues(std::string_view inputs, Write&& write) {
    if (writeKept(inputs)) return;
    const std::size_t mark = beginKeeping();
    write();
    endKeeping(inputs, mark);
  }

 protected:
  // Writes the values kept for `inputs`; false where none are kept.
  virtual bool writeKept(std::string_view /*inputs*/) { return false; }
  // Where the text of the values written next begins, and keeping it once
  // they are written.
  virtual std::size_t beginKeeping() { return 0; }
  virtual void endKeeping(std::string_view /*inputs*/, std::size_t /*mark*/) {}
};

// Builds the tree, for printing indented or for looking into.
// (The implicit constructor is noexcept; the exception check follows
// nlohmann::json's default constructor into code that throws only on types
// it is not given.)
class JsonTreeWriter final : public JsonWriter {  // NOLINT(bugprone-exception-escape)
 public:
  using JsonWriter::beginArray;
  using JsonWriter::beginObject;
  void beginObject() override { open(Json::object()); }
  void endObject() override { open_.pop_back(); }
  void beginArray() override { open(Json::array()); }
  void endArray() override { open_.pop_back(); }
  void key(std::string_view name) override { key_ = name; }
  void write(const Json& value) override { place(value); }
  void writeString(std::string_view text) override { place(Json(std::string(text))); }

  // The value written, once every object and array is closed.
  [[nodiscard]] Json take() { return std::move(root_); }

 private:
  Json& place(Json value);
  void open(Json container) { open_.push_back(&place(std::move(container))); }

  Json root_;
  // The objects and arrays not yet closed, outermost first. Only the
  // innermost grows, so the pointers to those around it stay valid.
  std::vector<Json*> open_;
  std::string key_;
};

// Appends compact JSON to a string, byte for byte what Json::dump() prints
// for the tree the same calls would build. A value's text goes into the
// writer's own buffer, whose room is kept from value to value, and onto the
// string when the value is finished.
class CompactJsonWriter final : public JsonWriter {
 public:
  explicit CompactJsonWriter(std::string& out);
  using JsonWriter::beginArray;
  using JsonWriter::beginObject;

  // Forgets a value left unfinished, by a write that threw, so that the
  // next begins afresh.
  void restart() {
    depth_ = 0;
    comma_ = false;
  }

  void beginObject() override { open('{'); }
  void endObject() override { close('}'); }
  void beginArray() override { open('['); }
  void endArray() override { close(']'); }
  void key(std::string_view name) override;
  void write(const Json& value) override;
  void writeString(std::string_view text) override;

 protected:
  bool writeKept(std::string_view inputs) override;
  std::size_t beginKeeping() override;
  void endKeeping(std::string_view inputs, std::size_t mark) override;

 public:
  // The text of a recent key or number, with a comma before it.
  struct Recent {
    std::uint64_t tag = 0;    // a number's bits, or a key's length
    std::uint8_t length = 0;  // 0: not yet known
    std::array<char, 79> text{};
  };

 private:
  // A value at the top begins a text of its own.
  void begin() {
    if (depth_ == 0) used_ = 0;
  }
  // Room for `count` bytes at the end of the text.
  char* room(std::size_t count) {
    if (buffer_.size() - used_ < count) grow(count);
    return buffer_.data() + used_;
  }
  void grow(std::size_t count);
  void open(char bracket) {
    begin();
    char* to = room(2);
    if (comma_) *to++ = ',';
    *to++ = bracket;
    used_ = static_cast<std::size_t>(to - buffer_.data());
    ++depth_;
    comma_ = false;
  }
  void close(char bracket) {
    *room(1) = bracket;
    ++used_;
    --depth_;
    ended();
  }
  // A value ended: the next in its container needs a comma, and one at
  // the top is finished.
  void ended() {
    comma_ = depth_ > 0;
    if (depth_ == 0) out_.append(buffer_.data(), used_);
  }
  // Appends a recent text, with its comma where one is due.
  void appendRecent(const Recent& recent) {
    char* to = room(recent.text.size());
    const std::size_t skip = comma_ ? 0 : 1;
    std::memcpy(to, recent.text.data() + skip, recent.text.size() - 1);
    used_ += recent.length - skip;
  }
  // `text` as a JSON string through the library's serializer, which
  // escapes it and checks it as UTF-8 (its JSON kept for the text), then
  // `after`.
  void escaped(std::string_view text, std::string_view after);
  // Appends what the serializer wrote, with the comma due before it.
  void serialized();
  // Appends `json` and then `after`, with the comma due before them.
  void append(std::string_view json, std::string_view after);

  std::string& out_;
  std::vector<char> buffer_;  // the text of the value being written
  std::size_t used_ = 0;      // the bytes of `buffer_` written
  std::string serializerText_;
  int depth_ = 0;  // the objects and arrays open
  // Whether a value was the last thing written in the innermost object or
  // array, so that what follows needs a comma before it. Values at the top
  // are separate texts: a batch writes one a line.
  bool comma_ = false;
  nlohmann::detail::serializer<Json> serializer_;
  // The texts of the keys (the same few names, at the same addresses, row
  // after row) and of the numbers written again and again, each slot taken
  // by the last that hashes to it.
  std::vector<Recent> keys_;
  std::vector<Recent> numbers_;
  // The texts of kept values (keptValues), by their inputs, each without
  // the comma before it.
  struct InputsHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view inputs) const {
      return std::hash<std::string_view>{}(inputs);
    }
  };
  std::unordered_map<std::string, std::string, InputsHash, std::equal_to<>> kept_;
  // The JSON of the texts the serializer escaped, by the texts.
  std::unordered_map<std::string, std::string, InputsHash, std::equal_to<>> escapedTexts_;
};

}  // namespace korvanis
