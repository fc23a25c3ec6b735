/*
 * Keeps a line's characters in reference-counted storage of 1, 2 or 4 bytes a character, and edits
 * by building new lines. Slices and joins of up to kFlatMax characters are copied into one run;
 * longer ones become sequences of pieces that point into stored lines and share their text.
 * Storage comes from the heap or from a LineArena block, and its header word records which, so
 * that release() gives it back the same way. A block counts the live bytes of its lines and goes
 * with the last of them; usage() sums those counts, and LineCompactor uses them to choose the
 * lines it copies elsewhere.
 */
#include "pembit/text/line.h"

#include "pembit/text/seq.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

namespace pembit {

namespace {
// 13 gives 16, and 16 stays 16. Line sizes rounded this way leave bit 0 of a block's live count
// free for the arena's own hold.
std::size_t roundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A long line's storage is written whole at once: faulting its pages in
// together costs far less than one fault a page.
constexpr std::size_t kPopulateFrom = std::size_t{4} << 20;
void populate(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  // Only whole pages inside the range are advised: the start rounds up, the end down. With p at
  // 5000 and n = 10000 that is 8192 to 12288, one page; the ragged ends fault in when they are
  // written.
  const std::size_t page = 4096;
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (to > from)
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // advice only
#else
  static_cast<void>(p);
  static_cast<void>(n);
#endif
}
}  // namespace

namespace {
// A stretch of a line's characters; `src` is never made of pieces itself.
struct Piece {
  // Held as a Line, so the whole source stays alive while a piece uses any part of it.
  Line src;
  std::uint32_t off = 0;
  std::uint32_t len = 0;
};
// Measures a sequence in characters, so that locate() takes a character index. set(), slice() and
// size() count pieces instead; mixing the two picks the wrong piece.
struct PieceLength {
  struct type {
    std::size_t chars = 0;
  };
  static type of(const Piece* items, std::size_t n) {
    type t;
    for (std::size_t i = 0; i < n; ++i) t.chars += items[i].len;
    return t;
  }
  static type join(type a, type b) { return {a.chars + b.chars}; }
  static std::size_t weight(type t) { return t.chars; }
  static std::size_t weight(const Piece& p) { return p.len; }
};
using PieceSeq = Seq<Piece, 32, PieceLength>;

// Copies characters into storage `width` bytes each, widening them if needed.
unsigned char* storeSpan(unsigned char* d, int width, Chars c) {
  if (c.size == 0) return d;  // an empty span may have no storage at all
  if (c.width == width) {
    std::memcpy(d, c.data, c.size * static_cast<std::size_t>(width));
    return d + c.size * static_cast<std::size_t>(width);
  }
  // Reached only to widen. A span must not be wider than `width`: its characters would lose their
  // high bits, or, for a width of 1, be written as four bytes.
  for (std::size_t i = 0; i < c.size; ++i) {
    const char32_t ch = c[i];
    if (width == 2) {
      const auto v = static_cast<std::uint16_t>(ch);
      std::memcpy(d, &v, 2);
    } else {
      std::memcpy(d, &ch, 4);
    }
    d += width;
  }
  return d;
}
}  // namespace

struct Line::Pieces : Line::Rep {
  std::size_t length = 0;
  PieceSeq seq;

