#include <iostream>
#include <string>
#include <vector>

#include "cmd/vi/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return pembit::cmd::run(args, std::cout, std::cerr);
}
