/*
 * Passes the converted arguments and standard streams to run and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cmd/vi/run.h"

int main(int argc, char** argv) {
  return pembit::cmd::run(pembit::cmd::programArgs(argc, argv), std::cout, std::cerr);
}
