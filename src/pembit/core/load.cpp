#include "pembit/core/load.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pembit {

namespace {

// A decoding thread's failure, carried to the caller's thread, where the
// load ends with it as its error.
struct LoadFailure {
  Error err;
};

using Clock = std::chrono::steady_clock;

// Time this thread has run: on a busy machine a phase's figure then tells
// its own cost, not how long others held the processor.
LoadTimes::ns cpuNow() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + LoadTimes::ns(t.tv_nsec);
}

#ifdef _WIN32
// Memory for the bytes read, from the heap.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t n, bool = true) : p_(static_cast<char*>(std::malloc(n))), n_(n) {
    if (!p_ && n) throw std::bad_alloc();
  }
  Buffer(Buffer&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  Buffer& operator=(Buffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~Buffer() { std::free(p_); }
  char* data() const { return p_; }
  std::size_t size() const { return n_; }
  void reserve(std::size_t n) {
    if (n <= n_) return;
    void* p = std::realloc(p_, n);
    if (!p) throw std::bad_alloc();
    p_ = static_cast<char*>(p);
    n_ = n;
  }

 private:
  char* p_ = nullptr;
  std::size_t n_ = 0;
};
#else
// Anonymous memory for the bytes read, given back whole when it goes: a
// freed heap block of this size could stay with the process.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t n, bool populate = true) : n_(n) {
    // Faulting the pages in at once costs far less than one fault a page.
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    p_ = static_cast<char*>(p);
  }
  Buffer(Buffer&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  Buffer& operator=(Buffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~Buffer() {
    if (p_) ::munmap(p_, n_);
  }
  char* data() const { return p_; }
  std::size_t size() const { return n_; }
  // At least `n` bytes, keeping what it holds: the system moves the pages,
  // nothing is copied.
  void reserve(std::size_t n) {
    if (n <= n_) return;
    void* p = ::mremap(p_, n_, n, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Faulting the new pages in at once costs far less than one fault a page.
    (void)::madvise(static_cast<char*>(p) + n_, n - n_, MADV_POPULATE_WRITE);  // advice only
    p_ = static_cast<char*>(p);
    n_ = n;
  }

 private:
  char* p_ = nullptr;
  std::size_t n_ = 0;
};
#endif

// The last line feed in p[0..n), or null.
const void* lastLineFeed(const char* p, std::size_t n) {
#ifdef _WIN32
  const std::string_view s(p, n);
  const std::size_t at = s.rfind('\n');
  return at == std::string_view::npos ? nullptr : p + at;
#else
  return ::memrchr(p, '\n', n);
#endif
}

// The longest run of bytes between line feeds.
std::size_t longestPiece(std::string_view s) {
  std::size_t longest = 0;
  for (std::size_t at = 0; at <= s.size();) {
    std::size_t nl = s.find('\n', at);
    if (nl == std::string_view::npos) nl = s.size();
    longest = std::max(longest, nl - at);
    at = nl + 1;
  }
  return longest;
}

Error tooLong(std::size_t bytes) {
  return Error("a line is too long to edit (" + std::to_string(bytes) + " bytes)");
}

struct Job {
  const char* data;
  std::size_t len;
  std::size_t slot;
  std::size_t index;
  std::int64_t firstLine;
  std::uint64_t firstId;
};

class Loader {
 public:
  Loader(FileReader& in, const LoadOptions& o) : in_(in), o_(o) {
    chunk_ = std::max<std::size_t>(o.chunkBytes, 1);
    threads_ = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    slots_.reserve(kSlots);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  ~Loader() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

  Result<Loaded> run();

 private:
  // This thread's time, when the phases are measured.
  LoadTimes::ns now() const { return o_.timed ? cpuNow() : LoadTimes::ns(); }
  std::size_t takeSlot();
  template <class Done>
  void helpUntil(std::unique_lock<std::mutex>& l, Done done);
  void submit(Job j, bool whole);
  void decode(const Job& j, LineArena& arena);
  void work(std::size_t arenaHint);
  Error readToLineEnd(std::size_t have);

  FileReader& in_;
  const LoadOptions o_;
  std::size_t chunk_;
  unsigned threads_;
  LoadTimes times_;

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Buffer> slots_;
  std::vector<std::size_t> free_;
  std::deque<Job> jobs_;
  std::vector<DecodedChunk> done_;
  std::size_t finished_ = 0;
  bool stop_ = false;  // the decoders end, whatever is left
  std::optional<Error> failure_;  // what a decoding thread met; the load ends with it
  std::vector<std::thread> workers_;
  std::size_t arenaHint_ = 0;
  std::optional<LineArena> arena_;  // for the chunks this thread decodes
  static constexpr std::size_t kSlots = 8;
};

// A buffer to read into: a free one, a new one while the ring is not full,
// or the next one a decoder gives back. Meanwhile this thread decodes what
// waits rather than wait for a decoder to be scheduled: on a busy machine
// that wait would be most of the load.
std::size_t Loader::takeSlot() {
  std::unique_lock l(m_);
  if (free_.empty() && slots_.size() < kSlots) {
    slots_.emplace_back(chunk_);
    return slots_.size() - 1;
  }
  helpUntil(l, [&] { return !free_.empty(); });
  const std::size_t s = free_.back();
  free_.pop_back();
  return s;
}

template <class Done>
void Loader::helpUntil(std::unique_lock<std::mutex>& l, Done done) {
  while (!done()) {
    if (failure_) throw LoadFailure{*failure_};
    if (!jobs_.empty()) {
      const Job j = jobs_.front();
      jobs_.pop_front();
      l.unlock();
      if (!arena_) arena_.emplace(arenaHint_);
      decode(j, *arena_);
      l.lock();
      continue;
    }
    const auto t0 = o_.timed ? Clock::now() : Clock::time_point();
    cv_.wait(l);
    if (o_.timed) times_.wait += Clock::now() - t0;
  }
  if (failure_) throw LoadFailure{*failure_};
}

void Loader::decode(const Job& j, LineArena& arena) {
  const auto t0 = now();
  DecodedChunk c = decodeChunk(std::string_view(j.data, j.len), j.firstLine, j.firstId, arena);
  const auto t = now() - t0;
  {
    std::lock_guard l(m_);
    done_[j.index] = std::move(c);
    free_.push_back(j.slot);
    ++finished_;
    times_.decode += t;
  }
  cv_.notify_all();
}

void Loader::work(std::size_t arenaHint) {
  try {
    LineArena arena(arenaHint);
    for (;;) {
      Job j;
      {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return !jobs_.empty() || stop_ || failure_; });
        if (stop_ || failure_) return;
        j = jobs_.front();
        jobs_.pop_front();
      }
      decode(j, arena);
    }
  } catch (...) {
    // Handed to the load as its error; the other threads stop.
    {
      std::lock_guard l(m_);
      failure_ = thrownError();
    }
    cv_.notify_all();
  }
}

// Hands a chunk to the decoders. A file read whole in its first chunk is
// decoded here: threads would cost more than they save.
void Loader::submit(Job j, bool whole) {
  {
    std::lock_guard l(m_);
    done_.emplace_back();
  }
  if (workers_.empty() && !whole) {
    // Each decoder fills line blocks of its own.
    arenaHint_ = std::max(in_.SizeHint() / (threads_ + 1), chunk_);
    try {
      for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(arenaHint_); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for; with none, this thread decodes.
    }
    times_.threads = static_cast<unsigned>(workers_.size());
  }
  if (workers_.empty()) {
    if (!arena_) arena_.emplace(whole ? j.len : std::max(in_.SizeHint(), chunk_));
    decode(j, *arena_);
    return;
  }
  {
    std::lock_guard l(m_);
    jobs_.push_back(j);
  }
  cv_.notify_one();
}

// A line is too long: reads on to its end, for the message.
Error Loader::readToLineEnd(std::size_t have) {
  Buffer b(chunk_);
  for (;;) {
    auto r = in_.Read(b.data(), b.size());
    if (!r) return r.error();
    if (*r == 0) break;
    if (const void* lf = std::memchr(b.data(), '\n', *r)) {
      have += static_cast<std::size_t>(static_cast<const char*>(lf) - b.data());
      break;
    }
    have += *r;
  }
  return tooLong(have);
}

Result<Loaded> Loader::run() {
  const auto start = Clock::now();
  Loaded out;
  std::int64_t line = 1;
  std::uint64_t id = o_.firstId;
  std::size_t index = 0;
  std::size_t cur = takeSlot();
  std::size_t filled = 0;  // bytes in the current buffer
  std::size_t plain = 0;   // of them, the first bytes that hold no line feed
  for (bool eof = false; !eof;) {
    Buffer& buf = slots_[cur];  // only this thread changes the ring's size or this buffer
    auto t0 = now();
    // A chunk at a time, also when the buffer grew for a long line.
    const std::size_t want = std::min(buf.size(), filled + chunk_);
    while (filled < want) {
      auto r = in_.Read(buf.data() + filled, want - filled);
      if (!r) return std::unexpected(r.error());
      if (*r == 0) {
        eof = true;
        break;
      }
      filled += *r;
      out.bytes += *r;
    }
    auto t1 = now();
    times_.read += t1 - t0;

    // The chunk ends at the last line end; what follows starts the next one.
    std::size_t end = filled;
    if (!eof) {
      const void* lf = lastLineFeed(buf.data() + plain, filled - plain);
      if (!lf) {
        // One line fills the buffer: make room for the rest of it.
        if (filled > o_.maxLineBytes) return std::unexpected(readToLineEnd(filled));
        if (filled == buf.size()) {
          // Twice the room, but not past the file's expected end (and one byte to see it end).
          std::size_t room = buf.size() * 2;
          if (const std::size_t hint = in_.SizeHint(); hint > out.bytes)
            room = std::min(room, filled + (hint - out.bytes) + 1);
          buf.reserve(std::max(room, buf.size() + chunk_));
        }
        plain = filled;
        times_.split += now() - t1;
        continue;
      }
      end = static_cast<std::size_t>(static_cast<const char*>(lf) - buf.data()) + 1;
    }
    // Only a buffer that grew for a long line can hold one longer than allowed.
    if (buf.size() > o_.maxLineBytes) {
      if (auto n = longestPiece(std::string_view(buf.data(), end)); n > o_.maxLineBytes)
        return std::unexpected(tooLong(n));
    }
    if (end == 0) break;  // the file ended with the last chunk
    const std::size_t lines =
        countLineFeeds(std::string_view(buf.data(), end)) + (buf.data()[end - 1] != '\n');
    const Job job{buf.data(), end, cur, index++, line, id};
    line += static_cast<std::int64_t>(lines);
    id += lines;
    const std::size_t rest = filled - end;
    times_.split += now() - t1;
    if (eof) {
      submit(job, job.index == 0);
      break;
    }
    const std::size_t next = takeSlot();
    auto t2 = now();
    Buffer& nb = slots_[next];
    if (nb.size() > 4 * (rest + chunk_))
      nb = Buffer(rest + chunk_);  // grown for a long line before
    nb.reserve(rest + chunk_);
    std::memcpy(nb.data(), buf.data() + end, rest);
    submit(job, false);
    cur = next;
    filled = plain = rest;
    times_.split += now() - t2;
  }

  {
    std::unique_lock l(m_);
    helpUntil(l, [&] { return finished_ == index; });
  }
  arena_.reset();
  const auto t0 = now();
  out.decoding = joinChunks(std::move(done_), o_.firstId);
  times_.join = now() - t0;
  times_.chunks = index;
  times_.total = Clock::now() - start;
  out.times = times_;
  return out;
}

}  // namespace

Result<Loaded> load(FileReader& in, const LoadOptions& opts) {
  try {
    Loader l(in, opts);
    return l.run();
  } catch (const LoadFailure& f) {
    return std::unexpected(f.err);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error("out of memory"));
  }
}

Result<Loaded> loadFile(Files& files, const std::string& name, const LoadOptions& opts) {
  try {
    auto in = files.OpenRead(name);
    if (!in) return std::unexpected(in.error());
    return load(**in, opts);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error("out of memory"));
  }
}

}  // namespace pembit
