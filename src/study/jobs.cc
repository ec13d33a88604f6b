#include "study/jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/error.h"

namespace windflow {

void run_jobs(std::size_t count, int workers, const std::function<void(std::size_t job, int worker)>& job) {
  std::atomic<std::size_t> next{0};
  // The lowest job that has thrown (count: none).  A worker that took job k
  // before it heard of a failure still runs it where k lies below the
  // failure: a job below the lowest that threw always runs, so that the one
  // thrown again does not hang on which worker heard first.
  std::atomic<std::size_t> failed{count};
  std::vector<std::exception_ptr> thrown(count);
  auto fail_at = [&](std::size_t k) {
    std::size_t lowest = failed;
    while (k < lowest && !failed.compare_exchange_weak(lowest, k)) {
    }
  };
  auto work = [&](int worker) {
    for (std::size_t k = next++; k < failed; k = next++) {
      try {
        job(k, worker);
      } catch (...) {
        thrown[k] = std::current_exception();
        fail_at(k);
      }
    }
  };
  // No more threads than jobs: a worker without a job would only start and end.
  const std::size_t most = std::max<std::size_t>(1, std::min<std::size_t>(count, workers < 1 ? 1 : workers));
  const int threads = static_cast<int>(most) - 1;
  std::vector<std::thread> started;
  std::string refused;
  for (int w = 1; w <= threads && refused.empty(); ++w) {
    try {
      started.emplace_back(work, w);
    } catch (const std::system_error& e) {
      refused = e.what();
      fail_at(0);
    }
  }
  if (refused.empty()) work(0);
  for (std::thread& t : started) t.join();
  if (!refused.empty())
    throw Error(ErrorKind::kNoResources,
                "the system would not start another thread (" + refused + "): fewer jobs at once may do");
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

}  // namespace windflow
