#include "pembit/shell/filterio.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "pembit/text/fileformat.h"

namespace pembit {

namespace {

// What a decoded line costs beyond its characters: its entry in the line
// list and the header of its storage, rounded up.
constexpr std::size_t kLineBytes = 32;
// The lines of a small output always fit, whatever the limit.
constexpr std::size_t kLeastLineRoom = std::size_t{1} << 16;

}  // namespace

// Runs on the command's input task: a block that cannot be made (a long line
// there is no memory for) is the read's error, never an exception there.
Result<std::size_t> linesReader::Read(std::span<char> buf) {
  std::size_t n = 0;
  try {
    while (n < buf.size()) {
      if (rest_.empty() && (rest_ = encoder_.Next()).empty()) break;
      const std::size_t k = std::min(buf.size() - n, rest_.size());
      std::memcpy(buf.data() + n, rest_.data(), k);
      rest_.remove_prefix(k);
      n += k;
    }
  } catch (...) {
    failure_ = thrownError();
    return std::unexpected(*failure_);
  }
  return n;
}

// The output as a file for the loader, read on the decoding thread: it takes
// the bytes a write offers, straight from the writer's buffer.
class outputLoader::source : public FileReader {
 public:
  explicit source(outputLoader& o) : o_(o) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    std::unique_lock lk(o_.mu_);
    o_.cond_.wait(lk, [&] { return !o_.offered_.empty() || o_.ended_ || o_.stopped_; });
    if (o_.stopped_) return std::unexpected(Error("the output was given up"));
    if (o_.offered_.empty()) return 0;
    // Under the lock: a writer that sees the output stopped goes on at once.
    n = std::min(n, o_.offered_.size());
    std::memcpy(buf, o_.offered_.data(), n);
    o_.offered_.remove_prefix(n);
    if (o_.offered_.empty()) o_.cond_.notify_all();
    return n;
  }
  // Unknown: the loader starts small and grows.
  std::size_t SizeHint() const override { return 0; }

 private:
  outputLoader& o_;
};

outputLoader::outputLoader(std::size_t limit, std::uint64_t firstId)
    : limit_(limit), firstId_(firstId) {
  try {
    thread_ = std::thread([this] { decode(); });
  } catch (const std::system_error&) {
    // No thread to be had is memory the system cannot spare: the command
    // loop takes the command back and says so.
    throw std::bad_alloc();
  }
}

outputLoader::~outputLoader() {
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
  }
  cond_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The decoding thread's entry: whatever the load throws stops the output
// (the command is then stopped and the text left alone), never the editor.
void outputLoader::decode() {
  Result<Loaded> loaded = fail("not decoded");
  try {
    source in(*this);
    LoadOptions opts;
    opts.firstId = firstId_;
    loaded = load(in, opts);
  } catch (...) {
    loaded = std::unexpected(thrownError());
  }
  std::lock_guard lk(mu_);
  decoded_ = true;
  if (loaded)
    result_ = std::move(*loaded);
  else
    stopLocked();  // out of memory, or given up
  cond_.notify_all();
}

void outputLoader::stopLocked() {
  if (stopped_) return;
  stopped_ = true;
  offered_ = {};
  cond_.notify_all();
}

Status outputLoader::Write(std::string_view data) {
  const std::size_t lines = countLineFeeds(data);
  std::unique_lock lk(mu_);
  if (stopped_ || data.empty()) return {};
  bytes_ += data.size();
  lines_ += lines;
  if (bytes_ > limit_ || lines_ * kLineBytes > std::max(limit_, kLeastLineRoom)) {
    stopLocked();
    return {};
  }
  offered_ = data;
  cond_.notify_all();
  // The decoder takes the bytes meanwhile; a stop drops them.
  cond_.wait(lk, [&] { return offered_.empty() || stopped_; });
  return {};
}

bool outputLoader::Wait(int ms) {
  std::unique_lock lk(mu_);
  return cond_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopped_; });
}

bool outputLoader::full() {
  std::lock_guard lk(mu_);
  return stopped_;
}

std::optional<Loaded> outputLoader::finish() {
  std::unique_lock lk(mu_);
  ended_ = true;
  cond_.notify_all();
  cond_.wait(lk, [&] { return decoded_; });
  if (stopped_ || !result_) return std::nullopt;
  return std::move(result_);
}

}  // namespace pembit
