#include "pembit/text/compact.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pembit/core/editor.h"
#include "pembit/core/fake_screen.h"
#include "pembit/platform/file_store.h"
#include "pembit/text/fileformat.h"
#include "pembit/text/testing.h"

namespace pembit {
namespace {

std::string fileOf(int lines) {
  std::string data;
  for (int i = 0; i < lines; ++i)
    data += "line " + std::to_string(i) +
            " of a large file that an edit deletes, all but a few of its lines\n";
  return data;
}

// The survivors of a deleted file: every `step`th line of it.
Lines survivors(const std::string& data, std::size_t step) {
  Decoding d = decodeFile(data);
  Lines::Builder b;
  for (std::size_t i = 0; i < d.lines.size(); i += step) b.push_back(d.lines[i]);
  return std::move(b).finish();
}

// Each line's text with its identity: a moved line must keep both.
std::vector<std::pair<std::string, std::uint64_t>> entriesOf(const Lines& lines) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const LineEntry& l : lines) out.emplace_back(toUTF8(l.text), l.id);
  return out;
}

// A buffer and an undo snapshot that share most of their lines and nodes.
TEST(Compaction, SurvivorsOfADeletedFileGiveBackItsMemory) {
  useHugePagesForLines();
  const std::size_t heldBefore = LineArena::usage().held;
  Lines buffer = survivors(fileOf(600000), 4000);  // a few lines in each block
  Lines snapshot = buffer.set(0, LineEntry{Line(U"changed since"), 7});
  const auto text = entriesOf(buffer), older = entriesOf(snapshot);
  ASSERT_NE(text[1].second, 0u);
  EXPECT_GT(LineArena::usage().held - heldBefore, std::size_t{40} << 20);
  ASSERT_TRUE(compactionDue());

  const double before = residentBytes();
  Lines* versions[] = {&buffer, &snapshot};
  compactLines(versions);
  EXPECT_LT(residentBytes(), before - (38 << 20));
  EXPECT_LT(LineArena::usage().held - heldBefore, std::size_t{1} << 20);
  EXPECT_FALSE(compactionDue());
  EXPECT_EQ(entriesOf(buffer), text);
  EXPECT_EQ(entriesOf(snapshot), older);
  // A line the versions shared is one copy, still shared.
  EXPECT_TRUE(buffer[7].text.sameAs(snapshot[7].text));
}

TEST(Compaction, BlocksMostlyAliveStay) {
  Lines all = survivors(fileOf(100000), 1);
  Lines::Builder b;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i % 3) b.push_back(all[i]);  // two lines of three in every block
  Lines buffer = std::move(b).finish();
  const Lines was = buffer;
  all = Lines();
  const auto held = LineArena::usage().held;
  EXPECT_FALSE(compactionDue());
  Lines* versions[] = {&buffer};
  compactLines(versions);
  EXPECT_TRUE(buffer.sameAs(was));
  EXPECT_EQ(LineArena::usage().held, held);
}

// Once no snapshot holds a deleted file any more, the editor gives back the
// storage its surviving lines kept alive, after the command that let it go.
TEST(Compaction, TheEditorCompactsAfterACommand) {
  struct Edits : Commands {
    bool normal(Editor& e, corvane::screen::Code k, std::int64_t, char32_t) override {
      if (k == U'd') {  // keeps one line in each of many blocks
        std::vector<Line> kept;
        for (std::int64_t i = 0; i < e.lineCount(); i += 60000) kept.push_back(e.line(i));
        e.replaceLines(0, e.lineCount(), kept);
      }
      if (k == U'c') e.setLine(0, Line(U"changed"));
      if (k == U'q') e.ses.quit = true;
      return false;
    }
  } cmds;
  FakeFiles files;
  files.files["big"] = fileOf(600000);
  FakeScreen scr(40, 5);
  auto e = New(&scr, &files, nullptr);
  e->cmds = &cmds;
  ASSERT_TRUE(e->Open("big"));
  const std::size_t deadBefore = LineArena::usage().dead;
  std::vector<std::string> survivors;
  for (std::int64_t i = 60000; i < 600000; i += 60000) survivors.emplace_back(e->line(i).narrow());
  scr.keys(U"d" + std::u32string(1000, U'c') + U"q");  // the deletion's snapshot falls off the history
  ASSERT_TRUE(e->Run());
  ASSERT_EQ(e->lineCount(), 10);
  EXPECT_LE(LineArena::usage().dead, deadBefore + (std::size_t{1} << 20));
  EXPECT_EQ(textOf(e->lines().slice(1, 10)), survivors);
}

}  // namespace
}  // namespace pembit
