// The paragraph, sentence and section motions, alone and under operators,
// through the real normal-mode commands.
#include <gtest/gtest.h>

#include "driver.h"
#include "keys_case.h"

namespace pembit::vi::testing {
namespace {

// Text with the cursor marked, the count, operator and motion typed (and
// what an insert types after "c"; "{{" types "{"), and the text with the
// cursor expected.
struct textMotion {
  // Test ids number the cases, as in Paragraphs/TextMotions.TextAndCursor/0, so this text is what
  // tells a failing case apart.
  const char* name;
  // The ‸ stands before the character the cursor is on, or alone on an empty line; it is no part
  // of the text loaded.
  const char* start;
  // A name in braces is one key, as in {Esc}, while a lone "}" stands for itself: "c}x{Esc}" types
  // c, }, x and Escape.
  const char* keys;
  // Equal to the start where a motion fails or a key does nothing.
  const char* want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// textMotion; without it a failure would print the struct's raw bytes.
void PrintTo(const textMotion& c, std::ostream* os) {
  *os << c.name;
}

class TextMotions : public ::testing::TestWithParam<textMotion> {};

TEST_P(TextMotions, TextAndCursor) {
  const textMotion& c = GetParam();
  // A new session for each case keeps yanked text and counts from reaching the next one.
  Session s;
  const marked m = parseMarked(c.start);
  s.e.loadReset(m.lines);
  // Set once the lines are in, since the position refers to them with the mark taken out.
  s.e.view.cur = m.cur;
  s.type(fromUTF8(c.keys));
  // Text and cursor are compared as one string, so a right text with a misplaced cursor fails too.
  EXPECT_EQ(showCursor(s.e), c.want);
  // Holds for the failing motions as well: "}" at the end and "(" at the start must leave no
  // message.
  EXPECT_EQ(s.e.ses.message.msg, "");
}

// Under an operator the starting column matters. From "a‸b" the motion reaches the empty line, but
// "d}" stops at the end of the line before it, so "b" and "c" go and "a" stays. From column 0
// whole lines go: "d2}" on a, empty, b, empty, c removes the first three and leaves the second
// empty line on top.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, TextMotions,
    ::testing::Values(
        textMotion{"to the empty line after the paragraph", "‸a\nb\n\nc\nd", "}", "a\nb\n‸\nc\nd"},
        textMotion{"a count", "‸a\n\nb\n\nc", "2}", "a\n\nb\n‸\nc"},
        textMotion{"a line of blanks is text", "‸a\n  \nb\n\nc", "}", "a\n  \nb\n‸\nc"},
        textMotion{"a run of empty lines counts once", "a\n‸\n\nb\n\nc", "}", "a\n\n\nb\n‸\nc"},
        textMotion{"a section line is a boundary", "‸a\n{\nb", "}", "a\n‸{\nb"},
        textMotion{"past the last paragraph, its last character", "a\n\n‸b\ncd", "}",
                   "a\n\nb\nc‸d"},
        textMotion{"at the end it fails", "a\nb‸c", "}", "a\nb‸c"},
        textMotion{"back to the empty line before", "a\n\nb\nc‸d", "{{", "a\n‸\nb\ncd"},
        textMotion{"back to the first character", "  a\nb‸c", "{{", "‸  a\nbc"},
        textMotion{"a count beyond the paragraphs", "a\n\nb\n‸c", "9{{", "‸a\n\nb\nc"},
        textMotion{"d} from an empty line takes whole lines", "a\n‸\nb\nc\n\nd", "d}", "a\n‸\nd"},
        textMotion{"d} inside a line stops at its end", "a‸b\nc\n\nd", "d}", "‸a\n\nd"},
        textMotion{"d} on the last paragraph takes its last character", "a\n\n‸b\nc", "d}",
                   "a\n\n‸"},
        textMotion{"d{ to the empty line before", "a\n\nb\nc‸d", "d{{", "a\n‸d"},
        textMotion{"y} leaves the text", "‸a\n\nb", "y}P", "‸a\na\n\nb"},
        textMotion{"c} changes to the boundary", "‸ab\ncd\n\ne", "c}x{Esc}", "‸x\n\ne"},
        textMotion{"d2} and 2d} agree", "‸a\n\nb\n\nc", "d2}", "‸\nc"}));

// These operators work on characters, not lines. In "y(P" the yank takes "Two " back from the x
// and leaves the cursor on the T; P then puts it there, giving "Two Two x" with the cursor on the
// last character put in, the first of those spaces.
INSTANTIATE_TEST_SUITE_P(
    Sentences, TextMotions,
    ::testing::Values(
        textMotion{"two spaces end a sentence", "‸One.  Two.", ")", "One.  ‸Two."},
        textMotion{"one space does not", "‸One. Two.", ")", "One. Two‸."},
        textMotion{"brackets and quotes after the end", "‸He said (yes.)\"  Then", ")",
                   "He said (yes.)\"  ‸Then"},
        textMotion{"a quote before a line end", "‸Say \"hi.\"\nNext", ")", "Say \"hi.\"\n‸Next"},
        textMotion{"a closer without a full stop ends nothing", "‸a)  bc", ")", "a)  b‸c"},
        textMotion{"a line end, then the first non-blank", "‸One.\n   Two", ")", "One.\n   ‸Two"},
        textMotion{"! and ? with a count", "‸Go!  Why?  Ok", "2)", "Go!  Why?  ‸Ok"},
        textMotion{"an empty line is one, and ends one", "‸one\n\ntwo", ")", "one\n‸\ntwo"},
        textMotion{"after the empty line", "‸one\n\ntwo", "2)", "one\n\n‸two"},
        textMotion{"past the last, its last character", "One.  T‸wo", ")", "One.  Tw‸o"},
        textMotion{"back to this sentence's start", "One.  Two thr‸ee", "(", "One.  ‸Two three"},
        textMotion{"back two", "One.  Two thr‸ee", "2(", "‸One.  Two three"},
        textMotion{"from a sentence's start to the one before", "One.  ‸Two", "(", "‸One.  Two"},
        textMotion{"back over a line end", "One.\n  Two ‸x", "(", "One.\n  ‸Two x"},
        textMotion{"at the start it fails", "‸One", "(", "‸One"},
        textMotion{"d) takes the blanks after the sentence", "‸One.  Two.", "d)", "‸Two."},
        textMotion{"d2) takes two", "‸a.  b.  c", "d2)", "‸c"},
        textMotion{"c) changes the sentence", "‸One.  Two", "c)X{Esc}", "‸XTwo"},
        textMotion{"y( yanks back to the start", "One.  Two ‸x", "y(P", "One.  Two‸ Two x"}));

// Operators take whole lines here, whatever the column. "d]]" stops short of the brace line it
// finds, but with none ahead it includes the last line, so x, a, b becomes x. "d[[" takes both the
// brace line and the cursor's line. In "]x" the x is used up by the "]", so it deletes nothing.
INSTANTIATE_TEST_SUITE_P(
    Sections, TextMotions,
    ::testing::Values(textMotion{"to the next brace line", "‸int f()\n{\n}\nint g()\n{\n}", "]]",
                                 "int f()\n‸{\n}\nint g()\n{\n}"},
                      textMotion{"a count", "‸int f()\n{\n}\nint g()\n{\n}", "2]]",
                                 "int f()\n{\n}\nint g()\n‸{\n}"},
                      textMotion{"none: the last line", "‸a\nb\nc", "]]", "a\nb\n‸c"},
                      textMotion{"a form feed starts one", "‸a\n\fb", "]]", "a\n‸\fb"},
                      textMotion{"back to the brace line", "{\na\n‸b", "[[", "‸{\na\nb"},
                      textMotion{"none back: the first line", "a\n‸b", "[[", "‸a\nb"},
                      textMotion{"a brace not first is none", "‸a\n {\nb", "]]", "a\n {\n‸b"},
                      textMotion{"another key after ] does nothing", "‸a\n{", "]x", "‸a\n{"},
                      textMotion{"d]] keeps the section's line", "‸a\nb\n{\nc", "d]]", "‸{\nc"},
                      textMotion{"d]] without a section takes the last line", "x\n‸a\nb", "d]]",
                                 "‸x"},
                      textMotion{"d[[ takes the section's line", "{\na\n‸b\nc", "d[[", "‸c"},
                      textMotion{"c]] changes whole lines", "‸a\nb\n{", "c]]X{Esc}", "‸X\n{"}));

}  // namespace
}  // namespace pembit::vi::testing
