// Answers kept for the questions a run asks again and again, such as the
// loop and the amplitude of the same few circuits over a batch of designs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace korvanis {

// The bytes of a record of numbers, as the question of KeptAnswers: it
// must have no padding (each user checks its size).
template <typename Record>
std::string_view bytesOf(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// Appends the bytes of `value` to a question: a record of numbers as its
// bytes (bytesOf), a text as its length and its bytes.
template <typename Value>
void appendBytes(std::string& bytes, const Value& value) {
  if constexpr (std::is_convertible_v<const Value&, std::string_view>) {
    const std::string_view text = value;
    appendBytes(bytes, text.size());
    bytes.append(text);
  } else {
    bytes.append(bytesOf(value));
  }
}

// A map from a question, the bytes of everything the work that answers it
// reads, to its answer, worked out the first time it is asked. Only a
// question asked byte for byte again is answered from the map, with
// exactly the answer the work gave. When the map holds `capacity` answers
// it forgets them all at once, so that it stays small whatever a run asks.
template <typename Answer, std::size_t capacity>
class KeptAnswers {
 public:
  // The answer to `question`, from `work()` when it is not kept.
  template <typename Work>
  const Answer& answer(std::string_view question, Work&& work) {
    if (const auto kept = answers_.find(question); kept != answers_.end()) return kept->second;
    if (answers_.size() >= capacity) answers_.clear();
    return answers_.emplace(std::string(question), work()).first->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const {
      return std::hash<std::string_view>{}(bytes);
    }
  };
  std::unordered_map<std::string, Answer, Hash, std::equal_to<>> answers_;
};

}  // namespace korvanis
