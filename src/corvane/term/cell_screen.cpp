/*
 * Draws a grid of cells on a terminal device and queues its input for the editor. Drawing calls
 * change the front grid; Flush compares it with the back grid, which holds what was last sent, and
 * writes the difference. A reader thread and a size watcher push events into a bounded queue that
 * PollEvent empties. mu_ guards the grids and the writes of a running screen, qmu_ the queue, the
 * error and the stop flag; where both are needed, mu_ is taken first. Close stops both threads
 * before it gives the device back.
 */
#include "corvane/term/cell_screen.h"

#include "corvane/screen/utf8.h"

#include <array>
#include <chrono>

namespace corvane::term {

using namespace corvane::screen;

namespace {

// R 0 prints nothing in Flush, so a fresh grid puts no characters on the terminal until SetCell
// fills it.
constexpr Cell kZero{0, 0, 0, 0};

}  // namespace

// dec_ is built from ti_ and paste_ looks at tty_, so those two members must stay declared before
// them.
CellScreen::CellScreen(std::unique_ptr<tty> dev, Terminfo ti, Caps caps, bool shapes, bool mouse)
    : ti_(std::move(ti)), tty_(std::move(dev)), dec_(ti_), caps_(caps), shapes_(shapes),
      mouse_(mouse), paste_(dynamic_cast<keyTTY*>(tty_.get()) == nullptr) {}

Result<std::unique_ptr<CellScreen>> CellScreen::create(std::unique_ptr<tty> device, Terminfo ti,
                                                       Caps caps, bool shapes, bool mouse) {
  std::unique_ptr<CellScreen> s(
      new CellScreen(std::move(device), std::move(ti), caps, shapes, mouse));
  // With either colour string missing, colour is given up altogether, and Flush then ignores the
  // cells' colours.
  if (s->ti_.str("setaf").empty() || s->ti_.str("setab").empty()) s->caps_.Colors = 0;
  // The size comes from the device, else from the terminfo entry, else it is 80 by 24, so the
  // grids are never empty.
  auto [cols, rows] = s->tty_->Size().value_or(std::pair{0, 0});
  if (cols <= 0 || rows <= 0) {
    cols = s->ti_.number("cols");
    rows = s->ti_.number("lines");
    if (cols <= 0 || rows <= 0) cols = 80, rows = 24;
  }
  s->cols_ = cols;
  s->rows_ = rows;
  const auto n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  s->front_.assign(n, kZero);
  s->back_.assign(n, kZero);
  s->full_ = true;
  // On failure the once flag is used up here, so that the destructor's Close does not write to the
  // device or restore it a second time.
  if (Status st = s->tty_->Write(s->enterBytes()); !st) {
    (void)s->tty_->Restore();  // the write's error is the one to report
    s->closed_ = true;
    std::call_once(s->closing_, [] {});  // nothing was started: no close work left
    return std::unexpected(st.error());
  }
  // The threads start last, when the size and grids they share are set. They hold the object's own
  // address, which stays the same when the unique_ptr is moved.
  s->reader_ = std::thread([p = s.get()] { p->readKeys(); });
  s->watcher_ = std::thread([p = s.get()] { p->watchSize(); });
  return s;
}

CellScreen::~CellScreen() { (void)Close(); }

std::string CellScreen::enterBytes() const {
  std::string out = ti_.str("smcup") + ti_.str("smkx") + ti_.str("clear");
  if (mouse_) out += "\33[?1000h\33[?1002h\33[?1006h";
  // Depends on pasteOn_ because retakeLocked sends these bytes too, and a mode the editor has
  // turned off must stay off after a stop.
  if (paste_ && pasteOn_) out += "\33[?2004h";
  return out;
}

std::string CellScreen::leaveBytes(Cursor sent) const {
  std::string out = ti_.str("sgr0");
  // The cursor shape is reset only if a frame has changed it.
  if (sent != CursorHidden) out += "\33[0 q";
  out += ti_.str("cnorm");
  out += ti_.str("rmkx");
  if (mouse_) out += "\33[?1006l\33[?1002l\33[?1000l";
  if (paste_) out += "\33[?2004l";
  out += ti_.str("rmcup");
  return out;
}

std::pair<int, int> CellScreen::Size() {
  std::lock_guard lk(mu_);
  return {cols_, rows_};
}

void CellScreen::SetCell(int x, int y, Cell cell) {
  std::lock_guard lk(mu_);
  // The watcher may shrink the grid after the caller asked for its size, so a cell outside is
  // dropped.
  if (x < 0 || x >= cols_ || y < 0 || y >= rows_) return;
  front_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(x)] = cell;
}

