#include "pembit/text/fileformat.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pembit {

namespace {

// A large output buffer is filled with far fewer page faults in huge pages.
void adviseHuge([[maybe_unused]] std::string& s) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto p = reinterpret_cast<std::uintptr_t>(s.data());
  const std::uintptr_t from = (p + kHuge - 1) & ~(kHuge - 1), to = (p + s.capacity()) & ~(kHuge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

// What a run of bytes holds, found in one pass.
enum : unsigned { kHigh = 1, kZero = 2 };  // a byte of 0x80 or above; a zero byte
unsigned classify(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  unsigned found = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero, zeros = zero;
    for (; n >= 16; p += 16, n -= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      any = _mm_or_si128(any, v);
      zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
    }
    if (_mm_movemask_epi8(any)) found |= kHigh;
    if (_mm_movemask_epi8(zeros)) found |= kZero;
  }
#endif
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & kHighBits) found |= kHigh;
    if ((w - kLowBits) & ~w & kHighBits) found |= kZero;
  }
  for (; n > 0; ++p, --n) {
    const auto b = static_cast<unsigned char>(*p);
    if (b & 0x80) found |= kHigh;
    if (b == 0) found |= kZero;
  }
  return found;
}

// Calls `put` with each character of a piece that holds bytes above 0x7F;
// returns whether some byte could not be decoded.
template <class Put>
bool eachChar(std::string_view piece, Put&& put) {
  bool illegal = false;
  for (std::size_t i = 0; i < piece.size();) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (b < 0x80) {
      put(b);
      ++i;
      continue;
    }
    // Two- and three-byte characters, most of the non-ASCII text, decoded
    // here; the rest by decodeRune, which has the same rules.
    const std::size_t left = piece.size() - i;
    if (b >= 0xC2 && b <= 0xDF && left >= 2) {
      const auto c1 = static_cast<unsigned char>(piece[i + 1]);
      if ((c1 & 0xC0) == 0x80) {
        put(char32_t((b & 0x1F) << 6 | (c1 & 0x3F)));
        i += 2;
        continue;
      }
    } else if (b >= 0xE0 && b <= 0xEF && left >= 3) {
      const auto c1 = static_cast<unsigned char>(piece[i + 1]);
      const auto c2 = static_cast<unsigned char>(piece[i + 2]);
      const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      if (c1 >= lo && c1 <= hi && (c2 & 0xC0) == 0x80) {
        put(char32_t((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F)));
        i += 3;
        continue;
      }
    }
    auto [r, n] = decodeRune(piece, i);
    if (r == RuneError && n == 1) {
      put(0x10FF00 + b);
      illegal = true;
    } else if (isRawByte(r)) {
      // Kept as its bytes so it cannot be mistaken for raw byte characters.
      for (int k = 0; k < n; ++k) put(0x10FF00 + static_cast<unsigned char>(piece[i + static_cast<std::size_t>(k)]));
    } else {
      put(r);
    }
    i += static_cast<std::size_t>(n);
  }
  return illegal;
}

// Every decoded line enters its list here, with its identity.
void pushLine(Lines::Builder& b, Line line, std::uint64_t id) {
  b.push_back(LineEntry{std::move(line), id});
}
// A line of a chunk with no byte above 127: its bytes are its characters,
// and need not be counted again.
void pushASCII(Lines::Builder& b, Line line, std::uint64_t id) {
  b.push_back(LineEntry{std::move(line), id}, std::uint64_t{0});
}

Line withCR(const Line& l) {
  return l.replace(l.size(), l.size(), U"\r");
}

// A chunk decoded as dos in a file that is not: each line that ended with a
// line feed gets its carriage return back.
Lines restoreCR(const DecodedChunk& c) {
  const std::size_t ended = c.endsLine ? c.lines.size() : c.lines.size() - 1;
  Lines::Builder b;
  std::uint64_t id = c.firstId;
  std::size_t i = 0;
  for (const auto& e : c.lines) pushLine(b, i++ < ended ? withCR(e.text) : e.text, id++);
  return std::move(b).finish();
}

}  // namespace

