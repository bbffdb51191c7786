#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace korvanis {
namespace {

using Writes = std::function<void(JsonWriter&)>;

Json treeOf(const Writes& writes) {
  JsonTreeWriter tree;
  writes(tree);
  return tree.take();
}

std::string compactOf(const Writes& writes) {
  std::string text;
  CompactJsonWriter compact(text);
  writes(compact);
  return text;
}

// The compact writer's text is what the tree the same calls build dumps,
// byte for byte: the single run prints the tree, a batch line the text.
TEST(JsonWriter, CompactTextIsTheDumpOfTheSameTree) {
  const struct {
    const char* name;
    Writes writes;
  } cases[] = {
      {"scalars",
       [](JsonWriter& out) {
         out.beginObject();
         out.member("whole", 1000.0);
         out.member("small", 3.3e-6);
         out.member("unrounded", 4e-7 * 1.0000000000000002);
         out.member("negative", -0.4589);
         out.member("integer", std::int64_t{-7});
         out.member("unsigned", std::numeric_limits<std::uint64_t>::max());
         out.member("yes", true);
         out.member("no", false);
         out.member("none", nullptr);
         out.member("infinite", std::numeric_limits<double>::infinity());
         out.endObject();
       }},
      {"nesting and empty containers",
       [](JsonWriter& out) {
         out.beginObject();
         out.beginArray("warnings");
         out.endArray();
         out.beginObject("check");
         out.endObject();
         out.beginArray("parts");
         int i = 0;
         for (std::string_view reference : {"R0", "R1", "R2"}) {
           out.beginObject();
           out.textMember("reference", reference);
           out.beginArray("values");
           out.write(i);
           out.beginArray();
           out.endArray();
           out.writeString("x");
           out.endArray();
           out.endObject();
           ++i;
         }
         out.endArray();
         out.beginObject("last");
         out.beginObject("inner");
         out.member("low", 2.87234);
         out.endObject();
         out.endObject();
         out.endObject();
       }},
      {"texts that need escaping",
       [](JsonWriter& out) {
         out.beginObject();
         out.textMember("plain", "Wien bridge series resistor, with C1");
         out.textMember("quote", "OP\"27");
         out.textMember("backslash", "a\\b");
         out.textMember("controls", std::string("tab\there\nnul\0end", 16));
         out.textMember("utf8",
                        "8.66 K\xCE\xA9 \xC2\xB1"
                        "15 V");
         out.textMember("", "");
         out.textMember("key \"quoted\"", "x");
         out.endObject();
       }},
      {"a whole tree written as a value",
       [](JsonWriter& out) {
         out.beginArray();
         out.write(Json{{"b", 1}, {"a", {1, 2, "three"}}});
         out.write(Json::array());
         out.endArray();
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(compactOf(c.writes), treeOf(c.writes).dump()) << c.name;
}

// Texts are looked at sixteen or eight bytes at a time, the end of a long
// one within its last eight bytes and a short one as a single word: every
// byte, at every place of a text of each length about those sizes, in a
// value or a key, is escaped (or refused, when it is not UTF-8) as the
// library does it.
TEST(JsonWriter, EveryByteAnywhereInATextIsEscapedAsDumpEscapesIt) {
  for (const std::size_t length : {1U, 7U, 8U, 9U, 15U, 16U, 17U, 19U, 24U, 31U, 32U, 33U, 40U}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t place = 0; place < length; ++place) {
        std::string text(length, 'a');
        text[place] = static_cast<char>(byte);
        for (const bool asKey : {false, true}) {
          const Writes writes = [&](JsonWriter& out) {
            if (asKey) {
              out.beginObject();
              out.textMember(text, "x");
              out.endObject();
            } else {
              out.writeString(text);
            }
          };
          std::string expected;
          try {
            expected = treeOf(writes).dump();
          } catch (const nlohmann::json::type_error&) {
            EXPECT_THROW(compactOf(writes), nlohmann::json::type_error)
                << byte << " at " << place << " of " << length;
            continue;
          }
          EXPECT_EQ(compactOf(writes), expected) << byte << " at " << place << " of " << length;
        }
      }
    }
  }
}

TEST(JsonWriter, TopLevelValuesFollowOneAnotherWithoutACommaBetween) {
  std::string text;
  CompactJsonWriter compact(text);
  for (int line = 0; line < 2; ++line) {
    compact.beginObject();
    compact.member("line", line);
    compact.endObject();
    text += '\n';
  }
  compact.writeString("last");
  EXPECT_EQ(text, "{\"line\":0}\n{\"line\":1}\n\"last\"");
}

// Kept values are written again from their text, first in their object
// or array or after other values, and the text is the tree's dump in
// every place; at the top a value is a text of its own and is written
// afresh each time.
TEST(JsonWriter, KeptValuesAreWrittenAgainAsTheTreeDumpsThem) {
  int works = 0;
  const auto part = [&](JsonWriter& out, std::string_view inputs, double value) {
    out.keptValues(inputs, [&] {
      ++works;
      out.beginObject();
      out.member("value", value);
      out.textMember("unit", "ohm");
      out.endObject();
      out.writeString("after");
    });
  };
  const auto members = [&](JsonWriter& out, std::string_view inputs) {
    out.keptValues(inputs, [&] {
      ++works;
      out.member("gbwHz", 1e6);
      out.beginObject("rails");
      out.member("low", -2.5);
      out.endObject();
    });
  };
  const Writes line = [&](JsonWriter& out) {
    out.beginObject();
    // Nothing written, nothing kept: no comma for it, before or after.
    out.keptValues("nothing", [] {});
    members(out, "members");
    out.keptValues("nothing", [] {});
    out.beginArray("parts");
    part(out, "47", 47);
    part(out, "68", 68);
    part(out, "47", 47);
    out.endArray();
    out.member("line", 2);
    members(out, "members");
    out.endObject();
  };
  const std::string expected = treeOf(line).dump();
  std::string text;
  CompactJsonWriter compact(text);
  for (int row = 0; row < 3; ++row) {
    text.clear();
    works = 0;
    line(compact);
    EXPECT_EQ(text, expected) << "row " << row;
    // The first row works out each kept value once, the others none.
    EXPECT_EQ(works, row == 0 ? 3 : 0) << "row " << row;
  }
  works = 0;
  for (int row = 0; row < 2; ++row) {
    text.clear();
    part(compact, "47", 47);
    EXPECT_EQ(text, "{\"value\":47.0,\"unit\":\"ohm\"}\"after\"");
  }
  EXPECT_EQ(works, 2);
}

// A text that is not UTF-8 fails as dump() fails; after a restart the
// writer begins a fresh value, as a batch's next row needs.
TEST(JsonWriter, MalformedUtf8ThrowsAndARestartBeginsAfresh) {
  const Writes broken = [](JsonWriter& out) {
    out.beginObject();
    out.beginArray("parts");
    out.writeString("\xFF\xFE");
  };
  EXPECT_THROW(treeOf(broken).dump(), nlohmann::json::type_error);
  std::string text;
  CompactJsonWriter compact(text);
  EXPECT_THROW(broken(compact), nlohmann::json::type_error);
  text.clear();
  compact.restart();
  compact.beginObject();
  compact.member("line", 2);
  compact.endObject();
  EXPECT_EQ(text, "{\"line\":2}");
}

}  // namespace
}  // namespace korvanis
