// GNU grep and sed as independent oracles for the part of the pattern
// language that POSIX basic regular expressions share: literals, ".", "*",
// bracket expressions with ranges and classes, "^", "$" and groups. Patterns
// and lines come from a seed, printed on failure so that a case can be replayed.
#include <cstdio>
#include <fstream>
#include <random>

#include "ex_testing.h"

namespace pembit {
namespace {

std::string runShell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (const std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string line() {
    static constexpr std::string_view kChars = "abc1 .*[]^$";
    std::string s;
    for (int n = pick(14); n > 0; --n)
      s += kChars[static_cast<std::size_t>(pick(static_cast<int>(kChars.size())))];
    return s;
  }

  // One atom; `fixed` leaves out what makes match lengths vary (stars, groups).
  std::string atom(bool fixed, int depth) {
    switch (pick(fixed || depth > 1 ? 5 : 7)) {
      case 0:
        return std::string(1, "abc1 "[pick(5)]);
      case 1:
        return ".";
      case 2:
        return std::vector<std::string>{"[a-b]", "[^ab]", "[[:digit:]]",
                                        "[]a]",  "[.*]",  "[[:space:]c]"}[static_cast<std::size_t>(
            pick(6))];
      case 3:
        return std::vector<std::string>{"\\.", "\\*", "\\[", "\\$",
                                        "\\^"}[static_cast<std::size_t>(pick(5))];
      case 4:
        return std::string(1, "abc"[pick(3)]);
      // A star applies to a single atom or a group: "a**" means different
      // things in the two languages.
      case 5:
        return atom(true, depth + 1) + "*";
      default:
        return "\\(" + sequence(false, depth + 1) + "\\)" + (pick(2) ? "*" : "");
    }
  }

  std::string sequence(bool fixed, int depth) {
    std::string s;
    for (int n = 1 + pick(3); n > 0; --n) s += atom(fixed, depth);
    return s;
  }

  std::string pattern(bool fixed) {
    std::string p = pick(4) == 0 ? "^" : "";
    p += sequence(fixed, 0);
    if (pick(4) == 0) p += "$";
    return p;
  }

 private:
  std::mt19937 rng_;
};

class Oracle : public ExTest {
 protected:
  void SetUp() override {
    if (runShell("grep --version 2>/dev/null").find("GNU") == std::string::npos ||
        runShell("sed --version 2>/dev/null").find("GNU") == std::string::npos)
      GTEST_SKIP() << "GNU grep and sed are needed";
  }
  // One file per test: ctest runs the tests of this file side by side.
  std::string corpusFile = ::testing::TempDir() + "pembit_oracle_corpus_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  std::vector<std::string> corpus;

  void writeCorpus(Generator& g) {
    corpus.clear();
    std::ofstream f(corpusFile, std::ios::binary);
    for (int i = 0; i < 60; ++i) {
      corpus.push_back(g.line());
      f << corpus.back() << '\n';
    }
  }
  void loadCorpus() {
    std::vector<const char*> ptrs;
    for (const std::string& s : corpus) ptrs.push_back(s.c_str());
    load(ptrs);
  }
};

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TEST_F(Oracle, GlobalSelectsTheLinesGrepSelects) {
  const unsigned seed = 20261214;
  Generator g(seed);
  writeCorpus(g);
  for (int i = 0; i < 150; ++i) {
    const std::string pat = g.pattern(false);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", pattern #" + std::to_string(i) + " «" + pat +
                 "»");
    std::string want;
    for (const char c : runShell("LC_ALL=C grep -n -G -e " + shellQuote(pat) + " " + corpusFile)) {
      if (c == ':') want += "\x01";
      want += c;
    }
    std::string wantNumbers;
    for (std::size_t at = 0; at < want.size();) {
      const std::size_t colon = want.find('\x01', at);
      wantNumbers += want.substr(at, colon - at) + "\n";
      at = want.find('\n', colon);
      at = at == std::string::npos ? want.size() : at + 1;
    }
    loadCorpus();
    Output out;
    ASSERT_TRUE(exLine(e, "g/" + pat + "/.=", out, false));
    std::string got;
    for (const std::string& l : out) got += l + "\n";
    EXPECT_EQ(got, wantNumbers);
  }
}

TEST_F(Oracle, SubstituteChangesWhatSedChanges) {
  const unsigned seed = 1214;
  Generator g(seed);
  writeCorpus(g);
  for (int i = 0; i < 100; ++i) {
    const std::string pat = g.pattern(true);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", pattern #" + std::to_string(i) + " «" + pat +
                 "»");
    const std::string want =
        runShell("LC_ALL=C sed " + shellQuote("s/" + pat + "/<&>/g") + " " + corpusFile);
    loadCorpus();
    Output out;
    auto st = exLine(e, "%s/" + pat + "/<&>/ge", out, false);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(joinLines(e.lines()), want);
  }
}

}  // namespace
}  // namespace pembit