void CellScreen::ShowCursor(int x, int y, Cursor shape) {
  std::lock_guard lk(mu_);
  cx_ = x;
  cy_ = y;
  shape_ = shape;
}

void CellScreen::Sync() {
  std::lock_guard lk(mu_);
  full_ = true;
}

// The reset comes first because it also clears the colours; whatever the cell needs is then added.
// ColorDefault adds nothing and so keeps the terminal's own colour.
void CellScreen::style(std::string& out, const Cell& c, Color fg, Color bg) const {
  out += ti_.str("sgr0");
  if (c.attr & AttrBold) out += ti_.str("bold");
  if (c.attr & AttrUnderline) out += ti_.str("smul");
  if (c.attr & AttrReverse) out += ti_.str("rev");
  if (caps_.Colors >= 1) {
    auto index = [&](Color col) -> std::int64_t {
      const int i = AnsiIndex[col & 15];
      // Below 16 colours the bright bit is dropped: ColorWhite, 15, has ANSI index 15 and becomes
      // 7.
      return caps_.Colors < 16 ? (i & 7) : i;
    };
    if (fg != ColorDefault) {
      const std::int64_t p[] = {index(fg)};
      TParmTo(out, ti_.str("setaf"), p);
    }
    if (bg != ColorDefault) {
      const std::int64_t p[] = {index(bg)};
      TParmTo(out, ti_.str("setab"), p);
    }
  }
}

Status CellScreen::Flush() {
  std::lock_guard lk(mu_);
  if (closed_) return failed("the screen is closed");
  std::string& out = out_;
  out.clear();
  out += ti_.str("civis");
  if (full_) {
    out += ti_.str("sgr0");
    out += ti_.str("clear");
    // 0xFF is no combination of the three attributes, so ordinary cells, blanks included, differ
    // from the back grid and are sent.
    for (Cell& c : back_) c = Cell{U' ', 0, 0, 0xFF};
    full_ = false;
  }
  Color curFg = 0, curBg = 0;
  // The same impossible value makes the first cell drawn set its style.
  Attr curAttr = 0xFF;
  const std::string& cup = ti_.str("cup");
  const auto cols = static_cast<std::size_t>(cols_);
  for (int y = 0; y < rows_; ++y) {
    Cell* frow = &front_[static_cast<std::size_t>(y) * cols];
    Cell* brow = &back_[static_cast<std::size_t>(y) * cols];
    std::size_t x = 0;
    while (x < cols) {
      // The right half of a wide character is not a place to start: writing its left half covers
      // it.
      if (frow[x] == brow[x] || (frow[x].R == 0 && x != 0)) {
        ++x;
        continue;
      }
      const std::int64_t at[] = {y, static_cast<std::int64_t>(x)};
      TParmTo(out, cup, at);
      for (; x < cols; ++x) {
        const Cell& c = frow[x];
        // A run ends at the first unchanged cell, and the next one gets its own cursor move. A
        // right half does not end it, as the wide character has already moved the cursor past.
        if (c == brow[x] && c.R != 0) break;
        if (c.R == 0) {
          brow[x] = c;
          continue;
        }
        const Color fg = caps_.Colors ? c.Fg : 0, bg = caps_.Colors ? c.Bg : 0;
        if (fg != curFg || bg != curBg || c.attr != curAttr) {
          style(out, c, fg, bg);
          curFg = fg;
          curBg = bg;
          curAttr = c.attr;
        }
        // The zero-width characters go right after their base: a terminal
        // joins them to the cell it has just written, and to no other.
        appendUTF8(out, printable(c.R));
        for (int k = 0; k < c.MarkCount(); ++k) appendUTF8(out, printable(c.Mark(k)));
        brow[x] = c;
      }
    }
  }
  if (curFg != 0 || curBg != 0 || curAttr != 0) out += ti_.str("sgr0");
  if (shape_ != CursorHidden) {
    const std::int64_t at[] = {cy_, cx_};
    TParmTo(out, cup, at);
    // The shape is sent only when it changes; retakeLocked sets sentShape_ back to hidden so that
    // it goes out again.
    if (shapes_ && shape_ != sentShape_) {
      out += shape_ == CursorBlock ? "\33[1 q" : "\33[3 q";
      sentShape_ = shape_;
    }
    out += ti_.str("cnorm");
  }
  Status written = tty_->Write(out);
  if (!written) fail(written.error());  // a device that cannot be written to ends input too
  return written;
}

