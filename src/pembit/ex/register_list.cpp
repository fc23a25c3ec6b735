// «:display» and «:registers»: what the registers hold, one row each.
#include "pembit/ex/ex.h"

namespace pembit {

namespace {

// The start of `row` that fits in `width` cells. A register can hold a whole
// file: the text is cut before it is quoted, at the most characters a row
// can show.
std::string cutToCells(std::string_view row, std::int64_t width) {
  std::string out;
  CellIndex at = 0;
  for (std::size_t i = 0; i < row.size();) {
    const auto [r, n] = decodeRune(row, i);
    at += charCells(r, at, {});
    if (at > width) break;
    out.append(row.substr(i, static_cast<std::size_t>(n)));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string_view firstChars(std::string_view text, std::int64_t most) {
  std::size_t i = 0;
  for (std::int64_t k = 0; k < most && i < text.size(); ++k) i += static_cast<std::size_t>(decodeRune(text, i).len);
  return text.substr(0, i);
}

}  // namespace

Output registersShown(Editor& e, std::int64_t width) {
  Output out{"--- Registers ---"};
  auto row = [&](char32_t name, const std::string& text) {
    std::string r = "\"";
    appendUTF8(r, name);
    r += "   " + quote(firstChars(text, std::max<std::int64_t>(width, 1)));
    out.push_back(cutToCells(r, width));
  };
  Registers& regs = e.ses.registers;
  // The unnamed one as a put without a name finds it: the clipboard's text
  // when the clipboard serves as it.
  if (const auto v = regs.getReg(U'"'); v.held) row(U'"', v.text);
  std::u32string names = U"0123456789-abcdefghijklmnopqrstuvwxyz";
  if (regs.use() == ClipboardUse::none || !regs.clip) {
    names += U"*+";
  } else if (const auto c = regs.clipboardReg()) {
    // The clipboard by its name: under clipboard=yank it may differ from the unnamed one.
    row(U'+', c->text);
  }
  for (const char32_t name : names) {
    const auto it = regs.regs.find(name);
    if (it != regs.regs.end() && (!it->second.text.empty() || it->second.linewise)) row(name, it->second.text);
  }
  return out;
}

}  // namespace pembit
