/*
 * Stores text under register names and keeps the unnamed register in step with the system
 * clipboard. A store only leaves text pending; flushClipboard hands it over and remembers it, and
 * a later read compares the clipboard with that memory to tell the editor's own text from another
 * program's. When the clipboard gives nothing, a read of it falls back to the unnamed register
 * held here.
 */
#include "pembit/core/registers.h"

#include "pembit/text/text.h"

namespace pembit {

namespace {
bool isLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool isUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool isClipName(char32_t c) { return c == U'*' || c == U'+'; }
}  // namespace

// Without an option everything is shared; a value other than "all" or "yank" counts as none.
ClipboardUse Registers::use() const {
  if (!use_ || *use_ == "all") return ClipboardUse::all;
  return *use_ == "yank" ? ClipboardUse::yank : ClipboardUse::none;
}

void Registers::setReg(char32_t regName, std::string text, bool linewise, bool yank) {
  if (isUpper(regName)) {
    const char32_t lower = regName - U'A' + U'a';
    reg old = regs.contains(lower) ? regs[lower] : reg{};
    // Linewise and characterwise text are joined at a line feed, and the result is linewise: "ab"
    // with the line "cd\n" appended becomes "ab\ncd\n".
    if (old.linewise && !linewise) text += '\n';
    if (!old.linewise && !old.text.empty() && linewise) old.text += '\n';
    text = old.text + text;
    linewise = old.linewise || linewise;
    regs[lower] = reg{text, linewise};
  } else if (isLower(regName) || regName == U'*' || regName == U'+') {
    regs[regName] = reg{text, linewise};
  } else if (yank) {
    regs[U'0'] = reg{text, linewise};
  } else if (linewise || text.find('\n') != std::string::npos) {
    // Runs from 8 down so that each text moves up before its place is taken; the old 9 drops out,
    // and a gap moves up as a gap.
    for (char32_t r = U'8'; r >= U'1'; --r) {
      if (auto it = regs.find(r); it != regs.end())
        regs[r + 1] = std::move(it->second);
      else
        regs.erase(r + 1);
    }
    regs[U'1'] = reg{text, linewise};
  } else {
    regs[U'-'] = reg{text, linewise};
  }
  Clipboard* const c = shared();
  // While the clipboard is shared, a store into a letter register leaves both it and the unnamed
  // register alone.
  if (c && (isLower(regName) || isUpper(regName))) return;
  // With clipboard=yank a delete reaches the clipboard only when it names it.
  const bool own = c && use() == ClipboardUse::yank && !yank && !isClipName(regName);
  if (!own) setClipboard(text, linewise);
  unnamedOwn_ = own;
  regs[U'"'] = reg{std::move(text), linewise};
}

Registers::regValue Registers::getReg(char32_t regName) {
  if (isUpper(regName)) regName = regName - U'A' + U'a';
  auto held = [](const reg& r) { return !r.text.empty() || r.linewise; };
  if (isClipName(regName) && use() == ClipboardUse::none) {
    // Registers like the others: read under their own names.
  } else if (regName == U'"' || isClipName(regName)) {
    const bool own = regName == U'"' && unnamedOwn_ && use() == ClipboardUse::yank;
    if (auto c = own ? std::nullopt : clipboardReg()) return {c->text, c->linewise, held(*c)};
    regName = U'"';
  }
  auto it = regs.find(regName);
  if (it == regs.end()) return {};
  return {it->second.text, it->second.linewise, held(it->second)};
}

std::optional<reg> Registers::clipboardReg() {
  if (!shared()) return std::nullopt;
  flushClipboard();  // what the command gave it so far, before reading it back
  auto got = clip->Get();
  if (!got) {
    clipFailed(got.error());
    return std::nullopt;
  }
  // The remembered copy is returned, not what was read, since it has the linewise flag and the
  // exact bytes.
  if (lastClip_ && clip->Echoes(*got, lastClip_->text)) {
    if (lastClip_->text.empty() && !lastClip_->linewise) return std::nullopt;
    return lastClip_;
  }
  // Another program's text.
  std::string text = cleanClipboard(*got);
  if (text.empty()) return std::nullopt;
  // The same text as the unnamed register takes its linewise flag from there, not from a guess by
  // the last character.
  if (auto it = regs.find(U'"'); it != regs.end() && it->second.text == text) return it->second;
  const bool lw = text.back() == '\n';
  return reg{std::move(text), lw};
}

void Registers::setClipboard(const std::string& text, bool linewise) {
  if (shared()) pendingClip_ = reg{text, linewise};
}

void Registers::flushClipboard() {
  if (!clip || !pendingClip_) return;
  reg r = std::move(*pendingClip_);
  pendingClip_.reset();
  // Forgotten before the write, so that after a failure old text is not taken for what the
  // clipboard holds.
  lastClip_.reset();
  if (auto st = clip->Set(r.text); !st) {
    clipFailed(st.error());
    return;
  }
  lastClip_ = std::move(r);
}

void Registers::clipFailed(const Error& e) {
  if (clipWarned) return;
  clipWarned = true;
  message_.set("The computer's clipboard can't be used: " + e.message, true);
}

std::string cleanClipboard(std::string_view text) {
  constexpr std::size_t kMax = 0x100000;
  if (text.size() > kMax) {
    // A character of three bytes starting at kMax - 1 has a continuation byte at kMax, so the cut
    // moves back one and drops it whole.
    std::size_t cut = kMax;
    // Back up over continuation bytes to the start of the cut character.
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k) --cut;
    text = text.substr(0, cut);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\r') {
      out += '\n';
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    auto [r, n] = decodeRune(text, i);
    const bool keep = r == U'\n' || r == U'\t' ||
                      (r >= 32 && r != 127 && !(r >= 128 && r <= 159) && r != RuneError);
    if (keep) out.append(text.substr(i, static_cast<std::size_t>(n)));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace pembit
