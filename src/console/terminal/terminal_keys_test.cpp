#include "console/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanis::terminal {
namespace {

std::vector<Key> decode(const std::string& bytes, const char* term = "xterm-256color") {
  return decodeTypedKeys(bytes, term);
}

struct Typed {
  std::string bytes;
  Key key;
};

TEST(TerminalKeys, TypedSequencesGiveThePcKeysOfTheLineEditor) {
  const std::vector<Typed> cases = {
      {"a", Key::ordinary('a')},
      {"Q", Key::ordinary('Q')},
      {std::string(1, '\x01'), keys::ctrlLetter('A')},
      {std::string(1, '\x03'), keys::ctrlC},
      {std::string(1, '\x02'), Key::ordinary(code::ctrlB)},
      {std::string(1, '\x12'), Key::ordinary(code::ctrlR)},
      {std::string(1, '\x1a'), keys::ctrlLetter('Z')},
      {std::string(1, '\x08'), keys::backspace},
      {std::string(1, '\x7f'), keys::backspace},
      {"\t", keys::tab},
      {"\r", keys::enter},
      {"\n", keys::lineFeed},
      {"\x1b", keys::escape},
      {std::string(1, '\x1c'), Key::ordinary(code::ctrlBackslash)},
      {std::string(1, '\x1d'), Key::ordinary(code::ctrlRightBracket)},
      {"\x1b[A", keys::up},
      {"\x1b[B", keys::down},
      {"\x1b[C", keys::right},
      {"\x1b[D", keys::left},
      {"\x1bOD", keys::left},
      {"\x1b[H", keys::home},
      {"\x1b[F", keys::end},
      {"\x1b[1~", keys::home},
      {"\x1b[4~", keys::end},
      {"\x1b[2~", keys::insert},
      {"\x1b[3~", keys::del},
      {"\x1b[5~", keys::pageUp},
      {"\x1b[6~", keys::pageDown},
      {"\x1b[1;5D", keys::ctrlLeft},
      {"\x1b[1;5C", keys::ctrlRight},
      {"\x1b[1;5H", keys::ctrlHome},
      {"\x1b[1;5F", keys::ctrlEnd},
      {"\x1b[5;5~", keys::ctrlPageUp},
      {"\x1b[6;5~", keys::ctrlPageDown},
      {"\x1bOP", keys::function(1)},
      {"\x1b[21~", keys::function(10)},
      {"\x1b[23~", keys::function(11)},
      {"\x1b[24~", keys::function(12)},
      {"\x1b[Z", Key::extended(0x0F)},
      {"\x1bx", Key::extended(0x2D)},
      {"\xce\xa9", Key::ordinary(234)},    // Ω
      {"\xc3\xa9", Key::ordinary(130)},    // é
      {"\xe2\x98\xba", Key::ordinary(1)},  // ☺ is code 1 of the PC
  };
  for (const Typed& typed : cases) {
    const auto keys = decode(typed.bytes);
    ASSERT_EQ(keys.size(), 1U) << "bytes " << testing::PrintToString(typed.bytes);
    EXPECT_EQ(keys[0], typed.key) << "bytes " << testing::PrintToString(typed.bytes) << " gave "
                                  << int(keys[0].character) << "/" << int(keys[0].scanCode);
  }
}

TEST(TerminalKeys, TmuxKeySequencesGiveTheSameKeys) {
  EXPECT_EQ(decode("\x1b[1~\x1b[4~\x1b[1;5D\x1b[6;5~", "screen"),
            (std::vector<Key>{keys::home, keys::end, keys::ctrlLeft, keys::ctrlPageDown}));
}

TEST(TerminalKeys, KeysWithoutAPcCounterpartAreDroppedAndNulIsNoBreak) {
  // NUL (Ctrl-Space) must not become code 0, which the program reads as Break.
  EXPECT_EQ(decode(std::string(1, '\0')), std::vector<Key>{Key::ordinary(' ')});
  EXPECT_TRUE(decode("\xe2\x82\xac").empty());  // € is not in code page 437
  EXPECT_TRUE(decode("\x1b[?62;4c").empty());   // a late terminal answer
}

TEST(TerminalKeys, InputLongerThanTheDecodersBufferIsAllDecoded) {
  std::string typed;
  for (int i = 0; i < 3000; ++i) typed += "a\x1b[1;5D";
  const auto keys = decode(typed);
  ASSERT_EQ(keys.size(), 6000U);
  EXPECT_EQ(keys[5998], Key::ordinary('a'));
  EXPECT_EQ(keys[5999], keys::ctrlLeft);
  // A sequence longer than the buffer is dropped or taken apart, and the
  // keys after it still arrive.
  EXPECT_EQ(decode("\x1b[" + std::string(600, '1') + "~a"), std::vector<Key>{Key::ordinary('a')});
  EXPECT_EQ(decode("\x1b]" + std::string(600, '1') + "\x1b\\x"),
            std::vector<Key>{Key::ordinary('x')});
}

TEST(TerminalKeys, ASequenceSplitBetweenReadsWaitsForItsRest) {
  TypedKeyDecoder decoder("xterm");
  std::vector<Key> keys;
  const auto take = [&keys](Key key) { keys.push_back(key); };
  const PushedBytes first = decoder.push("x\x1b[1;", take);
  EXPECT_TRUE(first.keyDecoded);
  EXPECT_TRUE(first.unfinished);
  EXPECT_EQ(keys, std::vector<Key>{Key::ordinary('x')});
  const PushedBytes rest = decoder.push("5D", take);
  EXPECT_TRUE(rest.keyDecoded);
  EXPECT_FALSE(rest.unfinished);
  EXPECT_EQ(keys, (std::vector<Key>{Key::ordinary('x'), keys::ctrlLeft}));
  // A lone ESC is the Escape key once its wait has run out.
  EXPECT_TRUE(decoder.push("\x1b", take).unfinished);
  decoder.flush(take);
  EXPECT_EQ(keys.back(), keys::escape);
}

// libtermkey itself would crash or read unset memory on these; no key sends
// them.
TEST(TerminalKeys, CsiSequencesThatLibtermkeyMisreadsAreDropped) {
  EXPECT_EQ(decode("a\x1b[%Sb"), (std::vector<Key>{Key::ordinary('a'), Key::ordinary('b')}));
  EXPECT_EQ(decode("\x1b[ A\x1b[?1;2%S\x1b[>A\x1b[\xc3(Z\x1b[u\x1b[;5u\x1b[1;5D"),
            std::vector<Key>{keys::ctrlLeft});
  // A control string hides what looks like a sequence; 8-bit controls are
  // dropped, so what follows them is plain text.
  EXPECT_EQ(decode("\x1b]\x1b[>A\x1b\\a"), std::vector<Key>{Key::ordinary('a')});
  EXPECT_EQ(decode("\x9d\x9b\x9c\x9b=B"),
            (std::vector<Key>{Key::ordinary('='), Key::ordinary('B')}));
  EXPECT_EQ(decode("\x1b[97u"), std::vector<Key>{Key::ordinary('a')});  // CSI u keys still work
  // Split between reads, and 0x9B inside a UTF-8 character is no CSI.
  TypedKeyDecoder decoder("xterm");
  std::vector<Key> keys;
  const auto take = [&keys](Key key) { keys.push_back(key); };
  decoder.push("\x1b[1", take);
  decoder.push("%", take);
  decoder.push("S\xe2\x80\x9b%", take);
  decoder.flush(take);
  EXPECT_EQ(keys, std::vector<Key>{Key::ordinary('%')});  // U+201B is not in code page 437
}

TEST(TerminalKeys, ModifiedFunctionKeysTakeTheirPcScanCodes) {
  struct Case {
    int number;
    int modifiers;
    std::uint8_t scan;
  };
  const Case cases[] = {
      {1, 0, 0x3B},
      {10, 0, 0x44},
      {11, 0, 0x85},
      {12, 0, 0x86},
      {1, TERMKEY_KEYMOD_SHIFT, 0x54},
      {1, TERMKEY_KEYMOD_CTRL, 0x5E},
      {2, TERMKEY_KEYMOD_ALT, 0x69},
      {12, TERMKEY_KEYMOD_CTRL, 0x8A},
      {13, 0, 0x54},
  };
  for (const Case& c : cases) {
    TermKeyKey key{};
    key.type = TERMKEY_TYPE_FUNCTION;
    key.code.number = c.number;
    key.modifiers = c.modifiers;
    EXPECT_EQ(pcKeyFor(key), Key::extended(c.scan)) << "F" << c.number << " mods " << c.modifiers;
  }
  TermKeyKey mouse{};
  mouse.type = TERMKEY_TYPE_MOUSE;
  EXPECT_FALSE(pcKeyFor(mouse).has_value());
}

}  // namespace
}  // namespace korvanis::terminal
