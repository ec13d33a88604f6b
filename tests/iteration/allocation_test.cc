// The iteration allocates nothing: a solve that takes more iterations makes no
// more allocations.  A binary of its own, since it replaces the global
// operator new to count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>

#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "platform/text_output.h"
#include "report/iteration_report.h"
#include "report/report_streams.h"
#include "support/test_support.h"

namespace {
long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace windflow {
namespace {

struct Counted {
  long allocations;
  int iterations;
};

Counted solve_counting(const WindFarm& farm, const Network& net, double Pm) {
  const Admittance Y = build_admittance(net);
  JointWorkspace ws(net, Y);
  NullOutput null_sink;
  ReportStreams out(null_sink, null_sink);
  IterationReport log(out, 11.0);
  const long before = allocations;
  const PowerFlowResult r = solve_by_joint_iteration(net, farm, Pm, ws, log);
  return {allocations - before, r.iterations};
}

TEST(Allocation, NoneInsideTheIteration) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  const Network net = testing::network_from(testing::kFiveBusText, farm);
  const Counted quick = solve_counting(farm, net, 0.0);
  const Counted longer = solve_counting(farm, net, 0.3);
  ASSERT_NE(quick.iterations, longer.iterations);
  EXPECT_EQ(quick.allocations, longer.allocations);
}

}  // namespace
}  // namespace windflow
