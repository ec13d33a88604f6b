// Files that survive: a broken console, a full disk, a planted link, and input
// that never ends.  The built programs run in a temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace windflow {
namespace {

using testing::kFarmText;
using testing::kThreeBusText;
using testing::ProgramRun;
using testing::run_in;
using testing::run_program;
using testing::TempDir;

// The programs as a shell command line names them.
const std::string kWindflowCommand = std::string("'") + testing::kWindflow + "'";
// The full disk is a library preloaded into windflow, linked dynamically for it.
const std::string kPreloadableWindflowCommand = std::string("'") + testing::kWindflowPreloadable + "'";
const std::string kSweepCommand = std::string("'") + testing::kWindflowSweep + "'";
// Endless input must end the run on its own; this only stops a test that hangs.
const std::string kGuard = "timeout 30 ";

void write_inputs(const TempDir& dir) {
  dir.write("windfarm.txt", kFarmText);
  dir.write("windsystem.txt", kThreeBusText);
}

// The names in the folder, the test's own redirections aside.
std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != ".stdin" && name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs a program in `dir` with its standard output a pipe whose reader has
// already gone: every write to the console fails.  Returns its exit status.
int run_with_broken_console(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                            const std::string& input) {
  dir.write(".stdin", input);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir.path() + "/.stdin").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir.path() + "/.stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CrashSafety, ABrokenConsoleNeverCutsTheResultShort) {
  TempDir normal;
  write_inputs(normal);
  ASSERT_EQ(run_program(normal, "11\n").status, 0);
  TempDir broken;
  write_inputs(broken);
  EXPECT_EQ(run_with_broken_console(broken, testing::kWindflow, {}, "11\n"), 0);
  EXPECT_EQ(testing::mask_run_time(broken.read("result.txt")), testing::mask_run_time(normal.read("result.txt")));
}

