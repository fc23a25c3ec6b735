// Loading a file: the caller's thread reads it a chunk at a time into a
// small ring of buffers, cutting each chunk at its last line end, while
// decoding threads turn the chunks already read into lines; the decoded
// chunks are then joined in order. The file's bytes are never in memory
// whole, and the file is read, not mapped: another program truncating it
// meanwhile cannot end the editor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pembit/core/error.h"
#include "pembit/core/files.h"
#include "pembit/text/fileformat.h"

namespace pembit {

struct LoadOptions {
  // Read at a time: small enough that a chunk is still in the processor's
  // cache when it is split and decoded.
  std::size_t chunkBytes = std::size_t{256} << 10;
  unsigned threads = 0;  // decoding threads; 0 for one per processor
  // Lines hold at most 2^32-1 characters; a longer line is refused, not cut.
  std::size_t maxLineBytes = 0xFFFFFFFF;
  std::uint64_t firstId = 1;  // identity of the first line; the others follow it
  // Measure the phases (LoadTimes): a system call per phase and chunk.
  bool timed = false;
};

// Where a load's time went, when asked for. Reading and splitting take turns
// on the caller's thread while the decoding threads work (the caller's
// thread decodes too rather than wait for them). The phases count the
// processor time of their threads (`decode` sums them all); `wait` (the
// caller's thread idle until a decoder is done) and `total` count time on
// the clock.
struct LoadTimes {
  using ns = std::chrono::nanoseconds;
  ns read{}, split{}, decode{}, join{}, wait{}, total{};
  std::size_t chunks = 0;
  unsigned threads = 0;  // 0: decoded on the caller's thread
};

struct Loaded {
  Decoding decoding;
  std::size_t bytes = 0;
  LoadTimes times;
};

// Reads and decodes a file. Its errors: the store's (a missing file answers
// notFound()), a line too long to edit, and "out of memory"; after an error
// the load has given back what it took.
Result<Loaded> loadFile(Files& files, const std::string& name, const LoadOptions& opts = {});
Result<Loaded> load(FileReader& in, const LoadOptions& opts = {});

}  // namespace pembit