  // `width` is the caller's and is not worked out from the pieces, so it may be more than a slice
  // needs. One piece that covers its whole source gives back the source itself, which spares the
  // extra layer.
  static Line make(PieceSeq seq, int width) {
    const std::size_t n = seq.summary().chars;
    if (n == 0) return Line();
    if (seq.size() == 1) {
      const Piece& p = *seq.locate(0).item;
      if (p.off == 0 && p.len == p.src.size()) return p.src;
    }
    auto* r = new Pieces;
    r->refs.store(1, std::memory_order_relaxed);
    // kLong is set although no length is stored before the header, so code that looks for that
    // prefix must test kPieces first, as release() does.
    r->word = kPieces | kLong |
              static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(width))) << 24;
    r->length = n;
    r->seq = std::move(seq);
    return Line(r);
  }
  static PieceSeq of(const Line& l) {
    if (l.pieces()) return static_cast<const Pieces*>(l.rep_)->seq;
    if (l.empty()) return {};
    return PieceSeq{Piece{l, 0, static_cast<std::uint32_t>(l.size())}};
  }
  // Relies on the source being one stored run: its first span is then all of its characters.
  static Chars chars(const Piece& p) { return p.src.spanAt(0).first.sub(p.off, p.off + p.len); }
  // One stored line of the given stretches, at the widest of their widths.
  static Line flat(std::span<const Chars> parts) {
    std::size_t n = 0;
    int w = 1;
    for (const Chars& c : parts) {
      n += c.size;
      if (c.size) w = std::max(w, c.width);
    }
    if (n == 0) return Line();
    Rep* r = allocate(nullptr, w, n);
    unsigned char* d = reinterpret_cast<unsigned char*>(r) + kHeader;
    for (const Chars& c : parts) d = storeSpan(d, w, c);
    return Line(r);
  }
  // `acc` followed by `next`. Small pieces meeting at the seam are copied
  // into one, so that typing a character at a time leaves pieces of some
  // size rather than a trail of single characters.
  static void append(PieceSeq& acc, const PieceSeq& next) {
    if (next.empty()) return;
    if (acc.empty()) {
      acc = next;
      return;
    }
    // References into both sequences, so the merged line is built before `acc` is assigned. A last
    // piece of 3 characters and a first of 1 become a piece of 4.
    const Piece& a = *acc.locate(acc.summary().chars - 1).item;
    const Piece& b = *next.locate(0).item;
    if (static_cast<std::size_t>(a.len) + b.len > kPieceMax) {
      acc = PieceSeq::joinPacked(acc, {}, next);
      return;
    }
    const Chars both[] = {chars(a), chars(b)};
    Line merged = flat(both);
    // The merged piece takes the last one's place: one path copied, where a
    // cut and a join would copy the seam's leaves over again (each piece
    // copied is a count taken and given back). A join adding a few
    // characters at a time to a long line costs that much less.
    acc = acc.set(acc.size() - 1, Piece{merged, 0, static_cast<std::uint32_t>(merged.size())});
    if (next.size() > 1) acc = PieceSeq::joinPacked(acc, {}, next.slice(1, next.size()));
  }
};

// allocate() and release() must get the same number here, because a block's live count has to fall
// by exactly what it rose by. It therefore depends only on width and length, which the header can
// give back. The 4 extra bytes hold a length too large for the header word.
std::size_t Line::bytesFor(int width, std::size_t len) {
  const std::size_t before = len >= Rep::kLong ? 4 : 0;
  return roundUp4(before + kHeader + len * static_cast<std::size_t>(width));
}

Line::Rep* Line::allocate(LineArena* arena, int width, std::size_t len) {
  const std::size_t bytes = bytesFor(width, len);
  const bool isLong = len >= Rep::kLong;
  std::uint32_t word = static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(width)))
                       << 24;
  // A null from take() is no failure: the line then gets heap storage, as a long one does from the
  // start.
  void* mem = arena && !isLong ? arena->take(bytes) : nullptr;
  if (mem) {
    // Read after take(), which may have begun a new block. Bit 26 marks arena storage and the bits
    // above it hold the block size as a power of two less 12: a block of 65536 bytes stores 16 -
    // 12 = 4.
    const auto sizeLog = static_cast<std::uint32_t>(std::countr_zero(arena->block_->size)) - 12;
    word |= static_cast<std::uint32_t>(len) | 1u << 26 | sizeLog << 27;
  } else {
    auto* m = static_cast<unsigned char*>(::operator new(bytes));
    if (bytes >= kPopulateFrom) populate(m, bytes);
    if (isLong) {
      const auto n = static_cast<std::uint32_t>(len);
      std::memcpy(m, &n, 4);
      m += 4;
      word |= Rep::kLong;
    } else {
      word |= static_cast<std::uint32_t>(len);
    }
    mem = m;
  }
  Rep* r = new (mem) Rep{};
  r->refs.store(1, std::memory_order_relaxed);
  r->word = word;
  return r;
}

void Line::release() {
  if (!rep_) return;
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Deleted as Pieces so that the sequence, and with it the hold on each source, is destroyed
    // too.
    if (rep_->word & Rep::kPieces) {
      delete static_cast<Pieces*>(rep_);
    } else if (rep_->inArena()) {
      LineArena::drop(LineArena::blockOf(rep_), bytesFor(rep_->width(), rep_->length()));
    } else {
      // The allocation began 4 bytes earlier for a long line. This is worked out while the header
      // word can still be read, before the destructor runs.
      auto* m = reinterpret_cast<unsigned char*>(rep_) -
                ((rep_->word & Rep::kLong) == Rep::kLong ? 4 : 0);
      rep_->~Rep();
      ::operator delete(m);
    }
  }
  rep_ = nullptr;
}

