/*
 * Makes, shares and frees the storage of lines, and packs small lines into blocks. Line::allocate
 * takes room from an arena or, for big lines, from the heap, and release returns it to the same
 * place when the last reference goes. A block counts the bytes of its live lines plus one for the
 * arena filling it, and is freed when the count reaches zero. A locked registry links the blocks
 * for usage(), and LineCompactor copies lines out of mostly dead blocks.
 */
#include "pembit/line.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>

namespace pembit {

namespace {
std::size_t roundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A long line's storage is written whole at once: faulting its pages in
// together costs far less than one fault a page.
constexpr std::size_t kPopulateFrom = std::size_t{4} << 20;
void populate(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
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

// allocate and release must both get their size here: a different number at release would leave a
// block's count wrong, and the block would be freed early or never. The rounding to 4 also keeps
// bit 0 of that count free for the arena's hold.
std::size_t Line::bytesFor(int width, std::size_t len) {
  const std::size_t before = len >= Rep::kLong ? 4 : 0;
  return roundUp4(before + kHeader + len * static_cast<std::size_t>(width));
}

Line::Rep* Line::allocate(LineArena* arena, int width, std::size_t len) {
  const std::size_t bytes = bytesFor(width, len);
  const bool isLong = len >= Rep::kLong;
  // The width is kept as its logarithm: 1, 2 and 4 become 0, 1 and 2 from bit 24 on, above the
  // length.
  std::uint32_t word = static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(width)))
                       << 24;
  void* mem = arena && !isLong ? arena->take(bytes) : nullptr;
  if (mem) {
    // Block sizes are powers of two from 4096 up, so 4096 is stored as 0 and 2 MiB as 9.
    const auto sizeLog = static_cast<std::uint32_t>(std::countr_zero(arena->block_->size)) - 12;
    word |= static_cast<std::uint32_t>(len) | 1u << 26 | sizeLog << 27;
  } else {
    auto* m = static_cast<unsigned char*>(::operator new(bytes));
    if (bytes >= kPopulateFrom) populate(m, bytes);
    if (isLong) {
      const auto n = static_cast<std::uint32_t>(len);
      // A length too big for the word goes into 4 bytes in front of the header, and the word holds
      // kLong as the sign of it.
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
  // Only the holder that takes the count from 1 to 0 frees; acquire and release order makes the
  // other holders' work visible to it first.
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (rep_->inArena()) {
      // The block may be gone after this call, so the size is worked out from the header
      // beforehand.
      LineArena::drop(LineArena::blockOf(rep_), bytesFor(rep_->width(), rep_->length()));
    } else {
      // Steps back over the length prefix of a long line, because operator delete needs the
      // address that operator new returned.
      auto* m = reinterpret_cast<unsigned char*>(rep_) -
                ((rep_->word & Rep::kLong) == Rep::kLong ? 4 : 0);
      rep_->~Rep();
      ::operator delete(m);
    }
  }
  rep_ = nullptr;
}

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

Line Line::fromLatin1(std::string_view bytes) {
  if (bytes.empty()) return Line();
  Rep* r = allocate(nullptr, 1, bytes.size());
  std::memcpy(reinterpret_cast<unsigned char*>(r) + kHeader, bytes.data(), bytes.size());
  return Line(r);
}

std::u32string Line::str() const {
  std::u32string s(size(), 0);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = (*this)[i];
  return s;
}

Line Line::substr(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  if (from >= to) return Line();
  // The whole line is shared instead of copied.
  if (from == 0 && to == size()) return *this;
  // Keep the source width: a narrower one would need a scan, and slices are short-lived.
  const int w = width();
  Rep* r = allocate(nullptr, w, to - from);
  std::memcpy(reinterpret_cast<unsigned char*>(r) + kHeader, data() + from * w, (to - from) * w);
  return Line(r);
}

std::size_t Line::footprint() const {
  return rep_ ? bytesFor(rep_->width(), rep_->length()) : 0;
}

bool operator==(const Line& a, const Line& b) {
  if (a.rep_ == b.rep_) return true;
  if (a.size() != b.size()) return false;
  if (a.width() == b.width()) return std::memcmp(a.data(), b.data(), a.size() * a.width()) == 0;
  // Equal text can be stored at different widths, since substr keeps the width of its source, so
  // the characters are compared one by one.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool operator==(const Line& a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

namespace {
void* newBlock(std::size_t bytes) {
  // Alignment to the block's own size lets the block's start be found by clearing the low bits of
  // a line's address.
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

// A block is released through the source set at that moment, so a change while blocks exist would
// hand them to a source that did not allocate them.
void LineArena::setBlockSource(BlockSource source) { gSource = source; }
LineArena::BlockSource LineArena::blockSource() {
  return gSource;
}

LineArena::LineArena(std::size_t expected) {
  // Doubles to the first size that holds the expected bytes and the header: 5000 gives 8192. No
  // block is allocated until the first take.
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
  block_->used = used_ - kBlockHeader;
  // The bytes made are added in one step here, which spares an atomic operation per line. Lines
  // dropped earlier have already been subtracted, so the unsigned count may have wrapped until
  // now. With lines of 16 and 24 bytes and the first one gone, 1 - 16 + 40 gives 25, and dropping
  // the arena's hold leaves 24.
  block_->live.fetch_add(std::exchange(made_, 0), std::memory_order_relaxed);
  drop(std::exchange(block_, nullptr), 1);
}

void* LineArena::take(std::size_t bytes) {
  // The limit of a quarter also ensures that an accepted line fits in a fresh block, and that
  // little is left unused when a block is retired.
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
  // While the arena holds the block the count is odd, and line sizes are multiples of 4, so
  // dropping a line cannot match here before retire has run.
  if (b->live.fetch_sub(bytes, std::memory_order_acq_rel) != bytes) return;
  {
    // Unlinked under the lock before the memory is released, so usage() cannot walk into a freed
    // block.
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
      u.dead += b->used - live;
    }
  }
  return u;
}

std::optional<Line> LineCompactor::move(const Line& l) {
  const Line::Rep* r = l.rep_;
  if (!r || !r->inArena()) return std::nullopt;
  const LineArena::Block* b = LineArena::blockOf(r);
  const std::size_t live = b->live.load(std::memory_order_relaxed);
  // A block still being filled, or with at least half of its lines' bytes alive, stays.
  if ((live & 1) || live * 2 >= b->used) return std::nullopt;
  // Lines that shared storage get the same copy, so moving them does not multiply the text.
  if (auto it = moved_.find(r); it != moved_.end()) return it->second;
  const std::size_t n = r->length() * static_cast<std::size_t>(r->width());
  Line copy =
      arena_.make(r->width(), r->length(), [&](unsigned char* d) { std::memcpy(d, l.data(), n); });
  // The map holds a reference to the copy, which keeps it alive for later lines with the same
  // storage.
  moved_.emplace(r, copy);
  return copy;
}

}  // namespace pembit
