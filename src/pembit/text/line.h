// One line of text: immutable once made, shared by reference, and stored at
// one, two or four bytes per character (the narrowest that holds every
// character of the line). Users see 32-bit characters with O(1) indexing.
//
// A long line made by an edit is a sequence of pieces, each a stretch of
// another line's characters, which the versions of the line share: an edit
// then copies at most a piece, not the line, and the history grows with the
// changes. Indexing such a line costs O(log n) for a jump and O(1) for the
// next character; `forEachSpan` hands out the stored characters piece by piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace pembit {

class LineArena;

// Characters stored at one width, as a line or a piece of one holds them.
struct Chars {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  int width = 1;
  char32_t operator[](std::size_t i) const {
    switch (width) {
      case 1: return data[i];
      case 2: {
        std::uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        return v;
      }
      default: {
        std::uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
      }
    }
  }
  // The bytes, when each character is one.
  std::string_view narrow() const {
    return width == 1 ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
  }
  Chars sub(std::size_t from, std::size_t to) const {
    return {data + from * static_cast<std::size_t>(width), to - from, width};
  }
};

class Line {
 public:
  // Longer results of edits are made of pieces; shorter ones are copied
  // whole, as compact as a loaded line.
  static constexpr std::size_t kFlatMax = 8192;
  // An edit copies neighbouring pieces together while they stay this small.
  static constexpr std::size_t kPieceMax = 4096;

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

  std::size_t size() const { return rep_ ? rep_->length() : 0; }
  bool empty() const { return size() == 0; }
  // Bytes per stored character: 1, 2 or 4 (1 for the empty line).
  int width() const { return rep_ ? rep_->width() : 1; }

  char32_t operator[](std::size_t i) const {
    if (rep_->word & Rep::kPieces) [[unlikely]]
      return piecesAt(i);
    return Chars{data(), 0, rep_->width()}[i];
  }

  std::u32string str() const;
  // The stored bytes of a line held whole at one byte per character; empty
  // for any other line.
  std::string_view narrow() const {
    return width() == 1 && !pieces() ? std::string_view(reinterpret_cast<const char*>(rep_ ? data() : nullptr), size())
                                     : std::string_view();
  }
  // Made of pieces (a long line made by an edit).
  bool pieces() const { return rep_ && (rep_->word & Rep::kPieces); }
  // Calls f(Chars) for the stored characters [from, to), in order, a piece
  // at a time; an f that returns bool stops the walk with false.
  template <class F>
  void forEachSpan(std::size_t from, std::size_t to, F&& f) const {
    to = std::min(to, size());
    while (from < to) {
      const auto [c, start] = spanAt(from);
      const std::size_t end = std::min(to - start, c.size);
      if constexpr (std::is_same_v<decltype(f(c)), bool>) {
        if (!f(c.sub(from - start, end))) return;
      } else {
        f(c.sub(from - start, end));
      }
      from = start + end;
    }
  }
  Line substr(std::size_t from, std::size_t to) const;
  // This line with [from, to) replaced by `with`: characters or a line.
  Line replace(std::size_t from, std::size_t to, std::u32string_view with) const;
  Line replace(std::size_t from, std::size_t to, const Line& with) const;
  // The lines one after the other.
  static Line concat(std::span<const Line> parts);
  // Bytes held for this line, its header included (0 for the empty line).
  std::size_t footprint() const;
  // Two lines share storage (the same line object, not merely equal text).
  bool sameAs(const Line& o) const { return rep_ == o.rep_; }
  // Held by more than this handle: another handle, or a line made of its pieces.
  bool heldElsewhere() const { return rep_ && rep_->refs.load(std::memory_order_relaxed) > 1; }

  friend bool operator==(const Line& a, const Line& b);
  friend bool operator==(const Line& a, std::u32string_view b);

