// Colour from the grammars: a few tokens of small files in their colours, an
// edited text painted as a fresh parse paints it, the language picked from a
// file's name and first line, and no colour where there are no colours.
#include <gtest/gtest.h>

#include "pembit/core/editor.h"
#include "pembit/syntax/highlighter.h"
#include "pembit/syntax/languages.h"
#include "pembit/syntax/theme.h"

namespace pembit::syntax {
namespace {

using namespace corvane::screen;

// Ids run 1, 2, 3 and on in row order, so no two lines of one text share an identity.
Lines linesOf(std::string_view text) {
  std::vector<LineEntry> es;
  std::uint64_t id = 1;
  for (const Line& l : splitLines(text)) es.emplace_back(l, id++);
  return Lines(std::span<const LineEntry>(es));
}

// The paint of the first character of `token` on row `row`.
Paint paintAt(const std::vector<std::vector<Paint>>& rows, std::string_view text, int row, std::string_view token) {
  // `at` throws when `row` lies past the text, so a wrong row in a case fails the test instead of
  // passing as plain.
  const std::vector<Line> ls = splitLines(text);
  // The column is a byte offset into UTF-8 but indexes paints held per character, so the text
  // before a token must be ASCII.
  const std::size_t col = toUTF8(ls.at(static_cast<std::size_t>(row))).find(token);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a token
  // not found goes on to the bounds check below as a huge column.
  EXPECT_NE(col, std::string::npos) << token;
  // A missing row, or one whose paints stop before the token, reads as plain, so an expected
  // kPlain also accepts text that got no paint at all.
  if (static_cast<std::size_t>(row) >= rows.size() || col >= rows[static_cast<std::size_t>(row)].size()) return {};
  return rows[static_cast<std::size_t>(row)][col];
}

// The colours for 16-colour terminals; with 8 the keyword also gets bold, as the Theme test
// checks.
const Paint kKeyword{ColorMagenta, 0}, kString{ColorGreen, 0}, kComment{ColorCyan, 0}, kNumber{ColorRed, 0},
    kPlain{};

// One case: `row` counts from 0, and the first match of `token` in that row is the one looked at.
struct Token {
  const char* language;
  const char* text;
  int row;
  const char* token;
  Paint paint;
};

class Tokens : public ::testing::TestWithParam<Token> {};

TEST_P(Tokens, AreInTheirColours) {
  if (!available()) GTEST_SKIP() << "built without the grammars";
  const Token& t = GetParam();
  const auto rows = paintText(linesOf(t.text), t.language, 16);
  EXPECT_EQ(paintAt(rows, t.text, t.row, t.token), t.paint) << t.language << ": " << t.token;
}

// Row 3 holds three cases: `return` at column 2, `42` at 9 and `//` at 13.
constexpr const char* kC = "#include <stdio.h>\n/* note */\nint main(void) {\n  return 42; // done\n}\n";
constexpr const char* kPython = "def f(x):\n    return 'a' if x else None  # why\n";
constexpr const char* kShell = "#!/bin/sh\nif [ -n \"$1\" ]; then echo hi; fi\n";
constexpr const char* kJson = "{\"k\": 12, \"s\": \"v\"}\n";
constexpr const char* kGo = "package main\nfunc f() string { return \"x\" }\n";
constexpr const char* kRust = "fn main() {\n    let s = \"x\"; // c\n}\n";

INSTANTIATE_TEST_SUITE_P(
    Languages, Tokens,
    ::testing::Values(Token{"c", kC, 0, "#include", kKeyword}, Token{"c", kC, 1, "/*", kComment},
                      Token{"c", kC, 3, "return", kKeyword}, Token{"c", kC, 3, "42", kNumber},
                      Token{"c", kC, 3, "//", kComment}, Token{"c", kC, 2, "main", kPlain},
                      Token{"python", kPython, 0, "def", kKeyword}, Token{"python", kPython, 1, "'a'", kString},
                      Token{"python", kPython, 1, "#", kComment}, Token{"bash", kShell, 1, "if", kKeyword},
                      Token{"bash", kShell, 0, "#!", kComment}, Token{"json", kJson, 0, "12", kNumber},
                      Token{"go", kGo, 1, "func", kKeyword}, Token{"go", kGo, 1, "\"x\"", kString},
                      Token{"rust", kRust, 0, "fn", kKeyword}, Token{"rust", kRust, 1, "// c", kComment}));

// The whole base name must match, so `notMakefile` gets no language; a known name wins over a
// shebang, and options after `env` are passed over to reach `node`.
TEST(Languages, ComeFromTheNameThenTheFirstLine) {
  EXPECT_EQ(languageFor("src/a.c", ""), "c");
  EXPECT_EQ(languageFor("x.hpp", ""), "cpp");
  EXPECT_EQ(languageFor("Makefile", ""), "make");
  EXPECT_EQ(languageFor("dir/Makefile", ""), "make");
  EXPECT_EQ(languageFor("notMakefile", ""), "");
  EXPECT_EQ(languageFor("run", "#!/usr/bin/env python3"), "python");
  EXPECT_EQ(languageFor("run", "#! /bin/sh -e"), "bash");
  EXPECT_EQ(languageFor("run", "#!/usr/bin/env -S node --x"), "javascript");
  EXPECT_EQ(languageFor("a.py", "#!/bin/sh"), "python");
  EXPECT_EQ(languageFor("run", "# not a shebang"), "");
}

// Names fall back at a dot: `keyword.function` takes the paint of `keyword`, while `keywordish`
// merely starts with the same letters and stays plain.
TEST(Theme, NoColoursPaintNothingAndFewFoldWithBold) {
  EXPECT_EQ(paintOf("keyword", 0), kPlain);
  EXPECT_EQ(paintOf("keyword.function", 16), kKeyword);
  EXPECT_EQ(paintOf("keyword", 8), (Paint{ColorMagenta, AttrBold}));
  EXPECT_EQ(paintOf("variable", 16), kPlain);
  EXPECT_EQ(paintOf("keywordish", 16), kPlain);
}

// An editor whose document is `text` named `name`, the highlighter following it.
struct Fixture {
  std::unique_ptr<Editor> ed = New(nullptr, nullptr, nullptr);
  Highlighter h;
  Fixture(std::string name, std::string_view text) {
    // Subscribed before the load, so that the fileOpened fired last, with name and text in place,
    // reaches the highlighter.
    ed->events.subscribe(&h);
    ed->colouring = &h;
    h.colours = 16;
    ed->doc().name = std::move(name);
    ed->loadReset(linesOf(text));
    ed->events.fire(*ed, EditEvent::fileOpened);
  }
  // Runs before the members are destroyed; `h`, declared last, goes first, and the editor must not
  // still have it subscribed then.
  ~Fixture() { ed->events.unsubscribe(&h); }
  // An edit told as a command tells it.
  template <class F>
  void edit(F f) {
    // Marks the end of the change log before the edit, so changesSince returns what `f` did and
    // nothing earlier.
    const std::uint64_t at = ed->doc().buf.log().end();
    f();
    const auto changes = ed->doc().buf.changesSince(at);
    ASSERT_TRUE(changes);
    ed->events.changed(*ed, *changes);
  }
  std::vector<std::vector<Paint>> frame() {
    // Waits for the parse to catch up, up to ten seconds; a frame painted sooner could show
    // colours of the text before the edit.
    EXPECT_TRUE(h.settle(*ed, std::chrono::seconds(10)));
    FramePaint p;
    h.paint(*ed, 0, ed->lineCount(), p);
    return p.rows;
  }
};

std::string textOf(const Editor& e) {
  std::string s;
  for (LineIndex i = 0; i < e.lineCount(); ++i) s += toUTF8(e.line(i)) + "\n";
  return s;
}

TEST(Highlighter, AnEditedTextIsPaintedAsAFreshParsePaintsIt) {
  if (!available()) GTEST_SKIP() << "built without the grammars";
  Fixture f("a.c", "int a;\nint b;\nint c; /* x */\nchar *s = \"q\";\n");
  ASSERT_EQ(paintAt(f.frame(), textOf(*f.ed), 2, "int"), (Paint{ColorGreen, 0}));
  // A comment opened on the first row takes the rows below into it.
  f.edit([&] { f.ed->setLine(0, Line(fromUTF8("int a; /*"))); });
  const auto edited = f.frame();
  // Row 1 itself was not edited: its new colour shows that a change repaints rows beyond its own.
  EXPECT_EQ(paintAt(edited, textOf(*f.ed), 1, "int"), kComment);
  EXPECT_EQ(edited, paintText(f.ed->doc().buf.lines(), "c", 16));
  // Lines put in and taken out.
  f.edit([&] {
    const Line l(fromUTF8("*/ int x = 1;"));
    // The end row is exclusive: rows 1 and 2 become one line that closes the comment opened on row
    // 0, leaving three lines of four.
    f.ed->replaceLines(1, 3, std::span<const Line>(&l, 1));
  });
  EXPECT_EQ(f.frame(), paintText(f.ed->doc().buf.lines(), "c", 16));
}

TEST(Highlighter, SyntaxOffAndColourlessTerminalsArePlain) {
  if (!available()) GTEST_SKIP() << "built without the grammars";
  Fixture f("a.py", "def f(): pass\n");
  EXPECT_EQ(f.ed->doc().opt.syntax, "python");
  // Rows may be missing or empty when nothing is coloured, so both count as unpainted.
  auto painted = [&f] {
    const auto rows = f.frame();
    return !rows.empty() && !rows[0].empty();
  };
  EXPECT_TRUE(painted());
  f.h.colours = 0;  // NO_COLOR
  EXPECT_FALSE(painted());
  f.h.colours = 16;
  // No event follows these assignments: the next frame must notice the changed option by itself,
  // and colour must return once the language is set again.
  f.ed->doc().opt.syntax = "";
  EXPECT_FALSE(painted());
  f.ed->doc().opt.syntax = "python";
  EXPECT_TRUE(painted());
}

}  // namespace
}  // namespace pembit::syntax
