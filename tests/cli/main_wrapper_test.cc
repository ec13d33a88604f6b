// The one main wrapper: whatever a program's body throws ends in a
// documented status with one line on standard error, never in an abort.
#include "cli/main_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "cli/exit_status.h"
#include "model/error.h"

namespace windflow {
namespace {

[[noreturn]] void run_throwing(const std::function<void()>& body) {
  std::_Exit(run_main({}, [&] {
    body();
    return kExitOk;
  }));
}

TEST(MainWrapperDeathTest, EveryExceptionEndsInItsStatusWithOneLine) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int status;
    const char* line;  // the whole of standard error
  };
  const Case cases[] = {
      {"an Error", [] { throw Error(ErrorKind::kNoSolution, "no point"); }, kExitNoSolution, "^no point\n$"},
      {"a usage Error of two lines", [] { throw Error(ErrorKind::kUsage, "p: bad\nTry 'p --help'."); }, kExitBadInput,
       "^p: bad\nTry 'p --help'.\n$"},
      {"no memory", [] { throw std::bad_alloc(); }, kExitNoResources,
       "^out of memory: the system refused the memory the run needs\n$"},
      {"no thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       kExitNoResources, "^the run failed: Resource temporarily unavailable\n$"},
      {"another exception", [] { throw std::out_of_range("vector::at:\nindex 7"); }, kExitNoResources,
       "^the run failed: vector::at: index 7\n$"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(run_throwing(c.body), ::testing::ExitedWithCode(c.status), c.line) << c.name;
}

TEST(ExitStatus, TheHelpGivesTheProgramsStatusesThenTheOneOfEveryProgram) {
  EXPECT_EQ(exit_status_help({{kExitOk, "done"}, {kExitBadInput, "bad options"}}),
            "Exit status: 0 done, 2 bad options, 4 the system refused memory or a thread,\n"
            "or another failure (the message says which).\n");
  // The same numbers as the table from an error's kind.
  EXPECT_EQ(exit_status(ErrorKind::kNoResources), kExitNoResources);
}

}  // namespace
}  // namespace windflow
