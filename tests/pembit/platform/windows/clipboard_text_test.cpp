#include "pembit/platform/windows/clipboard_text.h"

#include <gtest/gtest.h>

namespace pembit {
namespace {

TEST(ClipboardUnits, LineFeedsBecomeCrLfAndAZeroEnds) {
  const struct {
    std::string text;
    std::u16string units;
  } cases[] = {
      {"", std::u16string(1, u'\0')},
      {"a\nb", std::u16string(u"a\r\nb\0", 5)},
      {"x\r\ny\n", std::u16string(u"x\r\r\ny\r\n\0", 8)},  // a CR LF already there gets a second CR
      {"\xc3\xa9\xe2\x82\xac", std::u16string(u"\u00e9\u20ac\0", 3)},
      {"\xf0\x9f\x98\x80",
       std::u16string(u"\xd83d\xde00\0", 3)},  // outside the basic plane: a pair
      {"a\xff"
       "b",
       std::u16string(u"a\ufffdb\0", 4)},  // a byte that does not decode
  };
  for (const auto& c : cases) EXPECT_EQ(clipboardUnits(c.text), c.units) << c.text;
}

TEST(ClipboardText, DecodesUpToTheZeroWithUnpairedSurrogatesReplaced) {
  const struct {
    std::u16string units;
    std::string text;
  } cases[] = {
      {u"a\r\nb", "a\r\nb"},  // line ends as the clipboard holds them
      {std::u16string(u"ab\0cd", 5), "ab"},
      {u"\xd83d\xde00!", "\xf0\x9f\x98\x80!"},
      {u"\xd83d!", "\xef\xbf\xbd!"},                  // a lone high surrogate
      {u"!\xde00", "!\xef\xbf\xbd"},                  // a lone low surrogate
      {u"\xde00\xd83d", "\xef\xbf\xbd\xef\xbf\xbd"},  // a pair in the wrong order
      {u"\xd83d", "\xef\xbf\xbd"},                    // a high surrogate at the very end
  };
  for (const auto& c : cases) EXPECT_EQ(clipboardText(c.units), c.text) << c.text;
}

TEST(ClipboardText, RoundTripKeepsEveryCharacterAndCrLf) {
  const std::string text = "tab\there\nplane 1: \xf0\x90\x8d\x88 \xf0\x9f\x98\x80\nend";
  std::u16string units = clipboardUnits(text);
  std::string back = clipboardText(units);
  std::string withCr;
  for (char c : text) withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(back, withCr);
}

TEST(ClipboardText, ReadsAtMostTheCap) {
  std::u16string units(kClipboardUnitsMax + 5, u'a');
  EXPECT_EQ(clipboardText(units), std::string(kClipboardUnitsMax, 'a'));
  // A pair cut by the cap leaves its first half alone.
  units[kClipboardUnitsMax - 1] = 0xD83D;
  units[kClipboardUnitsMax] = 0xDE00;
  const std::string text = clipboardText(units);
  EXPECT_EQ(text.size(), kClipboardUnitsMax - 1 + 3);
  EXPECT_EQ(text.substr(text.size() - 3), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace pembit