// `width` must fit the widest character, since narrower stores cut without a check. Callers get it
// from widthFor() of the maximum.
void storeChars(unsigned char* dst, int width, std::u32string_view chars) {
  switch (width) {
    case 1:
      for (char32_t c : chars) *dst++ = static_cast<unsigned char>(c);
      break;
    case 2:
      for (char32_t c : chars) {
        auto v = static_cast<std::uint16_t>(c);
        std::memcpy(dst, &v, 2);
        dst += 2;
      }
      break;
    default:
      std::memcpy(dst, chars.data(), chars.size() * 4);
  }
}

Line::Line(std::u32string_view chars) {
  if (chars.empty()) return;
  char32_t mx = 0;
  for (char32_t c : chars) mx = std::max(mx, c);
  const int w = widthFor(mx);
  rep_ = allocate(nullptr, w, chars.size());
  storeChars(reinterpret_cast<unsigned char*>(rep_) + kHeader, w, chars);
}

// Each byte is one character with the same number (0xE9 becomes U+00E9), so one byte a character
// is enough and no scan is needed.
Line Line::fromLatin1(std::string_view bytes) {
  if (bytes.empty()) return Line();
  Rep* r = allocate(nullptr, 1, bytes.size());
  std::memcpy(reinterpret_cast<unsigned char*>(r) + kHeader, bytes.data(), bytes.size());
  return Line(r);
}

std::u32string Line::str() const {
  std::u32string s;
  s.reserve(size());
  forEachSpan(0, size(), [&](Chars c) {
    for (std::size_t i = 0; i < c.size; ++i) s.push_back(c[i]);
  });
  return s;
}

std::size_t Line::piecesLength(const Rep* r) {
  return static_cast<const Pieces*>(r)->length;
}

std::pair<Chars, std::size_t> Line::pieceAt(std::size_t i) const {
  const auto at = static_cast<const Pieces*>(rep_)->seq.locate(i);
  return {Pieces::chars(*at.item), at.start};
}

char32_t Line::piecesAt(std::size_t i) const {
  // Walks read the characters in order: the piece read last is kept, with
  // its line so that the piece cannot go while it is kept.
  struct Last {
    Line line;
    Chars span;
    std::size_t lo = 0;
  };
  thread_local Last last;
  // The subtraction is unsigned, so one test covers both sides. With a kept piece of 50 characters
  // from 100, index 149 gives 49 and is served; index 99 wraps to a huge number and looks the
  // piece up again.
  if (last.line.rep_ != rep_ || i - last.lo >= last.span.size) {
    // Holding the line also keeps its address from being used again, so comparing rep_ is enough
    // to know it. The thread keeps that line alive until it reads another line of pieces here.
    if (last.line.rep_ != rep_) last.line = *this;
    std::tie(last.span, last.lo) = pieceAt(i);
  }
  return last.span[i - last.lo];
}

Line Line::substr(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  if (from >= to) return Line();
  if (from == 0 && to == size()) return *this;
  if (to - from <= kFlatMax) {
    if (!pieces()) {
      // Keep the source width: a narrower one would need a scan, and slices are short-lived.
      const int w = width();
      Rep* r = allocate(nullptr, w, to - from);
      std::memcpy(reinterpret_cast<unsigned char*>(r) + kHeader, data() + from * w, (to - from) * w);
      return Line(r);
    }
    std::vector<Chars> parts;
    forEachSpan(from, to, [&](Chars c) { parts.push_back(c); });
    return Pieces::flat(parts);
  }
  // A long slice copies no characters: it shares the source's storage, and keeps all of it alive.
  const PieceSeq all = Pieces::of(*this);
  const auto a = all.locate(from), b = all.locate(to - 1);
  PieceSeq out = all.slice(a.index, b.index + 1);
  Piece first = *a.item;
  // Both ends fall in one piece, so its length is set outright rather than trimmed from each side.
  if (a.index == b.index) {
    first.off += static_cast<std::uint32_t>(from - a.start);
    first.len = static_cast<std::uint32_t>(to - from);
    return Pieces::make(out.set(0, first), width());
  }
  Piece last = *b.item;
  // With pieces of 5000 characters, cutting 6000 to 12000 takes the second and third: the second
  // skips 1000 and keeps 4000, the third keeps its first 2000.
  first.off += static_cast<std::uint32_t>(from - a.start);
  first.len -= static_cast<std::uint32_t>(from - a.start);
  last.len = static_cast<std::uint32_t>(to - b.start);
  out = out.set(0, first).set(out.size() - 1, last);
  return Pieces::make(std::move(out), width());
}

