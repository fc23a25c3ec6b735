/*
 * Pins the built-in ANSI terminal description, the parameter-string interpreter TParm and the
 * sprintf it shares its format style with. The description supplies real strings such as cup and
 * setaf, which TParm expands with numeric parameters; handwritten strings cover operators,
 * conditionals and malformed input. Bad input is expected to give a defined string, often an empty
 * one, not an error.
 */
#include <gtest/gtest.h>

#include "corvane/term/terminfo.h"

namespace corvane::term {
namespace {

TEST(ANSI, Description) {
  Terminfo t = ANSI();
  EXPECT_EQ(t.Names, (std::vector<std::string>{"ansi", "the editors' ANSI/VT100"}));
  // The exact counts make an entry added or lost in the description show up here; update them
  // together with it.
  EXPECT_EQ(t.Strings.size(), 39u);
  EXPECT_EQ(t.Numbers.size(), 2u);
  EXPECT_EQ(t.number("cols"), 80);
  EXPECT_EQ(t.number("lines"), 24);
  EXPECT_EQ(t.number("colors"), 0);
  EXPECT_EQ(t.str("sgr0"), "\33[m");
  EXPECT_EQ(t.str("nope"), "");
}

TEST(TParm, Cases) {
  const Terminfo t = ANSI();
  struct Case {
    std::string s;
    std::vector<std::int64_t> p;
    std::string want;
  };
  // Operands come off a stack, the right one first, so 5 and 7 under "%-" give -2. Popping an
  // empty stack yields 0, as does dividing by zero. "%i" adds 1 to the first two parameters only,
  // hence cup with 23, 79 gives 24;80. Colours below 8 use 30 + n, the next eight 90 + n - 8, so 9
  // gives 91, and higher ones the 38;5 form. "%p" reads a single digit: "%p10" pushes the first
  // parameter and prints a literal 0.
  const Case cases[] = {
      {t.str("cup"), {0, 0}, "\33[1;1H"},
      {t.str("cup"), {23, 79}, "\33[24;80H"},
      {t.str("setaf"), {1}, "\33[31m"},
      {t.str("setaf"), {9}, "\33[91m"},
      {t.str("setaf"), {200}, "\33[38;5;200m"},
      {t.str("setab"), {15}, "\33[107m"},
      {t.str("setab"), {3}, "\33[43m"},
      {"plain text", {}, "plain text"},
      {"abc%", {}, "abc%"},
      {"x$<5>y", {}, "xy"},
      {"x$<5y", {}, "x$<5y"},
      {"%p1%p2%-%d", {5, 7}, "-2"},
      {"%p1%{0}%/%d", {5}, "0"},
      {"%p1%{0}%m%d", {5}, "0"},
      {"%{65}%c", {}, "A"},
      {"%c", {}, std::string(1, '\0')},
      {"%d", {}, "0"},
      {"%p1%:-4d|", {7}, "7   |"},
      {"%:-4d|", {7}, "0   |"},
      {"%5000d", {7}, ""},
      {"%p1%PA%gA%d", {3}, "3"},
      {"%ga%d", {}, "0"},
      {"%?%p1%tY%eN%;", {0}, "N"},
      {"%?%p1%tY%eN%;", {1}, "Y"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {9}, "other"},
      {"%?%p1%t%?%p2%ta%eb%;%ec%;!", {1, 0}, "b!"},
      {"%?%p1%t%?%p2%ta%eb%;%ec%;!", {0, 1}, "c!"},
      {"%p10", {4}, "0"},
      {"%i%p1%d", {}, "1"},
      {"%i%p1%d;%p2%d;%p3%d", {1, 2, 3}, "2;3;3"},
      {"%z%5q", {}, "q"},
      {"%:z", {}, "z"},
      {"%pxy", {}, "xy"},
      {"%P1ab", {}, "ab"},
      {"%P", {}, ""},
      {"%'a'%d%'b", {}, "97b"},
      {"%{12%d", {}, ""},
      {"%{x}%d", {}, "0"},
      {"%{-3}%d", {}, "-3"},
      {"%p1%x %p1%X %p1%o %p1%#x %p1%#o", {255}, "ff FF 377 0xff 0377"},
      {"%p1%x", {-255}, "-ff"},
      {"%p1%05d|%p1%:-5d|%p1%:+d|%p1% d|%p1%.3d", {42}, "00042|42   |+42| 42|042"},
      {"%p1%p2%-5d", {9, 2}, "5d"},  // "%-" subtracts: flags starting with "-" need "%:"
      {"%p1%l%d", {12345}, "5"},
      {"%l%d", {}, "0"},
      {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", {0, 3}, "011-1"},
      {"%p1%p2%&%d%p1%p2%|%d%p1%p2%^%d", {6, 3}, "275"},
      {"%p1%p2%<%d%p1%p2%>%d", {6, 3}, "01"},
      {"%p1%s", {7}, "7"},
      {"%s", {}, ""},
      {"%p1%p2%p3%p4%p5%p6%p7%p8%p9%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "98"},
      {"%?%p1%t$<5>yes%;", {1}, "yes"},
      {"%%", {}, "%"},
  };
  for (const Case& c : cases) EXPECT_EQ(TParm(c.s, c.p), c.want) << testing::PrintToString(c.s);
}

TEST(TParm, VariablesDoNotSurviveTheCall) {
  // Storing prints nothing, so this call returns an empty string; the next one must read 0 from
  // both variables, the upper-case one included.
  EXPECT_EQ(TParm("%p1%PA%p1%Pa", {5}), "");
  EXPECT_EQ(TParm("%gA%d%ga%d"), "00");
}

TEST(Sprintf, Cases) {
  EXPECT_EQ(sprintf("%5s", "ab"), "   ab");
  EXPECT_EQ(sprintf("%-5s", "ab"), "ab   ");
  EXPECT_EQ(sprintf("%05s", "ab"), "000ab");
  EXPECT_EQ(sprintf("%.1s", "ab"), "a");
  EXPECT_EQ(sprintf("%d", "12"), "12");
  EXPECT_EQ(sprintf("%s", 12), "12");
  // 999 is the largest width accepted; a width or precision of 1000 makes the result empty.
  EXPECT_EQ(sprintf("%999d", 1).size(), 999u);
  EXPECT_EQ(sprintf("%1000d", 1), "");
  EXPECT_EQ(sprintf("%.1000d", 1), "");
  EXPECT_EQ(sprintf("%#X", 255), "0XFF");
  // The magnitude of INT64_MIN does not fit in a signed 64-bit integer, so plain negation before
  // printing would overflow.
  EXPECT_EQ(sprintf("%d", INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace corvane::term
