/*
 * Checks the step from the editor's pattern syntax to the syntax of the regular expression engine,
 * first as text and then by behaviour. The first table compares translated strings, so a failure
 * there points to a single rule. The second compiles patterns and tries them on lines, which also
 * catches translations that look right but match wrongly. Bracket scanning and rejected patterns
 * have tests of their own.
 */
#include "pembit/patterns/translate.h"

#include <gtest/gtest.h>

#include "pembit/patterns/patterns.h"

namespace pembit {
namespace {

struct translation {
  const char* vi;
  const char* engine;
};

class Translation : public ::testing::TestWithParam<translation> {};

TEST_P(Translation, RuleByRule) {
  const translation& t = GetParam();
  EXPECT_EQ(translatePattern(fromUTF8(t.vi), false), t.engine);
}

// Position decides what is special. "^" and "$" are anchors only at the edge of a branch or group
// and are escaped elsewhere. A star with nothing to repeat, or right after another repetition, is
// literal, so "a**" becomes a*\*. An unclosed "[" is a plain character, and an unknown class such
// as [:foo:] falls apart into its single characters. Characters special only to the engine, such
// as + and |, gain a backslash.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Translation,
    ::testing::Values(
        translation{R"(a\(b\|c\)*d)", "a(b|c)*d"}, translation{R"(a\+)", "a+"},
        translation{R"(colou\=r)", "colou?r"}, translation{R"(a\?)", "a?"},
        translation{"^^x", "^^x"}, translation{"x^", R"(x\^)"}, translation{"$x", R"(\$x)"},
        translation{"x$", "x$"}, translation{R"(\(x$\))", "(x$)"}, translation{R"(x$\|y)", "x$|y"},
        translation{"*a", R"(\*a)"}, translation{"a**", R"(a*\*)"}, translation{"^*", R"(^\*)"},
        translation{R"(\(*a\))", R"((\*a))"}, translation{R"(a\|*b)", R"(a|\*b)"},
        translation{R"(\<*)", R"(\b\*)"}, translation{R"(a\+*)", R"(a+\*)"},
        translation{R"(\+a)", R"(\+a)"}, translation{R"(\=)", "="}, translation{"[]x]", R"([\]x])"},
        translation{"[^]x]", R"([^\]x])"}, translation{"[a-z[:digit:]]", "[a-z[:digit:]]"},
        translation{R"([\n])", R"([\\n])"}, translation{"[abc", R"(\[abc)"},
        translation{"[[:foo:]]", R"([\[:foo:\]])"}, translation{"[a^b]", "[a^b]"},
        translation{R"(\cABC)", "(?i)ABC"}, translation{R"(\c\C)", ""},
        translation{R"(a\{2\})", R"(a\{2\})"}, translation{R"(\1)", "1"}, translation{R"(\n)", "n"},
        translation{R"(\.\*\/)", R"(\.\*/)"}, translation{R"(\<a\>)", R"(\ba\b)"},
        translation{R"(\d\D\s\S\w\W\t)", R"(\d\D\s\S\w\W\t)"}, translation{"a\\", R"(a\\)"},
        translation{"+?(){}|~", R"(\+\?\(\)\{\}\|~)"}, translation{"é.", "é."},
        translation{"(?i)", R"(\(\?i\))"}));

TEST(Translation, IgnoreCaseFromTheCallerAndTheLastSwitch) {
  EXPECT_EQ(translatePattern(U"abc", true), "(?i)abc");
  EXPECT_EQ(translatePattern(U"\\Cabc", true), "abc");
  // Both switches vanish from the output wherever they stand, and the last one decides for the
  // whole pattern, including the "a" before it.
  EXPECT_EQ(translatePattern(U"a\\Cb\\c", false), "(?i)ab");
}

TEST(Brackets, ClosingBracket) {
  struct c {
    std::u32string_view p;
    std::int64_t want;
  };
  // The result is the index of the closing bracket, or -1 without one. A "]" directly after "[" or
  // "[^" is a member, so "[]x]" ends at 3. "[:" hides a "]" only when a complete class follows:
  // "[[:alpha:]]" ends at 10, but "[[:]]" already at 3.
  for (const c& t : {c{U"[]x]", 3}, c{U"[^]x]", 4}, c{U"[abc", -1}, c{U"[[:alpha:]]", 10},
                     c{U"[[:]]", 3}, c{U"[[:x]", 4}, c{U"[^]", -1}, c{U"[]", -1}, c{U"[a]]", 2}})
    EXPECT_EQ(bracketEnd(t.p, 0), t.want) << toUTF8(t.p);
}

// What the compiled patterns match, against the cases the language promises.
struct matching {
  const char* pattern;
  const char* text;
  bool matches;
  bool ignoreCase = false;
};

class Matching : public ::testing::TestWithParam<matching> {};

TEST_P(Matching, CompiledPatternMatches) {
  const matching& m = GetParam();
  auto p = compilePattern(m.pattern, m.ignoreCase);
  ASSERT_TRUE(p) << p.error().message;
  // The match may start anywhere in the line, so cases that must hold at the edges carry their own
  // "^" or "$".
  EXPECT_EQ(matchesAnywhere(*p, Line(fromUTF8(m.text))), m.matches)
      << m.pattern << " on " << m.text;
}

// \C overrides the ignoreCase argument, so \Cabc does not match "ABC" even when the caller asks to
// ignore case. The bracket set [\n] holds a backslash and the letter n, not a line feed.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Matching,
    ::testing::Values(matching{"[]x]", "]", true}, matching{"[]x]", "y", false},
                      matching{"[^]x]", "]x", false}, matching{"[^]x]", "y", true},
                      matching{"[a-z[:digit:]]", "5", true}, matching{"[a-z[:digit:]]", "A", false},
                      matching{R"([\n])", "\\", true}, matching{R"([\n])", "n", true},
                      matching{"[abc", "[abc", true}, matching{"[abc", "a", false},
                      matching{"[[:foo:]]", "f", true}, matching{"[[:foo:]]", "x", false},
                      matching{R"(\cABC)", "xabcx", true}, matching{R"(\Cabc)", "ABC", false, true},
                      matching{R"(\c\Cc)", "C", false}, matching{"abc", "ÄABC", true, true},
                      matching{"ä", "Ä", true, true}, matching{R"(a\{2\})", "a{2}", true},
                      matching{R"(a\{2\})", "aa", false}, matching{R"(\1)", "1", true},
                      matching{"^*", "*x", true}, matching{"^*", "x*", false},
                      matching{"x^", "x^", true}, matching{"$x", "$x", true},
                      matching{R"(\<the\>)", "other", false},
                      matching{R"(\<the\>)", "a the b", true},
                      matching{".", "\xF4\x8F\xBE\x80", true}, matching{"~", "~", true},
                      // A line can hold a line feed, and "." matches it.
                      matching{"a.b", "a\nb", true}, matching{"^x.*y$", "x\n\ny", true},
                      matching{"a[^b]c", "a\nc", true}));

TEST(Compile, RejectedPatternsGiveTheMessageWithThePattern) {
  for (const char* bad : {R"(\()", R"(a\))", "[z-a]", R"(\(\(a\))"}) {
    auto p = compilePattern(bad, false);
    ASSERT_FALSE(p) << bad;
    // The message repeats the pattern as typed, not its translation, so users see their own text.
    EXPECT_EQ(p.error().message, std::string("E383: Invalid search string: ") + bad);
  }
}

// The braces are translated as literal characters, so a large number in them never reaches the
// engine as a repetition count.
TEST(Compile, HugeRepetitionIsALiteral) {
  auto p = compilePattern(R"(a\{99999\})", false);
  ASSERT_TRUE(p);
  EXPECT_TRUE(matchesAnywhere(*p, Line(U"a{99999}")));
}

}  // namespace
}  // namespace pembit
