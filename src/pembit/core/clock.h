// The time as the editor reads it; tests give their own.
#pragma once

#include <chrono>

namespace pembit {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
};

class SteadyClock : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace pembit