TEST(CrashSafety, AFullDiskLeavesAnEmptyResultAndNoTemporaryFile) {
  TempDir dir;
  write_inputs(dir);
  dir.write("result.txt", "an earlier report\n");
  const ProgramRun run =
      run_in(dir, "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" WINDFLOW_FULL_DISK_SHIM
                  "' WINDFLOW_FULL_DISK=.result.txt. " + kPreloadableWindflowCommand, "11\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "result.txt: 写入结果文件失败（No space left on device）\n");
  EXPECT_EQ(dir.read("result.txt"), "");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
}

TEST(CrashSafety, APlantedLinkIsReplacedAndItsTargetNeverWritten) {
  TempDir dir;
  write_inputs(dir);
  dir.write("victim.txt", "precious\n");
  std::filesystem::create_symlink("victim.txt", dir.file("result.txt"));
  ASSERT_EQ(run_program(dir, "11\n").status, 0);
  EXPECT_EQ(dir.read("victim.txt"), "precious\n");
  EXPECT_FALSE(is_link(dir.file("result.txt")));
  EXPECT_NE(dir.read("result.txt").find("Ploss="), std::string::npos);

  // Bad input after the result is emptied: an empty regular file, the target untouched.
  std::filesystem::remove(dir.file("result.txt"));
  std::filesystem::create_symlink("victim.txt", dir.file("result.txt"));
  dir.write("windsystem.txt", "3\n");
  EXPECT_EQ(run_program(dir, "11\n").status, 2);
  EXPECT_EQ(dir.read("victim.txt"), "precious\n");
  EXPECT_FALSE(is_link(dir.file("result.txt")));
  EXPECT_EQ(dir.read("result.txt"), "");
}

// Input that never ends a token, from a device or a pipe: a message at once.
TEST(CrashSafety, EndlessInputStopsWithAMessage) {
  struct Case {
    const char* name;
    const char* farm_link;     // a device to read as windfarm.txt, or nullptr
    const char* network_link;  // likewise windsystem.txt
    std::string console;       // a shell command whose output is the console
    const char* message;
  };
  const std::string typed = "echo 11";
  for (const Case& c : {Case{"network /dev/zero", nullptr, "/dev/zero", typed, "windsystem.txt:1: 节点数过长"},
                        Case{"farm /dev/zero", "/dev/zero", nullptr, typed, "windfarm.txt:1: 发电机台数 N前的标签过长"},
                        Case{"farm /dev/urandom", "/dev/urandom", nullptr, typed, "windfarm.txt:"},
                        Case{"network /dev/urandom", nullptr, "/dev/urandom", typed, "windsystem.txt:"},
                        Case{"console /dev/zero", nullptr, nullptr, "cat /dev/zero", "标准输入:1: 风速（整数，单位 m/s）过长"},
                        Case{"console an endless number", nullptr, nullptr, "yes 1 | tr -d '\\n'",
                             "标准输入:1: 风速（整数，单位 m/s）过长"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_inputs(dir);
    if (c.farm_link) {
      std::filesystem::remove(dir.file("windfarm.txt"));
      std::filesystem::create_symlink(c.farm_link, dir.file("windfarm.txt"));
    }
    if (c.network_link) {
      std::filesystem::remove(dir.file("windsystem.txt"));
      std::filesystem::create_symlink(c.network_link, dir.file("windsystem.txt"));
    }
    const ProgramRun run = run_in(dir, "{ " + c.console + " 2>/dev/null | " + kGuard + kWindflowCommand + "; }");
    EXPECT_EQ(run.status, 2) << run.err.substr(0, 300);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err.substr(0, 300);
    EXPECT_LT(run.err.size(), 1000u);
    EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\n'; }),
              0);
  }
}

TEST(CrashSafety, AByteOrderMarkAtTheStartOfEitherFileIsSkipped) {
  TempDir plain;
  write_inputs(plain);
  const ProgramRun expected = run_program(plain, "11\n");
  ASSERT_EQ(expected.status, 0);
  TempDir marked;
  marked.write("windfarm.txt", std::string("\xEF\xBB\xBF") + kFarmText);
  marked.write("windsystem.txt", std::string("\xEF\xBB\xBF") + kThreeBusText);
  const ProgramRun run = run_program(marked, "11\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::mask_run_time(run.out), testing::mask_run_time(expected.out));
  // Only at the very start: elsewhere the bytes are a token that is not a number.
  marked.write("windsystem.txt", std::string("3\n\xEF\xBB\xBF") + (kThreeBusText + 2));
  EXPECT_EQ(run_program(marked, "11\n").status, 2);
}

void write_wscc9(const TempDir& dir) {
  dir.write("windfarm.txt", testing::read_file(testing::example_dir("wscc9") + "windfarm.txt"));
  dir.write("windsystem.txt", testing::read_file(testing::example_dir("wscc9") + "windsystem.txt"));
}

TEST(CrashSafety, TheSweepWritesItsFilesWholeWhateverHappensToItsConsole) {
  TempDir normal;
  write_wscc9(normal);
  ASSERT_EQ(run_in(normal, "PATH=/nonexistent " + kSweepCommand).status, 0);
  TempDir dir;
  write_wscc9(dir);
  dir.write("victim.txt", "precious\n");
  std::filesystem::create_symlink("victim.txt", dir.file("sweep.csv"));
  EXPECT_EQ(run_with_broken_console(dir, testing::kWindflowSweep, {"--shunt-scale", "1"}, ""), 0);
  EXPECT_EQ(dir.read("victim.txt"), "precious\n");
  EXPECT_FALSE(is_link(dir.file("sweep.csv")));
  EXPECT_EQ(dir.read("sweep.csv"), normal.read("sweep.csv"));
}

TEST(CrashSafety, TheSweepOnAFullDiskSaysSoAndLeavesNoFile) {
  TempDir dir;
  write_wscc9(dir);
  const ProgramRun run = run_in(dir, "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" WINDFLOW_FULL_DISK_SHIM
                                     "' WINDFLOW_FULL_DISK=.sweep.csv. PATH=/nonexistent " + kSweepCommand);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "./sweep.csv not written: No space left on device\n");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"windfarm.txt", "windsystem.txt"}));
}

}  // namespace
}  // namespace windflow