Line decodeLine(std::string_view piece, fileFormat& ff, std::int64_t lineNo, LineArena* arena) {
  if (piece.empty()) return Line();
  const unsigned found = classify(piece);
  if (found & kZero) ff.nul = true;
  if (!(found & kHigh)) {
    if (arena)
      return arena->make(1, piece.size(), [&](unsigned char* d) { std::memcpy(d, piece.data(), piece.size()); });
    return Line::fromLatin1(piece);
  }
  if (!arena) {
    std::u32string chars;
    chars.reserve(piece.size());
    if (eachChar(piece, [&](char32_t c) { chars.push_back(c); }) && ff.illegalLine == 0) ff.illegalLine = lineNo;
    return Line(chars);
  }
  // Two passes, the first for the count and the widest character, so the
  // characters go straight to their storage.
  std::size_t count = 0;
  char32_t mx = 0;
  if (eachChar(piece, [&](char32_t c) {
        ++count;
        mx = std::max(mx, c);
      }) &&
      ff.illegalLine == 0)
    ff.illegalLine = lineNo;
  const int w = widthFor(mx);
  return arena->make(w, count, [&](unsigned char* d) {
    switch (w) {
      case 1:
        eachChar(piece, [&](char32_t c) { *d++ = static_cast<unsigned char>(c); });
        break;
      case 2:
        eachChar(piece, [&](char32_t c) {
          const auto v = static_cast<std::uint16_t>(c);
          std::memcpy(d, &v, 2);
          d += 2;
        });
        break;
      default:
        eachChar(piece, [&](char32_t c) {
          const auto v = static_cast<std::uint32_t>(c);
          std::memcpy(d, &v, 4);
          d += 4;
        });
    }
  });
}

DecodedChunk decodeChunk(std::string_view bytes, std::int64_t firstLine, std::uint64_t firstId,
                         LineArena& arena) {
  DecodedChunk c;
  c.firstId = firstId;
  c.endsLine = !bytes.empty() && bytes.back() == '\n';
  // Whether the carriage returns go decides what each piece holds, so look
  // first; a plain file answers at its first line feed.
  for (std::size_t at = 0;;) {
    const void* hit = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    if (!hit) break;
    const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    c.anyLF = true;
    // A chunk starts after a line feed, so a line feed at its start is bare.
    if (nl == 0 || bytes[nl - 1] != '\r') {
      c.bareLF = true;
      break;
    }
    at = nl + 1;
  }
  c.crDropped = c.anyLF && !c.bareLF;
  // The chunk is looked at once: every byte but the line ends is in a line,
  // so a NUL here is in one, and a chunk of plain ASCII (most files) needs
  // no look at each line before its bytes are copied.
  const unsigned found = classify(bytes);
  const bool plain = !(found & kHigh);

  fileFormat ff;
  Lines::Builder b;
  std::int64_t lineNo = firstLine;
  std::uint64_t id = firstId;
  for (std::size_t at = 0; at < bytes.size();) {
    const void* hit = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    std::string_view piece;
    if (hit) {
      const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
      piece = bytes.substr(at, nl - at);
      if (c.crDropped) piece.remove_suffix(1);
      at = nl + 1;
    } else {
      piece = bytes.substr(at);
      at = bytes.size();
    }
    if (plain)
      pushASCII(b, arena.make(1, piece.size(), [&](unsigned char* d) { std::memcpy(d, piece.data(), piece.size()); }),
                id++);
    else
      pushLine(b, decodeLine(piece, ff, lineNo, &arena), id++);
    ++lineNo;
  }
  c.lines = std::move(b).finish();
  c.nul = (found & kZero) != 0;
  c.illegalLine = ff.illegalLine;
  return c;
}

Decoding joinChunks(std::vector<DecodedChunk> chunks, std::uint64_t firstId) {
  Decoding out;
  fileFormat& ff = out.format;
  if (chunks.empty()) {
    Lines::Builder b;
    pushLine(b, Line(), firstId);
    out.lines = std::move(b).finish();
    return out;
  }
  bool anyLF = false, bareLF = false;
  for (const DecodedChunk& c : chunks) {
    anyLF |= c.anyLF;
    bareLF |= c.bareLF;
    ff.nul |= c.nul;
    if (ff.illegalLine == 0) ff.illegalLine = c.illegalLine;
  }
  ff.dos = anyLF && !bareLF;
  ff.noeol = !chunks.back().endsLine;
  for (DecodedChunk& c : chunks) {
    if (c.crDropped && !ff.dos) c.lines = restoreCR(c);
    out.lines = out.lines + c.lines;
    c.lines = Lines();
  }
  return out;
}

