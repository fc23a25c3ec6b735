/*
 * Loads text into the view's document, moves through its change history and reports on the file.
 * Both ways of loading end in resetView, since marks and cursor refer to the text just replaced.
 * Undo, redo and abandon take the position the buffer returns and pass it through clampCursor,
 * which the command loop also runs after a command.
 */
#include "pembit/core/editor.h"

#include <algorithm>

#include "pembit/text/graphemes.h"

namespace pembit {

// A key reader left from a shell command must not outlive the editor.
Editor::~Editor() {
  if (ses.pump) ses.pump->shutdown();
}

std::unique_ptr<Editor> New(Screen* scr, Files* files, Shell* shell) {
  auto e = std::make_unique<Editor>();
  e->scr = scr;
  e->files = files;
  e->shell = shell;
  return e;
}

void Editor::loadReset(std::span<const Line> text) {
  doc().buf.load(text);
  resetView();
}

// Copied into a vector because the span overload needs contiguous lines.
void Editor::loadReset(const Lines& text) {
  std::vector<Line> plain(text.begin(), text.end());
  loadReset(plain);
}

void Editor::loadNumbered(Lines text) {
  doc().buf.loadNumbered(std::move(text));
  resetView();
}

void Editor::resetView() {
  doc().marks.clear();
  doc().prevMark = {};
  view.cur = {};
  view.top = 0;
}

void Editor::clampCursor() {
  // The line is settled first, as the column is measured against it.
  const LineIndex last = lineCount() - 1;
  if (view.cur.line > last) view.cur.line = last;
  if (view.cur.line < 0) view.cur.line = 0;
  const std::int64_t len = static_cast<std::int64_t>(line(view.cur.line).size());
  if (view.cur.col >= len) view.cur.col = len - 1;
  // An empty line has len 0, so the step above gives -1 and this brings it back to 0; with len 5,
  // column 9 becomes 4.
  if (view.cur.col < 0) view.cur.col = 0;
  // The cursor stands on a cluster's first character, never on its marks.
  view.cur.col = clusterStart(line(view.cur.line), view.cur.col);
}

void Editor::fileInfo() {
  const std::int64_t n = lineCount();
  std::string m = quote(doc().name.empty() ? "[No Name]" : doc().name);
  if (Modified()) m += " [Modified]";
  m += " " + std::to_string(n) + " line" + (n == 1 ? "" : "s");
  m += " --" + std::to_string(percentThrough(view.cur.line, n)) + "%--";
  setMsg(std::move(m), false, true);
}

void Editor::undoChange(std::int64_t count) {
  if (auto at = doc().buf.undoChange(count)) {
    view.cur = *at;
    clampCursor();
  } else {
    setMsg("Already at oldest change", true);
  }
}

// Says nothing itself: the command loop sets the message that tells why the command was taken
// back.
void Editor::abandonChange() {
  if (auto at = doc().buf.abandonCommand()) {
    view.cur = *at;
    clampCursor();
  }
}

void Editor::redoChange(std::int64_t count) {
  if (auto at = doc().buf.redoChange(count)) {
    view.cur = *at;
    clampCursor();
  } else {
    setMsg("Already at newest change", true);
  }
}

}  // namespace pembit
