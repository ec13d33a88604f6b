// Starting gnuplot: found in the PATH's absolute folders only, its input all
// taken, its standard error collected, its status told.
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/output_file.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::TempDir;

void write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  ::chmod(dir.file(name).c_str(), 0755);
}

// Sets PATH for one test and puts it back.
class PathSetTo {
 public:
  explicit PathSetTo(const std::string& path) : before_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathSetTo() { ::setenv("PATH", before_.c_str(), 1); }

 private:
  std::string before_;
};

TEST(Process, TheCurrentFolderIsNeverSearched) {
  TempDir dir;
  write_script(dir, "helper", "exit 0\n");
  std::filesystem::create_directory(dir.file("bin"));
  write_script(dir, "bin/helper", "exit 0\n");
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  // Empty, "." and relative entries all name the current folder or one below it.
  for (const char* path : {"", ":", ".", "./", "bin", ":/nonexistent", "/nonexistent::", "/nonexistent:."}) {
    const PathSetTo set(path);
    EXPECT_EQ(find_on_path("helper"), "") << "PATH=" << path;
  }
  {
    const PathSetTo path("/nonexistent:" + dir.file("bin"));
    EXPECT_EQ(find_on_path("helper"), dir.file("bin") + "/helper");
  }
  std::filesystem::current_path(here);
}

TEST(Process, TakesAllItsInputAndCollectsWhatItSaysOnStandardError) {
  TempDir dir;
  write_script(dir, "copy", "cat\necho 'warning: something' >&2\n");
  write_script(dir, "stops", "head -c 10 > /dev/null\nexit 0\n");
  write_script(dir, "fails", "cat > /dev/null\necho 'line 3: error' >&2\nexit 1\n");
  // Much on standard error before reading the input: neither side waits on the other.
  write_script(dir, "talks", "head -c 200000 /dev/zero | tr '\\0' x >&2\ncat\n");
  const std::string input(300000, 'i');
  struct Case {
    const char* program;
    ChildOutcome outcome;
    std::size_t output_size;
    const char* errors;
  };
  for (const Case& c : {Case{"copy", ChildOutcome::kDone, input.size(), "warning: something\n"},
                        Case{"stops", ChildOutcome::kFailed, 0, ""},
                        Case{"fails", ChildOutcome::kFailed, 0, "line 3: error\n"},
                        Case{"talks", ChildOutcome::kDone, input.size(), ""}}) {
    SCOPED_TRACE(c.program);
    OutputFile out(dir.file(std::string(c.program) + ".out"));
    const ChildRun run = run_with_input(dir.file(c.program), input, out.child_descriptor());
    EXPECT_EQ(run.outcome, c.outcome);
    if (std::string(c.program) == "talks")
      EXPECT_EQ(run.errors, std::string(1024, 'x'));  // its first KiB
    else
      EXPECT_EQ(run.errors, c.errors);
    ASSERT_TRUE(out.commit().ok());
    EXPECT_EQ(std::filesystem::file_size(dir.file(std::string(c.program) + ".out")), c.output_size);
  }
  EXPECT_EQ(run_with_input(dir.file("nothing"), input, -1).outcome, ChildOutcome::kNotFound);
}

}  // namespace
}  // namespace windflow
