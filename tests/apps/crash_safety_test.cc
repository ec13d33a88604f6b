// Files that survive: a broken console, closed standard streams, a full disk,
// a planted link, interrupts and kills, and input that never ends.  The built
// programs run in a temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "input/token_reader.h"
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
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
}

// A file size limit (ulimit -f) is a full disk: the message, status 2, and
// nothing cut off or left behind, for windflow and a study alike.
TEST(CrashSafety, AFileSizeLimitIsAFullDisk) {
  TempDir dir;
  write_inputs(dir);
  dir.write("result.txt", "an earlier report\n");
  ProgramRun run = run_in(dir, "{ ulimit -f 1; echo 11 | " + kWindflowCommand + "; }");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "result.txt: 写入结果文件失败（File too large）\n");
  EXPECT_EQ(dir.read("result.txt"), "");
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
  run = run_in(dir, "{ ulimit -f 1; PATH=/nonexistent " + kSweepCommand + "; }");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "./sweep.csv not written: File too large\n");
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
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

// Input that makes no progress: a device, a FIFO or a folder given as an
// input file is refused at once; a binary file and an endless console stop at
// the bound of a token or of the white space before one.
TEST(CrashSafety, EndlessInputStopsWithAMessage) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> plant;  // what stands at an input's name instead
    std::string console;                         // a shell command whose output is the console
    const char* message;
  };
  auto link = [](const char* name, const char* target) {
    return [=](const TempDir& dir) {
      std::filesystem::remove(dir.file(name));
      std::filesystem::create_symlink(target, dir.file(name));
    };
  };
  auto bytes = [](const char* name, const std::string& content) {
    return [=](const TempDir& dir) { dir.write(name, content); };
  };
  const auto untouched = [](const TempDir&) {};
  const std::string typed = "echo 11";
  const std::string binary = std::string(kMaxTokenBytes + 1, '\0');
  for (const Case& c :
       {Case{"network /dev/zero", link("windsystem.txt", "/dev/zero"), typed,
             "windsystem.txt: 无法打开文件（不是普通文件，而是字符设备）\n"},
        Case{"farm /dev/urandom", link("windfarm.txt", "/dev/urandom"), typed,
             "windfarm.txt: 无法打开文件（不是普通文件，而是字符设备）\n"},
        Case{"network a FIFO without a writer",
             [](const TempDir& dir) {
               std::filesystem::remove(dir.file("windsystem.txt"));
               ::mkfifo(dir.file("windsystem.txt").c_str(), 0600);
             },
             typed, "windsystem.txt: 无法打开文件（不是普通文件，而是命名管道）\n"},
        Case{"farm a folder",
             [](const TempDir& dir) {
               std::filesystem::remove(dir.file("windfarm.txt"));
               std::filesystem::create_directory(dir.file("windfarm.txt"));
             },
             typed, "windfarm.txt: 无法打开文件（不是普通文件，而是文件夹）\n"},
        Case{"network a binary file", bytes("windsystem.txt", binary), typed, "windsystem.txt:1: 节点数过长"},
        Case{"farm a binary file", bytes("windfarm.txt", binary), typed, "windfarm.txt:1: 发电机台数 N前的标签过长"},
        Case{"console /dev/zero", untouched, "cat /dev/zero", "标准输入:1: 风速（整数，单位 m/s）过长"},
        Case{"console an endless number", untouched, "yes 1 | tr -d '\\n'", "标准输入:1: 风速（整数，单位 m/s）过长"},
        Case{"console endless blank lines", untouched, "yes ''",
             "标准输入:1048577: 风速（整数，单位 m/s）前的空白过长：超过 1048576 字节仍未见到数据\n"},
        Case{"console endless blanks on one line", untouched, "yes ' ' | tr -d '\\n'",
             "标准输入:1: 风速（整数，单位 m/s）前的空白过长"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_inputs(dir);
    c.plant(dir);
    const ProgramRun run = run_in(dir, "{ " + c.console + " 2>/dev/null | " + kGuard + kWindflowCommand + "; }");
    EXPECT_EQ(run.status, 2) << run.err.substr(0, 300);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err.substr(0, 300);
    EXPECT_LT(run.err.size(), 1000u);
    EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\n'; }),
              0);
  }
}

// A file saved with CR alone at its line ends: the message names the line.
TEST(CrashSafety, CrAloneEndsALineForTheMessages) {
  TempDir dir;
  dir.write("windfarm.txt", kFarmText);
  std::string network = kThreeBusText;
  std::replace(network.begin(), network.end(), '\n', '\r');
  network.replace(network.find("3 3 0 0"), 3, "3 x");  // the slack bus's type, line 4
  dir.write("windsystem.txt", network);
  const ProgramRun run = run_program(dir, "11\r");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "windsystem.txt:4: 第 3 个节点的类型应为整数，读到 \"x\"\n");
}

