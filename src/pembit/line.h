// One line of text: immutable once made, shared by reference, and stored at
// one, two or four bytes per character (the narrowest that holds every
// character of the line). Users see 32-bit characters with O(1) indexing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace pembit {

class LineArena;

class Line {
 public:
  Line() = default;
  Line(const Line& o) noexcept : rep_(o.rep_) { retain(); }
  Line(Line&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  Line& operator=(const Line& o) noexcept {
    Line t(o);
    std::swap(rep_, t.rep_);
    return *this;
  }
  Line& operator=(Line&& o) noexcept {
    std::swap(rep_, o.rep_);
    return *this;
  }
  ~Line() { release(); }

  explicit Line(std::u32string_view chars);
  // Each byte is one character below 256.
  static Line fromLatin1(std::string_view bytes);

  std::size_t size() const { return rep_ ? rep_->len : 0; }
  bool empty() const { return size() == 0; }
  // Bytes per stored character: 1, 2 or 4 (1 for the empty line).
  int width() const { return rep_ ? rep_->width() : 1; }

  char32_t operator[](std::size_t i) const {
    const unsigned char* d = data();
    switch (rep_->width()) {
      case 1: return d[i];
      case 2: {
        std::uint16_t v;
        std::memcpy(&v, d + 2 * i, 2);
        return v;
      }
      default: {
        std::uint32_t v;
        std::memcpy(&v, d + 4 * i, 4);
        return v;
      }
    }
  }

  std::u32string str() const;
  // The stored bytes of a line held one byte per character.
  std::string_view narrow() const {
    return width() == 1 ? std::string_view(reinterpret_cast<const char*>(rep_ ? data() : nullptr), size())
                        : std::string_view();
  }
  Line substr(std::size_t from, std::size_t to) const;
  // Bytes held for this line, its header included (0 for the empty line).
  std::size_t footprint() const;
  // Two lines share storage (the same line object, not merely equal text).
  bool sameAs(const Line& o) const { return rep_ == o.rep_; }

  friend bool operator==(const Line& a, const Line& b);
  friend bool operator==(const Line& a, std::u32string_view b);

  class iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Line* l, std::size_t i) : l_(l), i_(i) {}
    char32_t operator*() const { return (*l_)[i_]; }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { auto t = *this; ++i_; return t; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
   private:
    const Line* l_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  friend class LineArena;
  struct Rep {
    std::atomic<std::uint32_t> refs;
    std::uint32_t len;
    // Bits 0-2: bytes per character; bit 3: in an arena block; bits 4-31:
    // the distance back to the block's start, in units of 4 bytes.
    std::uint32_t meta;
    int width() const { return static_cast<int>(meta & 7); }
  };
  static constexpr std::size_t kHeader = 12;
  static_assert(sizeof(Rep) <= kHeader);

  explicit Line(Rep* r) : rep_(r) {}
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(rep_) + kHeader; }
  static Rep* allocate(LineArena* arena, int width, std::size_t len);
  void retain() const {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release();

  Rep* rep_ = nullptr;
};

// Hands out line storage from large shared blocks, so that loading a file
// costs no allocation per line and no allocator overhead per line. A block is
// freed when the last line in it is gone.
class LineArena {
 public:
  // Where blocks come from: the operating system layer may place them in huge
  // pages. Set once at start-up, before any arena is used.
  struct BlockSource {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* block, std::size_t bytes);
  };
  static void setBlockSource(BlockSource source);

  // `expected` is about how many bytes of lines will be made; small loads get small blocks.
  explicit LineArena(std::size_t expected = kMaxBlock);
  LineArena(const LineArena&) = delete;
  LineArena& operator=(const LineArena&) = delete;
  ~LineArena();

  // A line of `len` characters stored `width` bytes each; the characters are
  // written through `fill`, which receives the storage.
  template <class Fill>
  Line make(int width, std::size_t len, Fill&& fill) {
    if (len == 0) return Line();
    Line::Rep* r = Line::allocate(this, width, len);
    fill(reinterpret_cast<unsigned char*>(r) + Line::kHeader);
    return Line(r);
  }

 private:
  friend class Line;
  struct Block {
    std::atomic<std::size_t> live;
    std::size_t size;
  };
  static constexpr std::size_t kMinBlock = std::size_t{1} << 12;
  static constexpr std::size_t kMaxBlock = std::size_t{2} << 20;  // one huge page
  static constexpr std::size_t kBlockHeader = 16;
  // Storage for `bytes`, and its distance from the block's start; null when
  // the line is too big to share a block.
  void* take(std::size_t bytes, std::size_t& offset);
  static void drop(Block* b);

  Block* block_ = nullptr;
  std::size_t blockSize_ = kMaxBlock;
  std::size_t used_ = 0;
};

// The narrowest storage width for characters up to `maxChar`.
constexpr int widthFor(char32_t maxChar) { return maxChar < 0x100 ? 1 : maxChar < 0x10000 ? 2 : 4; }

// Stores characters at a given width into line storage.
void storeChars(unsigned char* dst, int width, std::u32string_view chars);

}  // namespace pembit
