// An editor over a fake screen and file store for the ex tests, and the
// table form the tests use: a command line against a start buffer, with the
// text, cursor and message expected after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pembit/core/fake_screen.h"
#include "pembit/ex/ex.h"
#include "pembit/text/testing.h"

namespace pembit {

inline void PrintTo(const pos& p, std::ostream* os) {
  *os << "{" << p.line << ", " << p.col << "}";
}

// A global command whose command has an address of its own, «g/x/.m0» for
// «g/x/» and «m0»: it always runs line by line.
inline std::string lineByLine(const std::string& global, const std::string& command) {
  const std::size_t name = command.find_first_not_of(" :");
  return global + command.substr(0, name) + "." + command.substr(name);
}

class ExTest : public ::testing::Test {
 protected:
  ExTest() : scr(80, 25) {
    e.scr = &scr;
    e.files = &files;
    e.cmds = &cmds;
  }

  void load(const std::vector<const char*>& text, pos at = {}) {
    std::vector<Line> ls;
    for (const char* t : text) ls.emplace_back(fromUTF8(t));
    e.loadReset(ls);
    e.view.cur = at;
  }

  // Runs a line as one command. The result is the output lines joined by
  // "\n"; or the message line when there is no output; or "!" and the
  // error's text.
  std::string run(std::string_view line) {
    Output out;
    std::string got;
    command(e, [&] {
      e.ses.message.clear();
      if (auto st = exLine(e, line, out, false); !st) {
        got = "!" + st.error().message;
        return;
      }
      if (out.empty()) {
        got = e.ses.message.msg;
        return;
      }
      for (const std::string& l : out) got += (got.empty() ? "" : "\n") + l;
    });
    return got;
  }

  std::vector<std::string> text() const { return textOf(e.lines()); }

  // Every line's identity, to ask afterwards which row each line went to.
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (std::int64_t i = 0; i < e.lineCount(); ++i) out.push_back(e.doc().buf.id(i));
    return out;
  }
  std::vector<std::optional<std::int64_t>> rowsOf(const std::vector<std::uint64_t>& lines) const {
    std::vector<std::optional<std::int64_t>> rows;
    for (const std::uint64_t id : lines) rows.push_back(e.findLine(id));
    return rows;
  }

  // One row of a command table: a fresh editor each time.
  struct Case {
    std::vector<const char*> start;
    pos at;
    std::string line;
    std::vector<std::string> want;  // empty: the text is unchanged
    pos cur;
    std::string msg;
  };
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE("line «" + c.line + "»");
      e.doc().marks.clear();
      e.ses.registers.regs.clear();
      load(c.start, c.at);
      const std::vector<std::string> before = text();
      EXPECT_EQ(run(c.line), c.msg);
      EXPECT_EQ(text(), c.want.empty() ? before : c.want);
      EXPECT_EQ(e.view.cur, c.cur);
    }
  }

  FakeScreen scr;
  FakeFiles files;
  ExCommands cmds{nullptr};
  Editor e;
};

}  // namespace pembit
