#include "pembit/patterns/substitute_pieces.h"

#include <cstring>
#include <limits>
#include <string>

#include "pembit/patterns/patterns.h"
#include "pembit/text/line_builder.h"

namespace pembit {

namespace {

// How much of the line is read, or how many matches are replaced, between
// two looks at the request to give up: a few megabytes of sparse matches,
// or a few milliseconds of dense ones.
constexpr std::size_t kLookEvery = std::size_t{4} << 20;
constexpr std::size_t kLookEveryMatches = 8192;

}  // namespace

piecesResult substituteInPieces(const re2::RE2& re, const Line& l, std::string_view rep,
                                bool global, bool build, const std::function<bool()>& stopping) {
  piecesResult out;
  // The engine reads UTF-8: a flat ASCII line as it is stored, any other
  // encoded once (the line's size, not the result's).
  std::string owned;
  std::string_view text = l.narrow();
  const bool ascii = text.size() == l.size() && allASCII(text);
  if (!ascii) {
    owned.reserve(l.size());
    l.forEachSpan(0, l.size(), [&](Chars c) {
      if (const std::string_view bytes = c.narrow(); !bytes.empty() && allASCII(bytes)) {
        owned.append(bytes);
        return;
      }
      for (std::size_t i = 0; i < c.size; ++i) appendUTF8(owned, c[i]);
    });
    text = owned;
  }
  // Characters in text[from, to): the bytes that start one.
  auto charsIn = [&](std::size_t from, std::size_t to) {
    if (ascii) return to - from;
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
      n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
  };

  LineBuilder b;
  std::size_t byteAt = 0, charAt = 0;  // how far the old line is taken
  auto endLine = [&] {
    if (b.size() > std::numeric_limits<std::uint32_t>::max()) out.tooLong = true;
    out.lines.push_back(b.finish());
  };
  // The old line up to byte `to`, split at its line feeds.
  auto keep = [&](std::size_t to) {
    while (byteAt < to) {
      const void* nl = std::memchr(text.data() + byteAt, '\n', to - byteAt);
      const std::size_t end =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : to;
      const std::size_t n = charsIn(byteAt, end);
      b.append(l, charAt, charAt + n);
      charAt += n;
      byteAt = end;
      if (nl) {
        endLine();
        ++byteAt;
        ++charAt;
      }
    }
  };
  // A replacement's text, split at its line feeds.
  auto put = [&](std::string_view s) {
    for (;;) {
      const std::size_t nl = s.find('\n');
      b.append(fromUTF8(s.substr(0, nl)));
      if (nl == std::string_view::npos) return;
      endLine();
      s.remove_prefix(nl + 1);
    }
  };
  auto replace = [&](std::span<const re2::StringPiece> g) {
    ++out.used;
    if (!build) return;
    const auto start = static_cast<std::size_t>(g[0].data() - text.data());
    keep(start);
    charAt += charsIn(start, start + g[0].size());
    byteAt = start + g[0].size();
    put(expandRep(rep, g));
  };

  // Each match is replaced once the next one is found: an empty match at the
  // very end is dropped when it is not the only one.
  std::vector<re2::StringPiece> held;
  std::size_t looked = 0, matches = 0;
  forEachMatch(
      re, text,
      [&](std::span<const re2::StringPiece> g) {
        const auto start = static_cast<std::size_t>(g[0].data() - text.data());
        if (start - looked >= kLookEvery || ++matches == kLookEveryMatches) {
          matches = 0;
          looked = start;
          if (stopping()) {
            out.stopped = true;
            return false;
          }
        }
        if (!held.empty()) replace(held);
        held.assign(g.begin(), g.end());
        return global;
      },
      build ? 0 : 1);
  if (out.stopped || stopping()) {
    out = {};
    out.stopped = true;
    return out;
  }
  if (held.empty()) return out;
  const bool emptyAtEnd = held[0].empty() && held[0].data() == text.data() + text.size();
  if (!(global && out.used > 0 && emptyAtEnd)) replace(held);
  if (!build) return out;
  keep(text.size());
  endLine();
  return out;
}

}  // namespace pembit
