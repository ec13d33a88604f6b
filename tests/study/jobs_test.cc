// The job runner: every job once, the failure of a job handed to the caller
// with its kind whatever the timing, the jobs after it not started, and a
// thread the system refuses an Error of its own.
#include "study/jobs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/exit_status.h"
#include "model/error.h"

namespace windflow {
namespace {

struct Shape {
  std::size_t count;
  int workers;
};

const Shape kShapes[] = {{0, 4}, {1, 1}, {1, 8}, {7, 1}, {7, 3}, {100, 4}, {100, 16}, {3, 0}};

TEST(Jobs, EveryJobRunsOnceOnAWorkerOfItsOwnRange) {
  for (const Shape& shape : kShapes) {
    std::vector<std::atomic<int>> runs(shape.count);
    std::atomic<bool> worker_in_range{true};
    run_jobs(shape.count, shape.workers, [&](std::size_t k, int worker) {
      ++runs[k];
      if (worker < 0 || worker >= std::max(1, shape.workers)) worker_in_range = false;
    });
    for (std::size_t k = 0; k < shape.count; ++k) EXPECT_EQ(runs[k], 1) << shape.count << " jobs on " << shape.workers;
    EXPECT_TRUE(worker_in_range);
  }
}

// The k-th call throws: its Error reaches the caller with its kind, and each
// other worker ends the job it is in and starts no other.  A call after the
// k-th waits until the throw and then long enough for the runner to note the
// failure (a busy machine, a sanitizer's slow unwinding), so that the bound
// holds however the threads are scheduled.
TEST(Jobs, AnErrorAtTheKthCallReachesTheCallerAndStopsTheOtherJobs) {
  for (const Shape& shape : {Shape{1, 1}, Shape{1, 8}, Shape{7, 1}, Shape{7, 3}, Shape{40, 4}, Shape{40, 16}}) {
    for (std::size_t k = 1; k <= shape.count; k += 3) {
      std::atomic<std::size_t> calls{0};
      std::atomic<bool> thrown{false};
      try {
        run_jobs(shape.count, shape.workers, [&](std::size_t, int) {
          const std::size_t call = ++calls;
          if (call == k) {
            thrown = true;
            throw Error(ErrorKind::kNoSolution, "call " + std::to_string(k));
          }
          if (call < k) return std::this_thread::sleep_for(std::chrono::milliseconds(1));
          while (!thrown) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        ADD_FAILURE() << "no Error from call " << k << " of " << shape.count;
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kNoSolution);
        EXPECT_EQ(exit_status(e.kind()), kExitNoSolution);
        EXPECT_EQ(std::string(e.what()), "call " + std::to_string(k));
      }
      EXPECT_LE(calls, k + std::max(1, shape.workers) - 1) << shape.count << " jobs on " << shape.workers;
    }
  }
}

// Every job from m on throws, each its own message: the caller gets job m's
// whatever the workers and their timing, and other exceptions than Error too.
TEST(Jobs, TheLowestJobThatThrewIsTheOneThrownAgain) {
  for (int workers : {1, 2, 5, 16}) {
    for (std::size_t m : {0, 1, 9, 40}) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        try {
          run_jobs(50, workers, [&](std::size_t k, int) {
            if (k >= m && k % 2 == 0) throw Error(ErrorKind::kBadInput, "job " + std::to_string(k));
            if (k >= m) throw std::runtime_error("job " + std::to_string(k));
          });
          ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
          ASSERT_EQ(std::string(e.what()), "job " + std::to_string(m)) << workers << " workers";
          EXPECT_EQ(dynamic_cast<const Error*>(&e) != nullptr, m % 2 == 0);
        }
      }
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// With the address space held to what the process has, a thread's stack
// cannot be mapped: the runner says so as an Error of kind kNoResources,
// once the jobs it started have ended.  Its exit status: 0 for that Error.
[[noreturn]] void run_without_room_for_threads() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  const rlim_t held = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{4} << 20);
  const rlimit limit{held, held};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(9);
  try {
    run_jobs(8, 8, [](std::size_t, int) {});
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(e.kind() == ErrorKind::kNoResources && exit_status(e.kind()) == kExitNoResources ? 0 : 8);
  }
  std::_Exit(7);
}

TEST(JobsDeathTest, AThreadTheSystemRefusesIsAnErrorOfItsOwnKind) {
  EXPECT_EXIT(run_without_room_for_threads(), ::testing::ExitedWithCode(0), "would not start another thread");
}
#endif

}  // namespace
}  // namespace windflow
