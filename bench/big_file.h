// The large text file the whole-program and file-format benchmarks share:
// lines of 100 printable characters, written once and kept in /tmp.
#pragma once

#include <fstream>
#include <string>

namespace benchsupport {

// Writes `lines` lines of 100 characters to `path` unless a file of that
// size is already there; returns the path.
inline std::string bigFile(const std::string& path, std::int64_t lines) {
  const auto want = static_cast<std::streamoff>(lines * 101);
  std::ifstream probe(path, std::ios::binary | std::ios::ate);
  if (!probe || probe.tellg() != want) {
    std::ofstream out(path, std::ios::binary);
    std::string line(101, '\n');
    for (std::int64_t i = 0; i < lines; ++i) {
      for (std::int64_t k = 0; k < 100; ++k)
        line[static_cast<std::size_t>(k)] = static_cast<char>('!' + (i * 7 + k * 13) % 90);
      out << line;
    }
  }
  return path;
}

// 1,000,000 lines of 100 characters: about 100 MB.
inline const std::string& bigFile100MB() {
  static const std::string path = bigFile("/tmp/pembit-bench-100mb.txt", 1'000'000);
  return path;
}

}  // namespace benchsupport
