// windflow's command line, windflow [SPEED] [--dir DIR]: a speed given is a
// speed typed, the input read from another folder, the help and every
// program's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::run_in;
using testing::run_program;
using testing::TempDir;

// The single quotes keep a path with spaces one word when the shell splits the command line.
const std::string kWindflowCommand = std::string("'") + testing::kWindflow + "'";

// Gives a run its own copy of the example's two input files, so that result.txt lands in a
// temporary folder. The file name is appended straight to example_dir's result, which must
// therefore end in a separator.
void write_example(const TempDir& dir, const std::string& name) {
  for (const char* file : {"windfarm.txt", "windsystem.txt"})
    dir.write(file, testing::read_file(testing::example_dir(name) + file));
}

TEST(WindflowCommandLine, ASpeedGivenIsASpeedTypedAndNothingIsRead) {
  struct Case {
    const char* example;
    const char* speed;
  };
  // A plain listed speed, 0 for the rated speed, and 21, the highest listed one.
  for (const Case& c : {Case{"wscc9", "11"}, Case{"ieee14", "0"}, Case{"net20", "21"}}) {
    TempDir typed;
    write_example(typed, c.example);
    const ProgramRun at_prompt = run_program(typed, std::string(c.speed) + "\n");
    TempDir given;
    write_example(given, c.example);
    // Standard input holds another speed, which must not be read.
    const ProgramRun on_line = run_in(given, kWindflowCommand + " " + c.speed, "5\n");
    // The typed run is the reference, so a change to an example's own outcome does not break this
    // test; only a difference between the two ways of giving the speed does.
    EXPECT_EQ(on_line.status, at_prompt.status) << c.example;
    EXPECT_EQ(on_line.err, "");
    // The run time differs from run to run, so it is masked on both sides before comparing.
    EXPECT_EQ(testing::mask_run_time(on_line.out), testing::mask_run_time(at_prompt.out)) << c.example;
    EXPECT_EQ(testing::mask_run_time(given.read("result.txt")), testing::mask_run_time(typed.read("result.txt")));
  }
}

TEST(WindflowCommandLine, ABadSpeedGivenIsBadInputAsTyped) {
  struct Case {
    const char* speed;
    const char* message;
    bool unlisted;  // 输入数据错误 on the console first
  };
  // 12 and -5 are integers outside the list, so the console line comes first; "eleven" and the
  // empty argument fail before any lookup in the list. -5 must be taken as a speed, not as an
  // unknown option, and '' reaches the program as an empty argument, reported as a missing speed.
  for (const Case& c : {
           Case{"12", "命令行:1: 风速应为所列风速 5、7、9、11、13、14、15、17、19、21 m/s 之一，或 0（额定风速），读到 12", true},
           Case{"-5", "命令行:1: 风速应为所列风速 5、7、9、11、13、14、15、17、19、21 m/s 之一，或 0（额定风速），读到 -5", true},
           Case{"eleven", "命令行:1: 风速（整数，单位 m/s）应为整数，读到 \"eleven\"", false},
           Case{"''", "命令行:1: 缺少风速（整数，单位 m/s）：已到输入末尾", false},
       }) {
    TempDir dir;
    write_example(dir, "wscc9");
    // An old report in place shows that a refused speed still empties result.txt.
    dir.write("result.txt", "an earlier report\n");
    // The console offers a valid speed: falling back to it would end in status 0 instead of 2.
    const ProgramRun run = run_in(dir, kWindflowCommand + " " + c.speed, "11\n");
    EXPECT_EQ(run.status, 2) << c.speed;
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
    const std::string prompt_end = "中一种风速\n";
    // The prompt is printed even with a speed given, so only the text after its last words is
    // compared.
    EXPECT_EQ(run.out.substr(run.out.find(prompt_end) + prompt_end.size()), c.unlisted ? "输入数据错误\n" : "");
    EXPECT_EQ(dir.read("result.txt"), "");
  }
}

