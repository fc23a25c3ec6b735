// Key names as maps are written, and the keys a register holds for «@».
#include "pembit/core/key_names.h"

#include <gtest/gtest.h>

namespace pembit {
namespace {

using namespace corvane::screen;

TEST(KeyNames, ParsesNamesAndTypedKeys) {
  struct Case {
    const char* text;
    std::vector<Code> keys;
  };
  const Case cases[] = {
      {"dd", {U'd', U'd'}},
      {"<Esc><CR><Tab><BS><Space><Bar><lt>", {CodeEscape, CodeEnter, CodeTab, CodeBackspace, U' ', U'|', U'<'}},
      {"<esc><cr><ENTER><return><nl>", {CodeEscape, CodeEnter, CodeEnter, CodeEnter, CodeCtrl + U'j'}},
      {"<F1><f12><F13><F0>", {codeOf(KeyF1), codeOf(KeyF12), U'<', U'F', U'1', U'3', U'>', U'<', U'F', U'0', U'>'}},
      {"<Up><Down><Left><Right><Home><End><PageUp><PageDown><Insert><Del>",
       {codeOf(KeyUp), codeOf(KeyDown), codeOf(KeyLeft), codeOf(KeyRight), codeOf(KeyHome), codeOf(KeyEnd),
        codeOf(KeyPageUp), codeOf(KeyPageDown), codeOf(KeyInsert), codeOf(KeyDelete)}},
      {"<C-x><c-X><C-[><C-?><C-Up><C->>", {CodeCtrl + U'x', CodeCtrl + U'x', CodeEscape, CodeBackspace,
                                          CodeCtrl + codeOf(KeyUp), CodeCtrl + U'>'}},
      // Control characters put in with Ctrl-V are the keys that type them.
      {"\x16\r\x1b\t\x7f\x01", {CodeCtrl + U'v', CodeEnter, CodeEscape, CodeTab, CodeBackspace, CodeCtrl + U'a'}},
      // Unknown names and a lone "<" are the characters they are.
      {"<foo>a<", {U'<', U'f', U'o', U'o', U'>', U'a', U'<'}},
      {"<>", {U'<', U'>'}},
      {"é<C-é>", {U'é', CodeCtrl + U'é'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseKeys(c.text), c.keys);
    // What a listing shows reads back as the same keys.
    EXPECT_EQ(parseKeys(keyNames(c.keys)), c.keys) << keyNames(c.keys);
  }
  EXPECT_EQ(keyNames(parseKeys("<C-x>a b<lt><Esc><F3><C-Up>")), "<C-x>a<Space>b<lt><Esc><F3><C-Up>");
}

TEST(KeyNames, RegisterTextKeepsEveryKey) {
  const std::vector<Code> keys = {U'i',           U'x',           CodeEnter,         CodeEscape,
                                  codeOf(KeyUp),  codeOf(KeyF(5)),  CodeCtrl + U'w',   CodeTab,
                                  CodeBackspace,  CodePasteStart, U'p',              CodePasteEnd,
                                  CodeCtrl + codeOf(KeyLeft)};
  EXPECT_EQ(textKeys(keysText(keys)), keys);
  // A line end in a register, as «yy» leaves one, moves down as Ctrl-J does.
  EXPECT_EQ(textKeys("x\n"), (std::vector<Code>{U'x', CodeCtrl + U'j'}));
  EXPECT_EQ(keysText(std::vector<Code>{U'd', U'w', CodeCtrl + U'a'}), "dw\x01");
}

}  // namespace
}  // namespace pembit
