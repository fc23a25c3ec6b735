#include "pembit/line.h"

#include <algorithm>
#include <new>

namespace pembit {

namespace {
std::size_t roundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
}  // namespace

Line::Rep* Line::allocate(LineArena* arena, int width, std::size_t len) {
  const std::size_t bytes = roundUp4(kHeader + len * static_cast<std::size_t>(width));
  std::size_t offset = 0;
  void* mem = arena ? arena->take(bytes, offset) : nullptr;
  Rep* r = new (mem ? mem : ::operator new(bytes)) Rep{};
  r->refs.store(1, std::memory_order_relaxed);
  r->len = static_cast<std::uint32_t>(len);
  r->meta = static_cast<std::uint32_t>(width) | (mem ? 8u : 0u) | static_cast<std::uint32_t>(offset / 4) << 4;
  return r;
}

void Line::release() {
  if (!rep_) return;
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (rep_->meta & 8) {
      auto* block = reinterpret_cast<unsigned char*>(rep_) - std::size_t{rep_->meta >> 4} * 4;
      LineArena::drop(reinterpret_cast<LineArena::Block*>(block));
    } else {
      rep_->~Rep();
      ::operator delete(rep_);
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
  if (from == 0 && to == size()) return *this;
  // Keep the source width: a narrower one would need a scan, and slices are short-lived.
  const int w = width();
  Rep* r = allocate(nullptr, w, to - from);
  std::memcpy(reinterpret_cast<unsigned char*>(r) + kHeader, data() + from * w, (to - from) * w);
  return Line(r);
}

std::size_t Line::footprint() const {
  return rep_ ? roundUp4(kHeader + rep_->len * static_cast<std::size_t>(rep_->width())) : 0;
}

bool operator==(const Line& a, const Line& b) {
  if (a.rep_ == b.rep_) return true;
  if (a.size() != b.size()) return false;
  if (a.width() == b.width()) return std::memcmp(a.data(), b.data(), a.size() * a.width()) == 0;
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
void* newBlock(std::size_t bytes) { return ::operator new(bytes); }
void deleteBlock(void* p, std::size_t) { ::operator delete(p); }
LineArena::BlockSource gSource{newBlock, deleteBlock};
}  // namespace

void LineArena::setBlockSource(BlockSource source) { gSource = source; }

LineArena::LineArena(std::size_t expected) {
  blockSize_ = kMinBlock;
  while (blockSize_ < kMaxBlock && blockSize_ < expected + kBlockHeader) blockSize_ *= 2;
}

LineArena::~LineArena() {
  if (block_) drop(block_);
}

void* LineArena::take(std::size_t bytes, std::size_t& offset) {
  if (bytes > (blockSize_ - kBlockHeader) / 4) return nullptr;  // big lines get storage of their own
  if (!block_ || used_ + bytes > blockSize_) {
    if (block_) drop(block_);
    block_ = new (gSource.allocate(blockSize_)) Block{};
    block_->live.store(1, std::memory_order_relaxed);  // the arena's own hold
    block_->size = blockSize_;
    used_ = kBlockHeader;
  }
  offset = used_;
  used_ += bytes;
  block_->live.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<unsigned char*>(block_) + offset;
}

void LineArena::drop(Block* b) {
  if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const std::size_t size = b->size;
    b->~Block();
    gSource.release(b, size);
  }
}

}  // namespace pembit
