#include "pembit/shell/filterio.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <system_error>

#include "pembit/fileformat.h"

namespace pembit {

namespace {

// A line's encoding with its line end, written straight into `out` when the
// line is ASCII and fits in `room` bytes: the common case, a copy of its
// stored bytes. Nothing for any other line.
std::optional<std::size_t> copyASCII(char* out, std::size_t room, const Line& l) {
  if (l.size() >= room) return std::nullopt;
  bool ascii = true;
  std::size_t at = 0;
  l.forEachSpan(0, l.size(), [&](Chars span) {
    const std::string_view narrow = span.narrow();
    if (narrow.size() != span.size || !allASCII(narrow)) return ascii = false;
    std::memcpy(out + at, narrow.data(), narrow.size());
    at += narrow.size();
    return true;
  });
  if (!ascii) return std::nullopt;
  out[at] = '\n';
  return at + 1;
}

// Any line's encoding with its line end, as encodeFile writes it.
void appendEncoded(std::string& out, const Line& l) {
  l.forEachSpan(0, l.size(), [&](Chars span) {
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
  out.push_back('\n');
}

// What a decoded line costs beyond its characters: its entry in the line
// list and the header of its storage, rounded up.
constexpr std::size_t kLineBytes = 32;
// The lines of a small output always fit, whatever the limit.
constexpr std::size_t kLeastLineRoom = std::size_t{1} << 16;

}  // namespace

linesReader::linesReader(Lines lines) : lines_(std::move(lines)), next_(lines_.begin()) {}

Result<std::size_t> linesReader::Read(std::span<char> buf) {
  std::size_t n = 0;
  while (n < buf.size()) {
    if (at_ < pending_.size()) {
      const std::size_t k = std::min(buf.size() - n, pending_.size() - at_);
      std::memcpy(buf.data() + n, pending_.data() + at_, k);
      n += k;
      at_ += k;
      continue;
    }
    if (next_.index() == lines_.size()) break;
    const Line& l = next_->text;
    if (auto k = copyASCII(buf.data() + n, buf.size() - n, l)) {
      n += *k;
    } else {
      // Ends the block, or is not ASCII: encoded apart, handed out in pieces.
      pending_.clear();
      at_ = 0;
      appendEncoded(pending_, l);
    }
    ++next_;
  }
  return n;
}

// The output blocks as a file for the loader, read on the decoding thread.
class outputLoader::source : public FileReader {
 public:
  explicit source(outputLoader& o) : o_(o) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (at_ == cur_.size) {
      std::unique_lock lk(o_.mu_);
      if (cur_.data) {
        cur_.size = 0;
        o_.free_.push_back(std::move(cur_));
        o_.cond_.notify_all();
      }
      o_.cond_.wait(lk, [&] { return !o_.ready_.empty() || o_.ended_ || o_.stopped_; });
      if (o_.stopped_) return std::unexpected(Error("the output was given up"));
      if (o_.ready_.empty()) return 0;
      cur_ = std::move(o_.ready_.front());
      o_.ready_.pop_front();
      at_ = 0;
    }
    n = std::min(n, cur_.size - at_);
    std::memcpy(buf, cur_.data.get() + at_, n);
    at_ += n;
    return n;
  }
  // Unknown: the loader starts small and grows.
  std::size_t SizeHint() const override { return 0; }

 private:
  outputLoader& o_;
  block cur_;
  std::size_t at_ = 0;
};

outputLoader::outputLoader(std::size_t limit, std::uint64_t firstId)
    : limit_(limit), firstId_(firstId), thread_([this] { decode(); }) {}

outputLoader::~outputLoader() {
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
  }
  cond_.notify_all();
  thread_.join();
}

void outputLoader::decode() {
  source in(*this);
  LoadOptions opts;
  opts.firstId = firstId_;
  auto loaded = load(in, opts);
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
  ready_.clear();
  free_.clear();
  cond_.notify_all();
}

Status outputLoader::Write(std::string_view data) {
  const std::size_t lines = countLineFeeds(data);
  std::unique_lock lk(mu_);
  if (stopped_) return {};
  bytes_ += data.size();
  lines_ += lines;
  if (bytes_ > limit_ || lines_ * kLineBytes > std::max(limit_, kLeastLineRoom)) {
    stopLocked();
    return {};
  }
  lk.unlock();
  try {
    while (!data.empty()) {
      if (!filling_.data) {
        lk.lock();
        // The decoder gives blocks back as it takes their bytes: waiting here
        // holds the command back while the decoding catches up.
        cond_.wait(lk, [&] { return !free_.empty() || blocks_ < kBlocks || stopped_; });
        if (stopped_) return {};
        if (free_.empty()) {
          filling_.data = std::make_unique<char[]>(kBlockBytes);
          ++blocks_;
        } else {
          filling_ = std::move(free_.back());
          free_.pop_back();
        }
        lk.unlock();
      }
      const std::size_t n = std::min(data.size(), kBlockBytes - filling_.size);
      std::memcpy(filling_.data.get() + filling_.size, data.data(), n);
      filling_.size += n;
      data.remove_prefix(n);
      if (filling_.size == kBlockBytes) {
        lk.lock();
        if (!stopped_) ready_.push_back(std::move(filling_));
        filling_ = block{};
        cond_.notify_all();
        lk.unlock();
      }
    }
  } catch (const std::bad_alloc&) {
    // As over the limit: the system cannot spare it.
    if (!lk.owns_lock()) lk.lock();
    stopLocked();
  }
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
  if (!stopped_ && filling_.size > 0) ready_.push_back(std::move(filling_));
  filling_ = block{};
  ended_ = true;
  cond_.notify_all();
  cond_.wait(lk, [&] { return decoded_; });
  if (stopped_ || !result_) return std::nullopt;
  return std::move(result_);
}

}  // namespace pembit
