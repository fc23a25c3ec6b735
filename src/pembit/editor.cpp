/*
 * Fills the buffer with loaded text and moves the cursor through undo, redo and abandoned
 * commands. A load ends by dropping the marks and sending the cursor to the start; a step through
 * history takes its position from the buffer, then clamps it to the text now there.
 */
#include "pembit/editor.h"

#include <algorithm>

namespace pembit {

// A key reader left from a shell command must not outlive the editor.
Editor::~Editor() {
  if (pump) pump->shutdown();
}

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell) {
  auto e = std::make_unique<Editor>();
  e->scr = scr;
  e->files = files;
  e->shell = shell;
  return e;
}

void Editor::loadReset(std::span<const Line> text) {
  buf.load(text);
  resetView();
}

void Editor::loadReset(const Lines& text) {
  std::vector<Line> plain(text.begin(), text.end());
  loadReset(plain);
}

void Editor::loadNumbered(Lines text) {
  buf.loadNumbered(std::move(text));
  resetView();
}

void Editor::resetView() {
  marks.clear();
  prevMark = {};
  cur = {};
  top = 0;
}

void Editor::clampCursor() {
  const long last = lineCount() - 1;
  if (cur.line > last) cur.line = last;
  if (cur.line < 0) cur.line = 0;
  const long len = static_cast<long>(line(cur.line).size());
  // On an empty line this gives -1, which the next check raises to 0, so the lower bound must come
  // last.
  if (cur.col >= len) cur.col = len - 1;
  if (cur.col < 0) cur.col = 0;
}

void Editor::fileInfo() {
  const long n = lineCount();
  std::string m = quote(name.empty() ? "[No Name]" : name);
  if (Modified()) m += " [Modified]";
  m += " " + std::to_string(n) + " line" + (n == 1 ? "" : "s");
  // Integer division rounds down: line index 1 of 3 lines gives 200 / 3, shown as 66%.
  m += " --" + std::to_string((cur.line + 1) * 100 / n) + "%--";
  setMsg(std::move(m), false, true);
}

void Editor::undoChange(long count) {
  if (auto at = buf.undoChange(count)) {
    cur = *at;
    clampCursor();
  } else {
    setMsg("Already at oldest change", true);
  }
}

// Unlike undo, stays silent when the buffer gives back no position.
void Editor::abandonChange() {
  if (auto at = buf.abandonCommand()) {
    cur = *at;
    clampCursor();
  }
}

void Editor::redoChange(long count) {
  if (auto at = buf.redoChange(count)) {
    cur = *at;
    clampCursor();
  } else {
    setMsg("Already at newest change", true);
  }
}

}  // namespace pembit