Line Line::concat(std::span<const Line> parts) {
  std::size_t total = 0, nonEmpty = 0;
  int w = 1;
  for (const Line& p : parts) {
    total += p.size();
    if (!p.empty()) {
      ++nonEmpty;
      w = std::max(w, p.width());
    }
  }
  // With at most one part that holds text, that line is shared as it is, whatever its length.
  if (nonEmpty <= 1) {
    for (const Line& p : parts)
      if (!p.empty()) return p;
    return Line();
  }
  if (total <= kFlatMax) {
    Rep* r = allocate(nullptr, w, total);
    unsigned char* d = reinterpret_cast<unsigned char*>(r) + kHeader;
    for (const Line& p : parts) p.forEachSpan(0, p.size(), [&](Chars c) { d = storeSpan(d, w, c); });
    return Line(r);
  }
  PieceSeq acc;
  for (const Line& p : parts) Pieces::append(acc, Pieces::of(p));
  return Pieces::make(std::move(acc), w);
}

Line Line::replace(std::size_t from, std::size_t to, std::u32string_view with) const {
  const std::size_t n = size();
  // Clamped in this order, a range past the end becomes an empty one at the end: 12 to 15 in a
  // line of 10 appends.
  to = std::min(to, n);
  from = std::min(from, to);
  if (!pieces() && n - (to - from) + with.size() <= kFlatMax) {
    // A short line: stored again whole, in one allocation.
    char32_t mx = 0;
    for (char32_t c : with) mx = std::max(mx, c);
    // The width never shrinks here, even when the only wide character is the one replaced. Equal
    // texts can thus have different widths, which operator== allows for.
    const int w = std::max(width(), widthFor(mx));
    const std::size_t len = n - (to - from) + with.size();
    if (len == 0) return Line();
    Rep* r = allocate(nullptr, w, len);
    unsigned char* d = reinterpret_cast<unsigned char*>(r) + kHeader;
    const Chars whole{rep_ ? data() : nullptr, n, width()};
    d = storeSpan(d, w, whole.sub(0, from));
    storeChars(d, w, with);
    storeSpan(d + with.size() * static_cast<std::size_t>(w), w, whole.sub(to, n));
    return Line(r);
  }
  return replace(from, to, Line(with));
}

// Expects `from` <= `to`; otherwise the characters between them would appear in both outer parts.
Line Line::replace(std::size_t from, std::size_t to, const Line& with) const {
  const Line parts[] = {substr(0, from), with, substr(to, size())};
  return concat(parts);
}

std::size_t Line::footprint() const {
  if (pieces()) {
    const auto* p = static_cast<const Pieces*>(rep_);
    // The text the pieces point at is not added here, as other lines may share it.
    return sizeof(Pieces) + p->seq.nodeBytes();
  }
  return rep_ ? bytesFor(rep_->width(), rep_->length()) : 0;
}

bool operator==(const Line& a, const Line& b) {
  if (a.rep_ == b.rep_) return true;
  if (a.size() != b.size()) return false;
  if (!a.pieces() && !b.pieces() && a.width() == b.width())
    return std::memcmp(a.data(), b.data(), a.size() * a.width()) == 0;
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++i, ++j)
    if (*i != *j) return false;
  return true;
}

bool operator==(const Line& a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (char32_t c : a)
    if (c != b[i++]) return false;
  return true;
}

namespace {
void* newBlock(std::size_t bytes) {
  // Aligned to its own size, a block can be found from any address inside it by clearing the low
  // bits; the size must be a power of two.
  return ::operator new(bytes, std::align_val_t(bytes));
}
void deleteBlock(void* p, std::size_t bytes) {
  ::operator delete(p, std::align_val_t(bytes));
}
LineArena::BlockSource gSource{newBlock, deleteBlock, nullptr};
}  // namespace

// Every block, so that usage() can tell how much of them is dead.
struct LineArena::Registry {
  std::mutex lock;
  Block* first = nullptr;
};

LineArena::Registry& LineArena::registry() {
  static Registry r;
  return r;
}

// Blocks are released through the source set at that moment, so change it only while no block from
// a different source is alive.
void LineArena::setBlockSource(BlockSource source) { gSource = source; }
LineArena::BlockSource LineArena::blockSource() {
  return gSource;
}