// An installed example, which the user may not write, runs in place from any
// folder: the inputs from DIR, result.txt in the working directory.
TEST(WindflowCommandLine, DirReadsTheInputThereAndWritesResultHere) {
  TempDir typed;
  write_example(typed, "ieee14");
  const ProgramRun at_prompt = run_program(typed, "17\n");
  TempDir inputs;
  write_example(inputs, "ieee14");
  // Read and search permission let the inputs be opened but, for a user other than root, no file
  // be created beside them.
  std::filesystem::permissions(inputs.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TempDir here;
  // DIR works with and without a trailing slash. Both runs write to the same working folder, the
  // second replacing the first one's result.
  for (const std::string& dir : {inputs.path(), inputs.path() + "/"}) {
    const ProgramRun run = run_in(here, kWindflowCommand + " --dir '" + dir + "'", "17\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::mask_run_time(run.out), testing::mask_run_time(at_prompt.out));
    EXPECT_EQ(testing::mask_run_time(here.read("result.txt")), testing::mask_run_time(typed.read("result.txt")));
  }
  // Removing files from a folder needs write permission on it, so it is restored before cleanup.
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  std::filesystem::permissions(inputs.path(), std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(inputs.file("result.txt")));
  // Messages name the files by their path.
  TempDir empty;
  // Covers the other spelling too: --dir=DIR, placed after the speed.
  const ProgramRun missing = run_in(here, kWindflowCommand + " 11 --dir='" + empty.path() + "'");
  EXPECT_EQ(missing.status, 2);
  // rfind from position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(missing.err.rfind(empty.path() + "/windfarm.txt: 无法打开文件", 0), 0u) << missing.err;
}

TEST(WindflowCommandLine, HelpAndUsageErrorsRunNothing) {
  struct Case {
    const char* arguments;
    int status;
    const char* out_start;
    const char* err;
  };
  // Help wins even after a valid speed, with status 0; the usage errors give status 2 and write to
  // standard error alone.
  for (const Case& c : {
           Case{"--help", 0, "Usage: windflow [SPEED] [--dir DIR]\n", ""},
           Case{"11 -h", 0, "Usage: windflow [SPEED] [--dir DIR]\n", ""},
           Case{"11 12", 2, "", "windflow: one wind speed only, got '11' and '12'\nTry 'windflow --help'.\n"},
           Case{"--dir", 2, "", "windflow: --dir needs a folder\nTry 'windflow --help'.\n"},
           Case{"--speed 11", 2, "", "windflow: unknown option '--speed'\nTry 'windflow --help'.\n"},
       }) {
    TempDir dir;
    write_example(dir, "wscc9");
    // Inputs and a valid typed speed are ready, so a program that ignored its arguments would run
    // and leave a result.txt for the last check to find.
    const ProgramRun run = run_in(dir, kWindflowCommand + " " + c.arguments, "11\n");
    EXPECT_EQ(run.status, c.status) << c.arguments;
    // An empty prefix matches any text, so a case that expects no output needs the exact
    // comparison.
    if (*c.out_start == '\0') {
      EXPECT_EQ(run.out, "") << c.arguments;
    } else {
      EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << c.arguments << ": " << run.out;
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.file("result.txt"))) << c.arguments;
  }
}

TEST(EveryProgram, VersionPrintsItsNameAndTheProjectsVersion) {
  // The folder stays empty: --version must succeed without input files.
  TempDir dir;
  // windflow-series sits beside the others.
  const std::string series = (std::filesystem::path(testing::kWindflow).parent_path() / "windflow-series").string();
  for (const std::string& program : {std::string(testing::kWindflow), std::string(testing::kWindflowFlow),
                                     std::string(testing::kWindflowSweep), std::string(testing::kWindflowLimit),
                                     std::string(testing::kWindflowImport), series}) {
    const ProgramRun run = run_in(dir, "'" + program + "' --version");
    EXPECT_EQ(run.status, 0) << program;
    // The expected name is the executable's file name, so the path ending in windflow-series must
    // print "windflow-series", a space and the version.
    const std::string name = std::filesystem::path(program).filename().string();
    EXPECT_EQ(run.out, name + " " + WINDFLOW_VERSION + "\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace windflow
