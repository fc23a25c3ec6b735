// File bytes to lines and back. Any byte sequence survives a decode followed
// by an encode, apart from its line ends; what the decoder finds is recorded
// so the user can be told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pembit/text/text.h"

namespace pembit {

struct fileFormat {
  bool dos = false;      // every line feed follows a carriage return
  bool noeol = false;    // the last byte is not a line feed
  bool nul = false;      // some line holds the character 0
  std::int64_t illegalLine = 0;  // 1-based line of the first undecodable byte, 0 for none

  std::string notes() const;
};

struct Decoding {
  Lines lines;
  fileFormat format;
};

// `consumed`, when given, is told now and then how far the decoding has
// read, so the bytes before that point can be given back. The lines are
// numbered with consecutive identities from `firstId`.
Decoding decodeFile(std::string_view data, const std::function<void(std::size_t)>& consumed = {},
                    std::uint64_t firstId = 1);
// The same, a chunk of about `chunkBytes` at a time (chunks end at line ends).
Decoding decodeFileInChunks(std::string_view data, std::size_t chunkBytes,
                            const std::function<void(std::size_t)>& consumed = {},
                            std::uint64_t firstId = 1);

// Decodes one piece of a file (line `lineNo`, counted from 1), noting what it
// finds in `ff`; lines are stored in `arena` when one is given.
Line decodeLine(std::string_view piece, fileFormat& ff, std::int64_t lineNo, LineArena* arena = nullptr);
std::string encodeFile(const Lines& lines, bool dos);

// The bytes of a write, made a block at a time so that a large file is never
// held whole in memory. A write may need them twice (a replacement that turns
// into a rewrite in place), so every pass begins with Restart.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual void Restart() = 0;
  // The next block, empty at the end; it stays valid until the next call.
  virtual std::string_view Next() = 0;
};

// Bytes already in memory, as one block.
class ViewSource : public ByteSource {
 public:
  explicit ViewSource(std::string_view data) : data_(data) {}
  void Restart() override { done_ = false; }
  std::string_view Next() override {
    if (done_) return {};
    done_ = true;
    return data_;
  }

 private:
  std::string_view data_;
  bool done_ = false;
};

// Every block of `src` from its start, joined.
inline std::string gather(ByteSource& src) {
  std::string out;
  src.Restart();
  for (std::string_view b = src.Next(); !b.empty(); b = src.Next()) out.append(b);
  return out;
}

// The bytes encodeFile makes, a block of about `blockBytes` at a time (whole
// lines: a longer line makes a longer block) in one buffer used again for
// every block, so a write of a large file needs no memory of its size.
class FileEncoder : public ByteSource {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  FileEncoder(Lines lines, bool dos, std::size_t blockBytes = kBlockBytes);
  void Restart() override;
  std::string_view Next() override;
  // The bytes made since the last Restart: after a whole pass, the file's size.
  std::size_t made() const { return made_; }

 private:
  Lines lines_;
  Lines::const_iterator at_;
  bool dos_;
  std::size_t blockBytes_, made_ = 0;
  std::string block_;
};

// A file decoded in chunks, which may be decoded in parallel: a chunk is a
// run of whole lines, and only joining the chunks in order decides what the
// file as a whole is (dos or not: one bare line feed anywhere decides).
struct DecodedChunk {
  Lines lines;
  std::uint64_t firstId = 0;
  bool anyLF = false;      // holds a line feed
  bool bareLF = false;     // some line feed has no carriage return before it
  bool crDropped = false;  // decoded as dos: the carriage return before each line feed dropped
  bool endsLine = false;   // the last byte is a line feed
  bool nul = false;
  std::int64_t illegalLine = 0;  // line in the file of the first undecodable byte, 0 for none
};

// Decodes `bytes`, which end with a line feed unless they end the file. Its
// first line is line `firstLine` of the file (counted from 1) and gets the
// identity `firstId`; the lines are stored in `arena`.
DecodedChunk decodeChunk(std::string_view bytes, std::int64_t firstLine, std::uint64_t firstId,
                         LineArena& arena);
// The chunks of a whole file, in order, as one decoding; no chunks is the
// empty file.
Decoding joinChunks(std::vector<DecodedChunk> chunks, std::uint64_t firstId = 1);

// Line feeds in `data`.
std::size_t countLineFeeds(std::string_view data);

}  // namespace pembit