LineArena::LineArena(std::size_t expected) {
  // The smallest doubling of kMinBlock that holds the header and `expected`, up to kMaxBlock. No
  // block is allocated until the first take().
  blockSize_ = kMinBlock;
  while (blockSize_ < kMaxBlock && blockSize_ < expected + kBlockHeader) blockSize_ *= 2;
}

LineArena::~LineArena() {
  retire();
}

// Lets go of the block being filled, giving back the end no line reached.
void LineArena::retire() {
  if (!block_) return;
  if (gSource.trim) gSource.trim(block_, block_->size, used_);
  // Set before the hold is given up, because usage() and the compactor read it once bit 0 of
  // `live` is clear.
  block_->used = used_ - kBlockHeader;
  // Bytes made are added in one go here, not line by line. Lines freed earlier have already been
  // subtracted, so the count may have passed below zero until now; it must be made good before the
  // hold of 1 is dropped.
  block_->live.fetch_add(std::exchange(made_, 0), std::memory_order_relaxed);
  drop(std::exchange(block_, nullptr), 1);
}

void* LineArena::take(std::size_t bytes) {
  // The quarter limit also bounds waste: a block is left for a new one with less than a quarter of
  // its room unused.
  if (bytes > (blockSize_ - kBlockHeader) / 4) return nullptr;  // big lines get storage of their own
  if (!block_ || used_ + bytes > block_->size) {
    if (block_) {
      retire();
      blockSize_ = std::min(blockSize_ * 2, kMaxBlock);  // more came than expected
    }
    auto* b = new (gSource.allocate(blockSize_)) Block{};
    b->live.store(1, std::memory_order_relaxed);  // the arena's own hold
    b->size = blockSize_;
    b->used = 0;
    {
      Registry& r = registry();
      std::lock_guard l(r.lock);
      b->prev = nullptr;
      b->next = r.first;
      if (r.first) r.first->prev = b;
      r.first = b;
    }
    block_ = b;
    used_ = kBlockHeader;
  }
  void* p = reinterpret_cast<unsigned char*>(block_) + used_;
  used_ += bytes;
  made_ += bytes;
  return p;
}

void LineArena::drop(Block* b, std::size_t bytes) {
  // Only the drop that brings the count to zero goes on. While the arena holds the block the count
  // is odd and line sizes are multiples of 4, so freeing lines cannot get there.
  if (b->live.fetch_sub(bytes, std::memory_order_acq_rel) != bytes) return;
  {
    Registry& r = registry();
    std::lock_guard l(r.lock);
    if (b->prev)
      b->prev->next = b->next;
    else
      r.first = b->next;
    if (b->next) b->next->prev = b->prev;
  }
  const std::size_t size = b->size;
  b->~Block();
  gSource.release(b, size);
}

LineArena::Usage LineArena::usage() {
  Usage u;
  Registry& r = registry();
  std::lock_guard l(r.lock);
  for (const Block* b = r.first; b; b = b->next) {
    const std::size_t live = b->live.load(std::memory_order_relaxed);
    u.held += b->size;
    if (live & 1) {
      u.live += b->size;  // an arena still fills it: taken as alive
    } else {
      u.live += live;
      // Bytes handed out less those still in use: 4000 used with 1000 live adds 3000 dead.
      u.dead += b->used - live;
    }
  }
  return u;
}

// No value means the line stays where it is. That covers empty lines, lines of pieces and lines
// with heap storage, none of which is in a block.
std::optional<Line> LineCompactor::move(const Line& l) {
  const Line::Rep* r = l.rep_;
  if (!r || !r->inArena()) return std::nullopt;
  const LineArena::Block* b = LineArena::blockOf(r);
  const std::size_t live = b->live.load(std::memory_order_relaxed);
  // A block still being filled, or with at least half of its lines' bytes alive, stays.
  if ((live & 1) || live * 2 >= b->used) return std::nullopt;
  // Lines that shared storage get the same copy, so they go on sharing after the move.
  if (auto it = moved_.find(r); it != moved_.end()) return it->second;
  const std::size_t n = r->length() * static_cast<std::size_t>(r->width());
  Line copy =
      arena_.make(r->width(), r->length(), [&](unsigned char* d) { std::memcpy(d, l.data(), n); });
  moved_.emplace(r, copy);
  return copy;
}

}  // namespace pembit
