// Runs a program to completion and collects what it wrote and its status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
  std::string out, err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

Outcome runProgram(const std::vector<std::string>& argv, const std::string& input = "");

}  // namespace testsupport