Decoding decodeFileInChunks(std::string_view data, std::size_t chunkBytes,
                            const std::function<void(std::size_t)>& consumed, std::uint64_t firstId) {
  chunkBytes = std::max<std::size_t>(chunkBytes, 1);
  std::vector<DecodedChunk> chunks;
  LineArena arena(data.size() + data.size() / 8);
  std::int64_t line = 1;
  std::uint64_t id = firstId;
  for (std::size_t at = 0; at < data.size();) {
    // A chunk ends at the first line end at or after its size.
    std::size_t end = data.size();
    if (data.size() - at > chunkBytes) {
      const std::size_t from = at + chunkBytes - 1;
      if (const void* hit = std::memchr(data.data() + from, '\n', data.size() - from))
        end = static_cast<std::size_t>(static_cast<const char*>(hit) - data.data()) + 1;
    }
    chunks.push_back(decodeChunk(data.substr(at, end - at), line, id, arena));
    const std::size_t n = chunks.back().lines.size();
    line += static_cast<std::int64_t>(n);
    id += n;
    at = end;
    if (consumed) consumed(at);
  }
  return joinChunks(std::move(chunks), firstId);
}

Decoding decodeFile(std::string_view data, const std::function<void(std::size_t)>& consumed,
                    std::uint64_t firstId) {
  return decodeFileInChunks(data, std::size_t{16} << 20, consumed, firstId);
}

std::size_t countLineFeeds(std::string_view data) {
  const char* p = data.data();
  std::size_t n = data.size(), count = 0;
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  while (n >= 16) {
    // Byte counters, summed before any can pass 255.
    __m128i acc = _mm_setzero_si128();
    const std::size_t blocks = std::min<std::size_t>(n / 16, 255);
    for (std::size_t i = 0; i < blocks; ++i, p += 16)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), nl));
    n -= blocks * 16;
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; n > 0; --n) count += *p++ == '\n';
  return count;
}

namespace {

void appendEncoded(std::string& out, const Line& l, bool dos) {
  l.forEachSpan(0, l.size(), [&](Chars span) {
    if (const std::string_view narrow = span.narrow(); !narrow.empty() && allASCII(narrow)) {
      out.append(narrow);
      return;
    }
    for (std::size_t i = 0; i < span.size; ++i) {
      const char32_t c = span[i];
      if (c < 0x80)
        out.push_back(static_cast<char>(c));
      else if (isRawByte(c))
        out.push_back(static_cast<char>(c - 0x10FF00));
      else
        appendUTF8(out, c);
    }
  });
  if (dos) out.push_back('\r');
  out.push_back('\n');
}

}  // namespace

std::string encodeFile(const Lines& lines, bool dos) {
  std::string out;
  std::size_t guess = 0;
  for (const auto& l : lines) guess += l.text.size() + 2;
  out.reserve(guess);
  adviseHuge(out);
  for (const auto& entry : lines) appendEncoded(out, entry.text, dos);
  return out;
}

FileEncoder::FileEncoder(Lines lines, bool dos, std::size_t blockBytes)
    : lines_(std::move(lines)), at_(lines_.begin()), dos_(dos), blockBytes_(std::max<std::size_t>(blockBytes, 1)) {}

void FileEncoder::Restart() {
  at_ = lines_.begin();
  made_ = 0;
}

std::string_view FileEncoder::Next() {
  block_.clear();
  // Room for the block and the line that passes its end, most times.
  if (block_.capacity() < blockBytes_) block_.reserve(blockBytes_ + blockBytes_ / 4);
  const auto end = lines_.end();
  while (block_.size() < blockBytes_ && at_ != end) {
    appendEncoded(block_, at_->text, dos_);
    ++at_;
  }
  made_ += block_.size();
  return block_;
}

std::string fileFormat::notes() const {
  std::string s;
  if (noeol) s += "[noeol]";
  if (dos) s += "[dos]";
  if (nul) s += "[NUL bytes: not text?]";
  if (illegalLine > 0) s += "[ILLEGAL BYTE in line " + std::to_string(illegalLine) + "]";
  if (!s.empty()) s.insert(0, " ");
  return s;
}

}  // namespace pembit
