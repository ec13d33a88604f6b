// Work run at once in several threads: the one way the studies solve their
// parts side by side.
#pragma once

#include <cstddef>
#include <functional>

namespace windflow {

// Runs job(0, w) .. job(count - 1, w), up to `workers` of them at once (the
// calling thread is one of the workers), each job taken in order by the first
// worker free; `w` is the worker, 0 .. workers - 1, for what a job keeps for
// its thread alone.  Once a job throws, no job after it starts; the jobs
// running end, and the exception of the lowest job that threw is thrown
// again: the same whatever the timing, since every job below it runs.  A
// thread the system will not start is the Error of kind kNoResources, thrown
// once the jobs started have ended.
void run_jobs(std::size_t count, int workers, const std::function<void(std::size_t job, int worker)>& job);

}  // namespace windflow
