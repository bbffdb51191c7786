// Answers kept for the questions a run asks again and again, such as the
// loop and the amplitude of the same few circuits over a batch of designs.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace korvanis {

// A map from a question to its answer, worked out the first time it is
// asked. A question is compared and hashed as its bytes, so only a question
// asked bit for bit again is answered from the map, with exactly the answer
// the work gave: it must be a plain record of numbers without padding
// (each user checks its size). When the map holds `capacity` answers it
// forgets them all at once, so that it stays small whatever a run asks.
template <typename Question, typename Answer, std::size_t capacity>
class KeptAnswers {
  static_assert(std::is_trivially_copyable_v<Question>);

 public:
  // The answer to `question`, from `work(question)` when it is not kept.
  template <typename Work>
  const Answer& answer(const Question& question, Work&& work) {
    if (const auto kept = answers_.find(Bytes{question}); kept != answers_.end())
      return kept->second;
    if (answers_.size() >= capacity) answers_.clear();
    return answers_.emplace(Bytes{question}, work(question)).first->second;
  }

  [[nodiscard]] std::size_t size() const { return answers_.size(); }

 private:
  struct Bytes {
    Question question;
    bool operator==(const Bytes& other) const {
      return std::memcmp(&question, &other.question, sizeof question) == 0;
    }
  };
  struct Hash {
    std::size_t operator()(const Bytes& bytes) const {
      return std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(&bytes.question), sizeof bytes.question));
    }
  };
  std::unordered_map<Bytes, Answer, Hash> answers_;
};

}  // namespace korvanis
