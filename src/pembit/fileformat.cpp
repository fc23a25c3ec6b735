/*
 * Converts whole files between bytes and lines. decodeFile first settles whether the file has dos
 * line ends, then cuts it at line feeds and passes each piece to decodeLine, which picks the
 * storage width and records oddities in the shared fileFormat. Bytes that are not valid UTF-8
 * become characters at 0x10FF00 plus the byte, and encodeFile turns these back into the same
 * bytes. notes() words the findings for the user.
 */
#include "pembit/fileformat.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstring>

namespace pembit {

namespace {

// A large output buffer is filled with far fewer page faults in huge pages.
void adviseHuge([[maybe_unused]] std::string& s) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto p = reinterpret_cast<std::uintptr_t>(s.data());
  // The start is rounded up and the end down to 2 MiB, so the advice covers only huge pages wholly
  // inside the buffer; a small buffer leaves none.
  const std::uintptr_t from = (p + kHuge - 1) & ~(kHuge - 1), to = (p + s.capacity()) & ~(kHuge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
}

bool allASCII(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // The mask picks the top bit of each of the eight bytes; one set bit means a byte of 0x80 or
    // more.
    if (w & 0x8080808080808080ULL) return false;
    p += 8;
    n -= 8;
  }
  while (n--)
    if (static_cast<unsigned char>(*p++) & 0x80) return false;
  return true;
}

}  // namespace

Line decodeLine(std::string_view piece, fileFormat& ff, long lineNo, LineArena* arena) {
  if (piece.empty()) return Line();
  if (allASCII(piece)) {
    if (std::memchr(piece.data(), 0, piece.size())) ff.nul = true;
    if (arena)
      return arena->make(1, piece.size(), [&](unsigned char* d) { std::memcpy(d, piece.data(), piece.size()); });
    return Line::fromLatin1(piece);
  }
  std::u32string chars;
  chars.reserve(piece.size());
  char32_t mx = 0;
  auto put = [&](char32_t c) {
    chars.push_back(c);
    if (c > mx) mx = c;
  };
  for (std::size_t i = 0; i < piece.size();) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (b < 0x80) {
      if (b == 0) ff.nul = true;
      put(b);
      ++i;
      continue;
    }
    auto [r, n] = decodeRune(piece, i);
    // A length of 1 marks a real decoding failure; a replacement character actually present in the
    // file takes three bytes. A stray byte 0xE9 is stored as 0x10FFE9.
    if (r == RuneError && n == 1) {
      put(0x10FF00 + b);
      if (ff.illegalLine == 0) ff.illegalLine = lineNo;
    } else if (isRawByte(r)) {
      // Kept as its bytes so it cannot be mistaken for raw byte characters.
      for (int k = 0; k < n; ++k) put(0x10FF00 + static_cast<unsigned char>(piece[i + k]));
    } else {
      put(r);
    }
    i += static_cast<std::size_t>(n);
  }
  const int w = widthFor(mx);
  if (arena) return arena->make(w, chars.size(), [&](unsigned char* d) { storeChars(d, w, chars); });
  return Line(chars);
}

Decoding decodeFile(std::string_view data, const std::function<void(std::size_t)>& consumed,
                    std::uint64_t firstId) {
  Decoding out;
  fileFormat& ff = out.format;
  if (data.empty()) {
    out.lines = Lines{LineEntry{Line(), firstId}};
    return out;
  }
  ff.noeol = data.back() != '\n';

  // dos needs every line feed to follow a carriage return; decide first, as
  // it changes what each piece holds.
  bool anyLF = false, allCR = true;
  for (std::size_t at = 0;;) {
    const void* hit = std::memchr(data.data() + at, '\n', data.size() - at);
    if (!hit) break;
    const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - data.data());
    anyLF = true;
    // One line feed without a carriage return settles it: the file is not dos, and its carriage
    // returns stay in the lines as characters. The test for 0 guards the look back.
    if (nl == 0 || data[nl - 1] != '\r') {
      allCR = false;
      break;
    }
    at = nl + 1;
  }
  ff.dos = anyLF && allCR;

  // The extra eighth is room for what each line stores besides its characters.
  LineArena arena(data.size() + data.size() / 8);
  Lines::Builder b;
  long lineNo = 0;
  std::size_t at = 0;
  constexpr std::size_t kReportEvery = std::size_t{16} << 20;
  std::size_t nextReport = kReportEvery;
  while (at < data.size()) {
    if (consumed && at >= nextReport) {
      // Everything before `at` has been copied into lines by now, so the caller may give those
      // bytes back.
      consumed(at);
      nextReport = at + kReportEvery;
    }
    const void* hit = std::memchr(data.data() + at, '\n', data.size() - at);
    std::string_view piece;
    if (hit) {
      const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - data.data());
      piece = data.substr(at, nl - at);
      if (ff.dos) piece.remove_suffix(1);
      at = nl + 1;
    } else {
      // The last piece has no line feed, so even in a dos file nothing is cut from it. Data that
      // ends in a line feed adds no empty line: "a\n" is one line.
      piece = data.substr(at);
      at = data.size();
    }
    b.push_back(LineEntry{decodeLine(piece, ff, ++lineNo, &arena), firstId++});
  }
  out.lines = std::move(b).finish();
  return out;
}

std::string encodeFile(const Lines& lines, bool dos) {
  std::string out;
  std::size_t guess = 0;
  for (const Line& l : lines) guess += l.size() + 2;
  out.reserve(guess);
  // Comes after reserve, when the buffer exists, and before the appends first write to its pages.
  adviseHuge(out);
  for (const Line& l : lines) {
    std::string_view narrow = l.narrow();
    // One byte per character is not enough for a plain copy: characters 0x80 to 0xFF also fit that
    // width but take two bytes in UTF-8.
    if (!narrow.empty() && allASCII(narrow)) {
      out.append(narrow);
    } else {
      for (char32_t c : l) {
        if (c < 0x80)
          out.push_back(static_cast<char>(c));
        else if (isRawByte(c))
          out.push_back(static_cast<char>(c - 0x10FF00));
        else
          appendUTF8(out, c);
      }
    }
    // Each line gets an end, the last one too, so a file read without a final line feed gains one.
    if (dos) out.push_back('\r');
    out.push_back('\n');
  }
  return out;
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
