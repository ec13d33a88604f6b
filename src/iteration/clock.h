// The clock of the iteration's run time: elapsed milliseconds.
#pragma once

#include <chrono>

namespace windflow {

inline long long clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace windflow
