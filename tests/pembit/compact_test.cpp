#include "pembit/compact.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pembit/fileformat.h"
#include "pembit/osfiles.h"
#include "pembit/testing.h"

namespace pembit {
namespace {

double residentBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  return 0;
}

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

// A buffer and an undo snapshot that share most of their lines and nodes.
TEST(Compaction, SurvivorsOfADeletedFileGiveBackItsMemory) {
  useHugePagesForLines();
  const std::size_t heldBefore = LineArena::usage().held;
  Lines buffer = survivors(fileOf(600000), 4000);  // a few lines in each block
  Lines snapshot = buffer.set(0, Line(U"changed since"));
  const std::vector<std::string> text = textOf(buffer), older = textOf(snapshot);
  EXPECT_GT(LineArena::usage().held - heldBefore, std::size_t{40} << 20);
  ASSERT_TRUE(compactionDue());

  const double before = residentBytes();
  Lines* versions[] = {&buffer, &snapshot};
  compactLines(versions);
  EXPECT_LT(residentBytes(), before - (38 << 20));
  EXPECT_LT(LineArena::usage().held - heldBefore, std::size_t{1} << 20);
  EXPECT_FALSE(compactionDue());
  EXPECT_EQ(textOf(buffer), text);
  EXPECT_EQ(textOf(snapshot), older);
  // A line the versions shared is one copy, still shared.
  EXPECT_TRUE(buffer[7].sameAs(snapshot[7]));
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

}  // namespace
}  // namespace pembit
