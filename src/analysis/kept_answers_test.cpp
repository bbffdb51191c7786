#include "analysis/kept_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanis {
namespace {

struct Question {
  double a = 0;
  double b = 0;
};

TEST(KeptAnswers, AQuestionAskedAgainGetsTheAnswerKeptWithoutTheWork) {
  KeptAnswers<double, 3> answers;
  int works = 0;
  const auto sum = [&](const Question& q) {
    return answers.answer(bytesOf(q), [&] {
      ++works;
      return q.a + q.b;
    });
  };
  EXPECT_EQ(sum({1, 2}), 3);
  EXPECT_EQ(sum({1, 2}), 3);
  EXPECT_EQ(works, 1);
  // Any bit apart is another question: -0 and 0 compare equal as numbers.
  EXPECT_EQ(sum({2, 1}), 3);
  EXPECT_EQ(sum({-0.0, 2}), 2);
  EXPECT_EQ(sum({0.0, 2}), 2);
  EXPECT_EQ(works, 4);
  // Full: everything is forgotten, and the next question is worked out.
  EXPECT_EQ(sum({1, 2}), 3);
  EXPECT_EQ(works, 5);
  EXPECT_EQ(sum({1, 2}), 3);
  EXPECT_EQ(works, 5);
}

TEST(KeptAnswers, TextsInAQuestionKeepTheirBounds) {
  // "ab" then "c" is not "a" then "bc": each text carries its length.
  std::string first;
  appendBytes(first, std::string("ab"));
  appendBytes(first, std::string_view("c"));
  std::string second;
  appendBytes(second, "a");
  appendBytes(second, std::string("bc"));
  EXPECT_NE(first, second);
  std::string again;
  appendBytes(again, "ab");
  appendBytes(again, "c");
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace korvanis
