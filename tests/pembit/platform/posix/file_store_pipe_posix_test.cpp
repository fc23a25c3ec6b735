// Reading a named pipe or a device named on the command line: the bytes its
// writer gives, whenever that writer comes, and never a wait that a request
// to end cannot cut short.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PipeRead : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pembit-pipes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files.stop = &stop;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Opens the pipe for writing (waiting for the reader), writes, closes.
  void writeFifo(std::string_view data) const {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (!data.empty()) {
      EXPECT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
    }
    ::close(fd);
  }
  // The whole file, through ReadFile or a piece at a time (as a load reads).
  Result<std::string> readAll(const std::string& name, bool pieces) {
    if (!pieces) {
      auto b = files.ReadFile(name);
      if (!b) return std::unexpected(b.error());
      return std::string(b->view());
    }
    auto in = files.OpenRead(name);
    if (!in) return std::unexpected(in.error());
    std::string out;
    char buf[4096];
    for (;;) {
      auto n = (*in)->Read(buf, sizeof buf);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) return out;
      out.append(buf, *n);
    }
  }
  fs::path dir;
  std::string fifo;
  StopRequest stop;
  OSFiles files;
};

TEST_F(PipeRead, WhatTheWriterGivesWheneverItComes) {
  struct Case {
    const char* what;
    std::function<void()> writer;
    std::string want;
  };
  const Case cases[] = {
      {"a writer that comes late",
       [&] {
         std::this_thread::sleep_for(100ms);
         writeFifo("a\nb\n");
       },
       "a\nb\n"},
      {"a writer that writes nothing", [&] { writeFifo(""); }, ""},
      {"more than one read's worth", [&] { writeFifo(std::string(300000, 'x')); },
       std::string(300000, 'x')},
  };
  for (const bool pieces : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(pieces ? ", in pieces" : ", whole"));
      std::thread writer(c.writer);
      auto got = readAll(fifo, pieces);
      writer.join();
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.want);
    }
}

// As `vi <(ls)` gives it: a pipe the shell opened, named through /dev/fd.
TEST_F(PipeRead, APipeNamedThroughDevFd) {
  for (const bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "in pieces" : "whole");
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    std::thread writer([&] {
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(::write(p[1], "ls\n", 3), 3);
      ::close(p[1]);
    });
    auto got = readAll("/dev/fd/" + std::to_string(p[0]), pieces);
    writer.join();
    ::close(p[0]);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "ls\n");
    auto null = readAll("/dev/null", pieces);
    ASSERT_TRUE(null);
    EXPECT_EQ(*null, "");
  }
}

// No writer at all, or one that never writes nor closes: only the request
// to end ends the read.
TEST_F(PipeRead, ARequestToEndCutsTheWaitShort) {
  for (const bool pieces : {false, true})
    for (const bool writerStays : {false, true}) {
      SCOPED_TRACE(std::string(writerStays ? "a silent writer" : "no writer") +
                   (pieces ? ", in pieces" : ", whole"));
      StopRequest ask;
      files.stop = &ask;
      int held = -1;
      if (writerStays) {
        held = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer end that never blocks the test
        ASSERT_GE(held, 0);
      }
      std::thread asker([&] {
        std::this_thread::sleep_for(100ms);
        ask.request();
      });
      auto got = readAll(fifo, pieces);
      asker.join();
      if (held >= 0) ::close(held);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, "Interrupted");
    }
}

}  // namespace
}  // namespace pembit

namespace pembit {
namespace {

// A device that gives without end is read as far as a command's output would
// be taken, and no further: in a child whose address space has some 128 MiB
// to spare, the limit is a third of that.
TEST_F(PipeRead, ADeviceIsReadNoFurtherThanTheOutputLimit) {
  for (const bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "in pieces" : "whole");
    const pid_t pid = fork();
    if (pid == 0) {
      long pages = 0;
      if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
      }
      const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (128 << 20);
      const rlimit lim{room, room};
      if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
      // In pieces the bytes are only counted: the test keeps none of them.
      Status got;
      if (!pieces) {
        if (auto b = files.ReadFile("/dev/zero"); !b) got = std::unexpected(b.error());
      } else if (auto in = files.OpenRead("/dev/zero"); !in) {
        got = std::unexpected(in.error());
      } else {
        static char buf[65536];
        for (;;) {
          auto n = (*in)->Read(buf, sizeof buf);
          if (!n) {
            got = std::unexpected(n.error());
            break;
          }
          if (*n == 0) break;
        }
      }
      if (got) _exit(1);
      const std::string want = "\"/dev/zero\" over * MiB: stopped, the text is unchanged";
      _exit(got.error().code == std::errc::file_too_large &&
                    ::fnmatch(want.c_str(), got.error().message.c_str(), 0) == 0
                ? 0
                : 2);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
}

}  // namespace
}  // namespace pembit
