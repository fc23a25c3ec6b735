/*
 * Holds the built-in terminal description and the lookups into it. ANSI fills a record with names,
 * numbers and escape strings; number and str then find a capability by name. Strings with percent
 * signs are small programs that TParm must expand before they are sent.
 */
#include "corvane/term/terminfo.h"

namespace corvane::term {

int Terminfo::number(std::string_view name) const {
  auto it = Numbers.find(name);
  return it == Numbers.end() ? 0 : it->second;
}

// The reference points into the record, or to one shared empty string when the name is absent, so
// it must not outlive the record.
const std::string& Terminfo::str(std::string_view name) const {
  static const std::string empty;
  auto it = Strings.find(name);
  return it == Strings.end() ? empty : it->second;
}

Terminfo ANSI() {
  Terminfo t;
  t.Names = {"ansi", "the editors' ANSI/VT100"};
  t.Numbers = {{"cols", 80}, {"lines", 24}};
  // Row and column count from 0: cup with 0, 0 expands to ESC[1;1H, because %i adds one to both.
  // For setaf, colour 1 gives 31, colour 9 gives 91 and colour 200 gives 38;5;200.
  t.Strings = {
      {"clear", "\33[H\33[2J"},
      {"el", "\33[K"},
      {"cup", "\33[%i%p1%d;%p2%dH"},
      {"civis", "\33[?25l"},
      {"cnorm", "\33[?25h"},
      {"bold", "\33[1m"},
      {"rev", "\33[7m"},
      {"smul", "\33[4m"},
      {"sgr0", "\33[m"},
      {"smcup", "\33[?1049h"},
      {"rmcup", "\33[?1049l"},
      {"kbs", "\177"},
      {"kdch1", "\33[3~"},
      {"kcud1", "\33OB"},
      {"kcub1", "\33OD"},
      {"kcuf1", "\33OC"},
      {"kcuu1", "\33OA"},
      {"khome", "\33OH"},
      {"kend", "\33OF"},
      {"kich1", "\33[2~"},
      {"knp", "\33[6~"},
      {"kpp", "\33[5~"},
      {"smkx", "\33[?1h\33="},
      {"rmkx", "\33[?1l\33>"},
      {"kf1", "\33OP"},
      {"kf2", "\33OQ"},
      {"kf3", "\33OR"},
      {"kf4", "\33OS"},
      {"kf5", "\33[15~"},
      {"kf6", "\33[17~"},
      {"kf7", "\33[18~"},
      {"kf8", "\33[19~"},
      {"kf9", "\33[20~"},
      {"kf10", "\33[21~"},
      {"kf11", "\33[23~"},
      {"kf12", "\33[24~"},
      {"kcbt", "\33[Z"},
      {"setaf", "\33[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
      {"setab", "\33[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
  };
  return t;
}

}  // namespace corvane::term
