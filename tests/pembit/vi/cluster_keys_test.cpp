// The cursor's unit is a cluster: a character with the marks, joiners and
// signs that join it, as the screen shows them. Columns are character indexes.
#include <gtest/gtest.h>

#include "keys_case.h"

namespace pembit::vi {
namespace {

using testing::KeysCase;
using testing::runCases;

// e with U+0301, a family joined by U+200D, the flag of France, नमस्ते with a
// virama and a vowel sign, कि with a spacing vowel sign.
const std::string kCafe = "cafe\xCC\x81 bar";
// One cluster of five characters: the three people are at 0, 2 and 4 and the joiners at 1 and 3.
// The space is at 5 and the x at 6, so "l" from 0 must land on 5, and "2h" from 6 counts the space
// and then the family to reach 0.
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 x";
// Two regional indicators, 0 and 1, pair up without a joiner between them, so this tests a
// different joining rule from the family's. The space is at 2.
const std::string kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 ok";
// The clusters start at 0, 1, 2 and 4: the virama at 3 joins the consonant before it, but not the
// one after, which starts a cluster with its vowel sign at 5. So "3l" from 0 lands on 4, and "x"
// on 2 takes two characters and leaves the next consonant whole.
const std::string kNamaste =
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 x";
// The vowel sign at 1 has a screen cell of its own yet is no place for the cursor. Column 1
// therefore still belongs to the cluster at 0, and the space is at 2.
const std::string kKi = "\xE0\xA4\x95\xE0\xA4\xBF x";

// Each row gives a name, the text and cursor before, the keys, and the text and cursor after.
// Counts are of clusters: "3rx" on an "a" and an accented "e" fails although the line has three
// characters, as it has only two clusters, and nothing is replaced.
TEST(Clusters, MotionsAndChangesStepOverMarks) {
  const KeysCase cases[] = {
      {"l onto the e, then past its accent", {kCafe}, {0, 2}, U"l", {kCafe}, {0, 3}},
      {"l past the accent", {kCafe}, {0, 3}, U"l", {kCafe}, {0, 5}},
      {"h back over the accent", {kCafe}, {0, 5}, U"h", {kCafe}, {0, 3}},
      {"2h", {kCafe}, {0, 5}, U"2h", {kCafe}, {0, 2}},
      {"x takes the accent with its e", {kCafe}, {0, 3}, U"x", {"caf bar"}, {0, 3}},
      {"X takes the e before with its accent", {kCafe}, {0, 5}, U"X", {"caf bar"}, {0, 3}},
      {"w does not stop on the accent", {kCafe}, {0, 0}, U"w", {kCafe}, {0, 6}},
      {"dw leaves no accent behind", {kCafe}, {0, 0}, U"dw", {"bar"}, {0, 0}},
      {"e ends on the e, de takes the accent", {kCafe}, {0, 0}, U"e", {kCafe}, {0, 3}},
      {"de", {kCafe}, {0, 0}, U"de", {" bar"}, {0, 0}},
      {"$ on the last cluster", {"abe\xCC\x81"}, {0, 0}, U"$", {"abe\xCC\x81"}, {0, 2}},
      {"d$ takes the accent", {"abe\xCC\x81"}, {0, 1}, U"d$", {"a"}, {0, 0}},
      {"r replaces e and accent by one character", {kCafe}, {0, 3}, U"rx", {"cafx bar"}, {0, 3}},
      {"2r over a cluster", {kCafe}, {0, 2}, U"2ry", {"cayy bar"}, {0, 3}},
      {"r cannot reach past the line", {"ae\xCC\x81"}, {0, 0}, U"3rx", {"ae\xCC\x81"}, {0, 0}},
      {"R types over the e with its accent", {kCafe}, {0, 3}, U"Rxy{Esc}", {"cafxybar"}, {0, 4}},
      {"R over the family", {kFamily}, {0, 0}, U"Rq{Esc}", {"q x"}, {0, 0}},
      {"R's Backspace gives the cluster back", {kCafe}, {0, 2}, U"Rxy{BS}z{Esc}", {"caxz bar"}, {0, 3}},
      {"R's Backspace over the accent's place", {kCafe}, {0, 3}, U"Rx{BS}{Esc}", {kCafe}, {0, 2}},
      {"2R covers clusters", {"e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81!"}, {0, 0}, U"2Rab{Esc}", {"abab!"}, {0, 3}},
      {"~ over four clusters", {kCafe}, {0, 0}, U"4~", {"CAFE\xCC\x81 bar"}, {0, 5}},
      {"s changes the cluster", {kCafe}, {0, 3}, U"sy{Esc}", {"cafy bar"}, {0, 3}},
      {"l over the family", {kFamily}, {0, 0}, U"l", {kFamily}, {0, 5}},
      {"x takes the whole family", {kFamily}, {0, 0}, U"x", {" x"}, {0, 0}},
      {"h onto the family", {kFamily}, {0, 6}, U"2h", {kFamily}, {0, 0}},
      {"l over the flag", {kFlag}, {0, 0}, U"l", {kFlag}, {0, 2}},
      {"x takes both halves of the flag", {kFlag}, {0, 0}, U"x", {" ok"}, {0, 0}},
      {"Devanagari: l by clusters", {kNamaste}, {0, 0}, U"3l", {kNamaste}, {0, 4}},
      {"Devanagari: x takes the conjoined virama",
       {kNamaste},
       {0, 2},
       U"x",
       {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xA4\xE0\xA5\x87 x"},
       {0, 2}},
      {"Devanagari: w over the marks", {kNamaste}, {0, 0}, U"w", {kNamaste}, {0, 7}},
      {"Devanagari: dw", {kNamaste}, {0, 0}, U"dw", {"x"}, {0, 0}},
      {"a spacing sign is one stop", {kKi}, {0, 0}, U"l", {kKi}, {0, 2}},
      {"insert ends on the cluster before", {kKi}, {0, 2}, U"i{Esc}", {kKi}, {0, 0}},
      // The sticky column: "j" and "k" land on the cluster under the column.
      {"k onto a spacing sign's cell", {kKi, "abc"}, {1, 1}, U"k", {kKi, "abc"}, {0, 0}},
      {"j and k keep the screen column",
       {"cafe\xCC\x81x", "abcdef"},
       {0, 0},
       U"fxjk",
       {"cafe\xCC\x81x", "abcdef"},
       {0, 5}},
      {"j to the cell after the cluster",
       {"cafe\xCC\x81x", "abcdef"},
       {0, 0},
       U"fxj",
       {"cafe\xCC\x81x", "abcdef"},
       {1, 4}},
      {"after $, j to the last cluster", {"abcd", "xe\xCC\x81"}, {0, 0}, U"$jx", {"abcd", "x"}, {1, 0}},
      {"| onto an accent's cell", {kCafe}, {0, 0}, U"4|", {kCafe}, {0, 3}},
  };
  // The sticky rows mix two counts. In "cafe", accent, "x", the x is character 5 but screen column
  // 4, so "j" lands on index 4 of the plain line and "k" returns to 5.
  runCases(cases);
}

}  // namespace
}  // namespace pembit::vi
