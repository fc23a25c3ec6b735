// A filter's input and output streamed: the lines are encoded as the command
// reads them, and its output is decoded into lines as it arrives, through the
// same parallel pipeline that loads a file. Neither the input nor the output
// is ever in memory whole as bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pembit/core/load.h"
#include "pembit/core/shellio.h"
#include "pembit/text/fileformat.h"
#include "pembit/text/text.h"

namespace pembit {

// Reads lines as a file would hold them with Unix line ends, encoding them a
// block at a time as they are asked for. The lines are a version of their
// own, so the command's input task may read them while the editor waits.
// A block that cannot be made (a long line there is no memory for) ends the
// input with an error, which the command that gave the lines must look at
// once the command is over: the output is then of part of the lines.
class linesReader : public ByteReader {
 public:
  explicit linesReader(Lines lines) : encoder_(std::move(lines), false) {}
  Result<std::size_t> Read(std::span<char> buf) override;
  // Why the lines were cut short; none when they went whole (or not yet).
  const std::optional<Error>& failure() const { return failure_; }

 private:
  FileEncoder encoder_;
  std::string_view rest_;  // of the block the encoder made last
  std::optional<Error> failure_;
};

// Takes a command's output up to a limit and decodes it on a thread of its
// own while it arrives. A write waits until the decoder has taken its bytes
// into the loader's buffers: the output is copied once, and held only a few
// chunks at a time (the pipe holds what comes meanwhile). Past the limit, or
// where the lines it makes would take more memory than the limit allows for
// them (many short lines), or when decoding runs out of memory, it drops what
// it has, takes nothing more and raises its interrupt, so that the command is
// stopped.
class outputLoader : public ByteWriter, public Interrupt {
 public:
  // The lines are numbered from `firstId` on.
  outputLoader(std::size_t limit, std::uint64_t firstId);
  ~outputLoader() override;
  outputLoader(const outputLoader&) = delete;
  outputLoader& operator=(const outputLoader&) = delete;

  Status Write(std::string_view data) override;
  bool Wait(int ms) override;
  // Stopped: over the limit, or the output could not be held.
  bool full();
  // The command is over and wrote its last: the decoded output, or nothing
  // when it was stopped. No output is zero bytes, whatever the lines say.
  std::optional<Loaded> finish();

 private:
  class source;

  void stopLocked();
  void decode();

  const std::size_t limit_;
  const std::uint64_t firstId_;
  std::mutex mu_;
  std::condition_variable cond_;
  std::string_view offered_;  // of a write that waits for the decoder
  std::size_t bytes_ = 0, lines_ = 0;
  bool ended_ = false;    // the output is complete
  bool stopped_ = false;  // full, failed or given up: nothing more is taken
  std::optional<Loaded> result_;
  bool decoded_ = false;
  std::thread thread_;
};

}  // namespace pembit