std::string osc52(std::string_view text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "\33]52;c;";
  // Each started group of three bytes takes four digits: 4 bytes give (4 + 2) / 3 * 4 = 8, and one
  // more is for the BEL.
  out.reserve(out.size() + (text.size() + 2) / 3 * 4 + 1);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) {
    // Through unsigned char, as a negative char would spread its sign bits over the rest of the
    // group.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k]));
  };
  for (; i + 3 <= text.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  // One or two bytes left over are padded with '=': "M" is 77, whose bits give digits 19 and 16,
  // so "TQ==".
  if (const std::size_t rest = text.size() - i; rest > 0) {
    const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += '\a';
  return out;
}

Status CellScreen::SetClipboard(std::string_view text) {
  // At the limit, 74,994 bytes make 99,992 digits; with 7 bytes in front and the BEL that is
  // 100,000.
  if (text.size() > kClipboardMax)
    return failed("the text is too long for the terminal's clipboard");
  const std::string seq = osc52(text);
  // Under the frame's lock, so the sequence never lands inside a frame.
  std::lock_guard lk(mu_);
  if (closed_) return failed("the screen is closed");
  Status written = tty_->Write(seq);
  // As in Flush: a device that cannot be written to ends input.
  if (!written) fail(written.error());
  return written;
}

Status tty::Bell(screen::BellKind kind) {
  if (kind == screen::BellKind::audible) return Write("\a");
  if (Status on = Write("\33[?5h"); !on) return on;
  std::this_thread::sleep_for(kFlashTime);
  return Write("\33[?5l");
}

// A visual bell sleeps between its two writes with mu_ held, so drawing calls from other threads
// wait until the flash is over.
Status CellScreen::Bell(screen::BellKind kind) {
  // Under the frame's lock, so the bell never lands inside a frame.
  std::lock_guard lk(mu_);
  if (closed_) return failed("the screen is closed");
  Status rung = tty_->Bell(kind);
  if (!rung) fail(rung.error());
  return rung;
}

bool CellScreen::stopped() {
  std::lock_guard lk(qmu_);
  return stop_;
}

// Waits while the queue holds kQueue events, which holds the reader back until the editor catches
// up. Raising stop ends the wait; otherwise Close could never join a thread stuck here.
bool CellScreen::push(const Event& ev) {
  std::unique_lock lk(qmu_);
  qcv_.wait(lk, [&] { return stop_ || events_.size() < kQueue; });
  if (stop_) return false;
  events_.push_back(ev);
  qcv_.notify_all();
  return true;
}

void CellScreen::fail(DeviceError e) {
  std::lock_guard lk(qmu_);
  // err_ converts to true while there is no error.
  if (err_) err_ = std::unexpected(std::move(e));  // the first failure stays
  qcv_.notify_all();
}

// Once stop is raised, events still queued are not delivered and the answer is the end of input.
Result<Event> CellScreen::PollEvent() {
  std::unique_lock lk(qmu_);
  qcv_.wait(lk, [&] { return stop_ || !err_ || !events_.empty(); });
  // Events already read come before an error; the error then stays for every later call.
  if (!events_.empty() && !stop_) {
    Event ev = events_.front();
    events_.pop_front();
    qcv_.notify_all();
    return ev;
  }
  if (stop_) return screen::endOfInput();
  return std::unexpected(err_.error());
}

// The lock is let go between the wait and PollEvent, so the event is sure to be there only with a
// single polling thread.
Result<std::optional<Event>> CellScreen::PollEventFor(std::chrono::milliseconds limit) {
  {
    std::unique_lock lk(qmu_);
    if (!qcv_.wait_for(lk, limit, [&] { return stop_ || !err_ || !events_.empty(); }))
      return std::optional<Event>();
  }
  auto ev = PollEvent();  // does not wait now: something is there
  if (!ev) return std::unexpected(ev.error());
  return std::optional<Event>(std::move(*ev));
}

bool CellScreen::Pending() {
  std::lock_guard lk(qmu_);
  return !stop_ && !events_.empty();
}

// Runs on the reader thread. Each read is limited to kReadTimeoutMs so that a raised stop is
// noticed soon even when no key comes.
void CellScreen::readKeys() {
  if (auto* kt = dynamic_cast<keyTTY*>(tty_.get())) {
    while (!stopped()) {
      Result<std::vector<Event>> r = kt->ReadKeys(kReadTimeoutMs);
      if (!r) return fail(r.error());
      for (const Event& ev : *r)
        if (!push(ev)) return;
    }
    return;
  }
  std::string pending;
  bool pasting = false;
  std::array<char, 256> buf;
  while (!stopped()) {
    Result<std::size_t> n = tty_->ReadTimeout(buf, kReadTimeoutMs);
    if (!n) return fail(n.error());
    pending.append(buf.data(), *n);
    if (pending.empty()) continue;
    // Bytes left undecoded go in front of the next read's. A read that times out still offers them
    // again, with the second argument true to say that nothing followed. The paste state is
    // carried over too, as a paste can span several reads.
    keyDecoder::Decoded d = dec_.decode(pending, *n == 0, pasting);
    pending = std::move(d.rest);
    pasting = d.pasting;
    for (const Event& ev : d.events)
      if (!push(ev)) return;
  }
}

void CellScreen::resize(int cols, int rows) {
  std::lock_guard lk(mu_);
  resizeLocked(cols, rows);
}

// Cells are stored row by row, so a new width makes the old positions meaningless and both grids
// start afresh. The editor has to draw its picture again.
void CellScreen::resizeLocked(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  const auto n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  front_.assign(n, kZero);
  back_.assign(n, kZero);
  full_ = true;
}

void CellScreen::watchSize() {
  while (!stopped()) {
    if (!tty_->Resized().wait(kReadTimeoutMs)) continue;
    Result<std::pair<int, int>> sz = tty_->Size();
    // A failed or empty size is ignored and the old grid stays.
    if (!sz || sz->first <= 0 || sz->second <= 0) continue;
    const auto [cols, rows] = *sz;
    bool changed;
    {
      std::lock_guard lk(mu_);
      changed = cols != cols_ || rows != rows_;
    }
    if (!changed) continue;
    // The grid changes before the event is queued, so the editor finds the new size when it
    // handles it. push is called without mu_, because it may wait for the editor, which needs mu_
    // to draw.
    resize(cols, rows);
    Event ev;
    ev.Resize = true;
    if (!push(ev)) return;
  }
}

// Later and simultaneous callers get the first call's result. closed_ stops new frames, then stop_
// ends the threads. They are joined without mu_, which the watcher may need, and the leaving bytes
// go out only after that. Restore runs even if that write failed.
Status CellScreen::Close() {
  std::call_once(closing_, [this] {
    Cursor sent;
    {
      std::lock_guard lk(mu_);
      closed_ = true;
      sent = sentShape_;
    }
    {
      std::lock_guard lk(qmu_);
      stop_ = true;
      qcv_.notify_all();
    }
    if (reader_.joinable()) reader_.join();
    if (watcher_.joinable()) watcher_.join();
    Status written = tty_->Write(leaveBytes(sent));
    Status restored = tty_->Restore();
    closeResult_ = written ? restored : written;  // the first failure
  });
  return closeResult_;
}

// Unlike push, this never waits for room in the queue.
void CellScreen::postResize() {
  std::lock_guard lk(qmu_);
  if (stop_ || events_.size() >= kQueue) return;  // a full queue wakes the editor anyway
  Event ev;
  ev.Resize = true;
  events_.push_back(ev);
  qcv_.notify_all();
}

void CellScreen::retakeLocked() {
  (void)tty_->Write(enterBytes());  // a failure shows in the next frame's write
  sentShape_ = CursorHidden;
  // The screen was cleared or used by others, so the back grid no longer tells what is on it.
  full_ = true;
  // The window may have changed while the shell had it.
  if (Result<std::pair<int, int>> sz = tty_->Size(); sz && sz->first > 0 && sz->second > 0 &&
                                                     (sz->first != cols_ || sz->second != rows_))
    resizeLocked(sz->first, sz->second);
}

// The frame's lock is held throughout, so no frame is sent while the shell
// has the terminal.
Status CellScreen::Suspend() {
  // Asked before anything is written, so a refusal leaves the screen as it was.
  if (!tty_->CanSuspend()) return screen::cannotSuspend();
  {
    std::lock_guard lk(mu_);
    if (closed_) return screen::failed("the screen is closed");
    if (Status left = tty_->Write(leaveBytes(sentShape_)); !left) return left;
    Status st = tty_->Suspend();  // returns when the process goes on
    // Done even when the stop failed, since the leaving bytes have already been sent.
    retakeLocked();
    if (!st) return st;
  }
  postResize();
  return {};
}

Status CellScreen::BracketedPaste(bool on) {
  std::lock_guard lk(mu_);
  if (!paste_ || closed_ || pasteOn_ == on) return {};
  // Remembered for enterBytes, which sets the mode again after a stop.
  pasteOn_ = on;
  return tty_->Write(on ? "\33[?2004h" : "\33[?2004l");
}

// Here the stop is already over, so no leaving bytes are sent: the device is taken first, then the
// screen.
void CellScreen::Continued() {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    (void)tty_->Retake();  // as in retakeLocked, the next write tells of a failure
    retakeLocked();
  }
  postResize();
}

}  // namespace corvane::term
