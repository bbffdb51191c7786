#include "analysis/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvanis {
namespace {

TEST(VisibleText, ControlsAndBrokenUtf8AreEscapedAndTheRestKept) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string_view visible;
  } cases[] = {
      {"NE5534, 10 kHz", "NE5534, 10 kHz"},
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"a\0b"s, "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI
      {"\xc2\xa0\xce\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc2\xa0\xce\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xe2\x82", "\\xe2\\x82"},                    // cut short
      {"\xe2\x82x", "\\xe2\\x82x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleText(c.text), c.visible) << c.visible;
    // The check without the copy agrees with it: the text is visible as it
    // stands exactly where nothing was escaped.
    EXPECT_EQ(isVisibleText(c.text), c.text == c.visible) << c.visible;
  }
  EXPECT_EQ(visibleText("two\r\nlines\n\t\x1b", LineBreaks::keep), "two\r\nlines\n\\x09\\x1b");
  EXPECT_TRUE(isVisibleText("two\r\nlines\n", LineBreaks::keep));
  EXPECT_FALSE(isVisibleText("two\r\nlines\n"));
  EXPECT_TRUE(isVisibleText(""));
}

// A long text is judged whole: a byte that is escaped is found wherever it
// stands, and well-formed UTF-8 anywhere leaves the text visible.
TEST(VisibleText, ALongTextIsJudgedAtEveryPosition) {
  const std::string printable = " ~Maker, document SLOS070, rev. D ~";
  const struct {
    std::string_view inserted;
    bool visible;
  } insertions[] = {
      {"\x1f", false},    {"\x7f", false},
      {"\x80", false},    {"\xc2\x9b", false},
      {"\xff", false},    {std::string_view("\0", 1), false},
      {"\xce\xa9", true}, {"\xe2\x82\xac", true},
      {"\x20", true},     {"\xf0\x9f\x98\x80", true},
  };
  for (const auto& insertion : insertions) {
    for (std::size_t at = 0; at <= printable.size(); ++at) {
      std::string text = printable;
      text.insert(at, insertion.inserted);
      SCOPED_TRACE(visibleText(text));
      EXPECT_EQ(isVisibleText(text), insertion.visible);
      EXPECT_EQ(visibleText(text) == text, insertion.visible);
    }
  }
  EXPECT_TRUE(isVisibleText(printable));
}

}  // namespace
}  // namespace korvanis