// Started with standard input, output or error closed, a program opens them
// on the null device: nothing of the console reaches result.txt.
TEST(CrashSafety, ClosedStandardStreamsNeverReceiveTheFiles) {
  TempDir normal;
  write_inputs(normal);
  ASSERT_EQ(run_program(normal, "11\n").status, 0);
  const std::string expected = testing::mask_run_time(normal.read("result.txt"));
  struct Case {
    const char* redirection;
    int status;
  };
  for (const Case& c : {Case{">&-", 0}, Case{"2>&-", 0}, Case{">&- 2>&-", 0}}) {
    SCOPED_TRACE(c.redirection);
    TempDir dir;
    write_inputs(dir);
    EXPECT_EQ(run_in(dir, "{ echo 11 | " + kWindflowCommand + " " + c.redirection + "; }").status, c.status);
    EXPECT_EQ(testing::mask_run_time(dir.read("result.txt")), expected);
    EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
  }
  // No console at all: the speed is missing, said on standard error.
  TempDir dir;
  write_inputs(dir);
  const ProgramRun run = run_in(dir, "{ " + kWindflowCommand + " <&-; }");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "标准输入:1: 缺少风速（整数，单位 m/s）：已到输入末尾\n");
  EXPECT_EQ(dir.read("result.txt"), "");
}

// Waits until the program sits in a read of its standard input (its prompt
// goes to a file in a block, not at once), for at most a few seconds.
bool waiting_for_console(int pid) {
  for (int k = 0; k < 500; ++k) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    if (syscall >> number >> fd && number == SYS_read && fd == "0x0") return true;
    ::usleep(10000);
  }
  return false;
}

// Ctrl-C, SIGTERM or SIGHUP at the prompt, and an interrupt while result.txt
// is written: the run ends by the signal, and no temporary file stays.
TEST(CrashSafety, AnInterruptLeavesNoTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    write_inputs(dir);
    int console[2];
    ASSERT_EQ(::pipe(console), 0);  // the write end held: the program waits for the speed
    const int pid = testing::start_in(dir, {testing::kWindflow}, console[0]);
    ::close(console[0]);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waiting_for_console(pid));
    ::kill(pid, signal_number);
    EXPECT_EQ(testing::wait_for(pid), 128 + signal_number);
    ::close(console[1]);
    EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
  }
  TempDir dir;
  write_inputs(dir);
  dir.write(".stdin", "11\n");
  const int input = ::open(dir.file(".stdin").c_str(), O_RDONLY);
  const int pid = testing::start_in(dir, {testing::kWindflowPreloadable}, input,
                                    {"LD_PRELOAD=" WINDFLOW_FULL_DISK_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                                     "WINDFLOW_SIGNAL_AT_WRITE=/.result.txt.", "WINDFLOW_SIGNAL=15"});
  ::close(input);
  EXPECT_EQ(testing::wait_for(pid), 128 + SIGTERM);
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"result.txt", "windfarm.txt", "windsystem.txt"}));
}

// kill -9 while result.txt is written leaves the temporary file; the next run
// removes it once it is older than a minute, and nothing else of the folder.
TEST(CrashSafety, AKilledRunsTemporaryFileIsRemovedByALaterRun) {
  TempDir dir;
  write_inputs(dir);
  const std::vector<std::string> others = {".result.txt.notes", ".result.txt.ABC", "result.txt.ABCDEF", ".windfarm.txt.ABCDEF"};
  for (const std::string& name : others) dir.write(name, "someone's\n");
  const ProgramRun killed =
      run_in(dir, "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" WINDFLOW_FULL_DISK_SHIM
                  "' WINDFLOW_SIGNAL_AT_WRITE=/.result.txt. WINDFLOW_SIGNAL=9 " + kPreloadableWindflowCommand, "11\n");
  std::vector<std::string> left;
  for (const std::string& name : testing::names_in(dir))
    if (name.rfind(".result.txt.", 0) == 0 && name.size() == std::string(".result.txt.").size() + 6) left.push_back(name);
  ASSERT_EQ(left.size(), 1u) << "the kill left no temporary file to clear";
  // Within the minute it may be a run's that is writing: it stays.
  ASSERT_EQ(run_program(dir, "11\n").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file(left[0])));
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const std::string& name : others) std::filesystem::last_write_time(dir.file(name), old);
  std::filesystem::last_write_time(dir.file(left[0]), old);
  ASSERT_EQ(run_program(dir, "11\n").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file(left[0])));
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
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
  EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"windfarm.txt", "windsystem.txt"}));
}

}  // namespace
}  // namespace windflow