  class iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Line* l, std::size_t i) : l_(l), i_(i) {}
    char32_t operator*() const {
      if (i_ - lo_ >= span_.size) {
        const auto [c, start] = l_->spanAt(i_);
        span_ = c;
        lo_ = start;
      }
      return span_[i_ - lo_];
    }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { auto t = *this; ++i_; return t; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
   private:
    const Line* l_ = nullptr;
    std::size_t i_ = 0;
    mutable Chars span_;  // the piece that holds i_, once read
    mutable std::size_t lo_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  friend class LineArena;
  friend class LineCompactor;
  struct Pieces;
  // Eight bytes before the characters: with some 100 characters a line, the
  // header is a tenth of a loaded file's memory.
  struct Rep {
    std::atomic<std::uint32_t> refs;
    // Bits 0-23: the length, or kLong for a line whose length is kept in the
    // four bytes before the header; bits 24-25: log2 of the bytes per
    // character; bit 26: in an arena block; bits 27-30: log2 of the block's
    // size, less 12 (blocks are aligned to their size); bit 31: made of
    // pieces (length kLong, kept with the pieces; the width is the widest
    // piece's).
    std::uint32_t word;
    static constexpr std::uint32_t kLong = 0xFFFFFF;
    static constexpr std::uint32_t kPieces = 1u << 31;
    std::size_t length() const {
      const std::uint32_t n = word & kLong;
      if (n != kLong) return n;
      if (word & kPieces) return piecesLength(this);
      std::uint32_t len;
      std::memcpy(&len, reinterpret_cast<const unsigned char*>(this) - 4, 4);
      return len;
    }
    int width() const { return 1 << ((word >> 24) & 3); }
    bool inArena() const { return (word >> 26) & 1; }
    std::size_t blockSize() const { return std::size_t{4096} << ((word >> 27) & 15); }
  };
  static constexpr std::size_t kHeader = 8;
  static_assert(sizeof(Rep) == kHeader);

  explicit Line(Rep* r) : rep_(r) {}
  static std::size_t piecesLength(const Rep* r);
  char32_t piecesAt(std::size_t i) const;
  // The stored characters around character i (i < size()), and the index of
  // their first character.
  std::pair<Chars, std::size_t> spanAt(std::size_t i) const {
    if (pieces()) return pieceAt(i);
    return {Chars{rep_ ? data() : nullptr, size(), width()}, 0};
  }
  std::pair<Chars, std::size_t> pieceAt(std::size_t i) const;
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(rep_) + kHeader; }
  static Rep* allocate(LineArena* arena, int width, std::size_t len);
  // Bytes a line's storage takes, its header included.
  static std::size_t bytesFor(int width, std::size_t len);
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
  // pages. Set once at start-up, before any arena is used. A block of n bytes
  // (a power of two) must be aligned to n; `trim` may give back the unused
  // end of a block, from `used` on (it may do nothing).
  struct BlockSource {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* block, std::size_t bytes);
    void (*trim)(void* block, std::size_t bytes, std::size_t used) = nullptr;
  };
  static void setBlockSource(BlockSource source);
  static BlockSource blockSource();

  // `expected` is about how many bytes of lines will be made; small loads get
  // small blocks, and the blocks grow when more comes.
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

  // What the blocks of every arena hold: their bytes, the bytes of the lines
  // still alive in them, and the bytes of lines that died (in blocks no arena
  // fills any more).
  struct Usage {
    std::size_t held = 0;
    std::size_t live = 0;
    std::size_t dead = 0;
  };
  static Usage usage();

 private:
  friend class Line;
  friend class LineCompactor;
  struct Block {
    // Bytes of live lines, plus one while an arena still fills the block.
    // While it does, the lines it made are added only when it lets go (one
    // atomic operation a block, not a line), and lines that died meanwhile
    // already count: the count wraps below zero and back, and stays odd.
    std::atomic<std::size_t> live;
    std::size_t size;
    std::size_t used;  // bytes given to lines, once no arena fills the block
    Block* prev;       // every block, for usage()
    Block* next;
  };
  static constexpr std::size_t kMinBlock = std::size_t{1} << 12;
  static constexpr std::size_t kMaxBlock = std::size_t{2} << 20;  // one huge page
  static constexpr std::size_t kBlockHeader = 40;
  static_assert(sizeof(Block) <= kBlockHeader);
  // Storage for `bytes` in the current block; null when the line is too big
  // to share a block.
  void* take(std::size_t bytes);
  static Block* blockOf(const Line::Rep* r) {
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(r) & ~(r->blockSize() - 1));
  }
  static void drop(Block* b, std::size_t bytes);
  struct Registry;
  static Registry& registry();
  void retire();

  Block* block_ = nullptr;
  std::size_t blockSize_ = kMaxBlock;
  std::size_t used_ = 0;
  std::size_t made_ = 0;  // bytes of the lines made in the current block
};

// Moves lines out of arena blocks that are mostly dead into dense storage of
// its own, so that the old blocks can be given back (see compactLines).
class LineCompactor {
 public:
  // The copy of `l` when its block's lines are mostly dead, nothing when `l` stays
  // where it is; a line met again gets the same copy.
  std::optional<Line> move(const Line& l);

 private:
  LineArena arena_{0};
  std::unordered_map<const void*, Line> moved_;
};

// The narrowest storage width for characters up to `maxChar`.
constexpr int widthFor(char32_t maxChar) { return maxChar < 0x100 ? 1 : maxChar < 0x10000 ? 2 : 4; }

// Stores characters at a given width into line storage.
void storeChars(unsigned char* dst, int width, std::u32string_view chars);

}  // namespace pembit
