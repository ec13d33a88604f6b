// A progress line on standard error, rewritten in place once the work has
// taken longer than a moment; only on a terminal, so that a log or a pipe
// never holds it.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace windflow {

class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err);
  // The line as it is now.
  void operator()(const std::string& what);
  // `done` of `total` parts of `what` ("pairs of a bus and an outage"), with the time the rest
  // should take at the pace so far.
  void count(long long done, long long total, const std::string& what);
  // The line cleared, where one was shown.
  void done();

 private:
  std::ostream& err_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

}  // namespace windflow
