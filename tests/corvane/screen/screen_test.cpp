/*
 * Checks the key codes that the editor reads in place of terminal events, along with the result
 * type and the character filter used for display. CodesOf turns an event into zero or more codes,
 * CodeRune turns a code into the character it types, if there is one, and CodeName gives the text
 * for messages. The tables share values, so a change to the code layout can show up in several of
 * them.
 */
#include "corvane/screen/screen.h"

#include <gtest/gtest.h>

namespace corvane::screen {
namespace {

// The project's one convention: success converts to true.
TEST(Result, SuccessIsTrue) {
  EXPECT_TRUE(Status{});
  const Status bad = failed("gone");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "gone");
  EXPECT_FALSE(bad.error().endOfInput);
  const Result<int> three = 3;
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, 3);
  // The end of input is a failure too, told apart from other errors by its flag rather than by its
  // message.
  const Result<int> end = endOfInput();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().endOfInput);
}

// An empty `codes` means that the event produces no key at all.
struct CodesCase {
  const char* what;
  Event ev;
  std::vector<Code> codes;
};

// Alt becomes an Escape code in front of the key, so Alt with Ctrl-[ gives Escape twice. Named
// keys lie above 0x1FFFFF, clear of characters: Enter is 2 << 21, or 0x400000.
TEST(CodesOf, Table) {
  const CodesCase cases[] = {
      {"plain rune", {KeyRune, U'x'}, {U'x'}},
      {"ctrl shift a equals ctrl a", {KeyRune, U'A', ModCtrl | ModShift}, {CodeCtrl + 'a'}},
      {"ctrl a", {KeyRune, U'a', ModCtrl}, {CodeCtrl + 'a'}},
      {"alt x", {KeyRune, U'x', ModAlt}, {CodeEscape, U'x'}},
      {"alt ctrl [", {KeyRune, U'[', ModAlt | ModCtrl}, {CodeEscape, CodeEscape}},
      {"shift tab is a key of its own", {KeyTab, 0, ModShift}, {CodeBackTab}},
      {"ctrl shift tab", {KeyTab, 0, ModShift | ModCtrl}, {CodeTab + CodeCtrl}},
      {"ctrl enter", {KeyEnter, 0, ModCtrl}, {0x4000006A}},
      {"enter", {KeyEnter}, {0x400000}},
      {"ctrl ?", {KeyRune, U'?', ModCtrl}, {0x800000}},
      {"backspace", {KeyBackspace}, {0x800000}},
      {"ctrl grave", {KeyRune, 0x60, ModCtrl}, {CodeCtrl + 0x60}},
      {"ctrl up", {KeyUp, 0, ModCtrl}, {CodeCtrl + 0xC00000}},
      {"f12", {KeyF12}, {Code{27} << 21}},
      {"alt tap", {KeyAltTap}, {}},
      {"none", {KeyNone}, {}},
      {"mouse", {KeyMouse}, {}},
      {"unknown key", {99}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodesOf(c.ev), c.codes) << c.what;
}

TEST(CodeRune, Table) {
  // Ctrl keeps the low five bits of a letter, so a (97) and A (65) both give 1. Ctrl-@ gives a
  // present 0, which differs from the nullopt of keys that type nothing.
  const std::pair<Code, std::optional<char32_t>> cases[] = {
      {U'x', U'x'},
      {0x1FFFFF, 0x1FFFFF},
      {CodeEnter, 13},
      {CodeTab, 9},
      {CodeBackspace, 127},
      {CodeEscape, 27},
      {CodeCtrl + 'a', 1},
      {CodeCtrl + 'A', 1},
      {CodeCtrl + '@', 0},
      {CodeCtrl + '_', 31},
      {CodeCtrl + '?', 127},
      {0x4000006A, 10},
      {CodeCtrl + 0x60, std::nullopt},
      {CodeCtrl + 0xC00000, std::nullopt},
      {codeOf(KeyUp), std::nullopt},
      {codeOf(KeyF1), std::nullopt},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(CodeRune(code), want) << std::hex << code;
}

// Keys as messages name them.
TEST(CodeName, Table) {
  // Names are not unique: the raw character 1 and Ctrl with a are both Ctrl-A.
  const std::pair<Code, const char*> cases[] = {
      {U'Q', "Q"},
      {U'é', "é"},
      {CodeCtrl + 'a', "Ctrl-A"},
      {CodeCtrl + '^', "Ctrl-^"},
      {codeOf(KeyF(5)), "F5"},
      {codeOf(KeyF12), "F12"},
      {codeOf(KeyUp), "Up"},
      {CodeTab, "Tab"},
      {codeOf(KeyLeft) + CodeCtrl, "Ctrl-Left"},
      {codeOf(KeyF(1)) + CodeCtrl, "Ctrl-F1"},
      {Code{1}, "Ctrl-A"},
      {Code{127}, "Ctrl-?"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(CodeName(code), name) << code;
}

TEST(Cell, UnprintableShownAsQuestionMark) {
  // Covers control characters, a surrogate, and 0x110000, the first value past the last Unicode
  // code point.
  for (char32_t r : {char32_t(0), char32_t(31), char32_t(127), char32_t(0xD800), char32_t(0x110000)})
    EXPECT_EQ(printable(r), U'?');
  EXPECT_EQ(printable(U'é'), U'é');
}

}  // namespace
}  // namespace corvane::screen
