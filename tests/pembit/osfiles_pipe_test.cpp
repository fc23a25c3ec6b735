// Reading a named pipe or a device named on the command line: the bytes its
// writer gives, whenever that writer comes, and never a wait that a request
// to end cannot cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "pembit/osfiles.h"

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread writer(c.writer);
    auto got = files.ReadFile(fifo);
    writer.join();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->view(), c.want);
  }
}

// As `vi <(ls)` gives it: a pipe the shell opened, named through /dev/fd.
TEST_F(PipeRead, APipeNamedThroughDevFd) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(::write(p[1], "ls\n", 3), 3);
    ::close(p[1]);
  });
  auto got = files.ReadFile("/dev/fd/" + std::to_string(p[0]));
  writer.join();
  ::close(p[0]);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->view(), "ls\n");
  auto null = files.ReadFile("/dev/null");
  ASSERT_TRUE(null);
  EXPECT_EQ(null->view(), "");
}

// No writer at all, or one that never writes nor closes: only the request
// to end ends the read.
TEST_F(PipeRead, ARequestToEndCutsTheWaitShort) {
  for (const bool writerStays : {false, true}) {
    SCOPED_TRACE(writerStays ? "a silent writer" : "no writer");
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
    auto got = files.ReadFile(fifo);
    asker.join();
    if (held >= 0) ::close(held);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "Interrupted");
  }
}

}  // namespace
}  // namespace pembit
