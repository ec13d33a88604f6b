/*
 * Supplies the shared fixtures and process plumbing of the tests. Fixture texts and example files
 * pass through the same readers, the farm first because reading a network needs it. Programs run
 * in a temporary folder along one of two paths: through the shell, waiting for the end, or spawned
 * directly, leaving the caller a pid to wait on. Both paths leave the output in hidden files of
 * that folder, which is how it gets back to the test. The remaining helpers make printed text
 * comparable and measure its width.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "input/network_file.h"
#include "input/wind_farm_file.h"

extern char** environ;

namespace windflow::testing {

const char* const kFarmText =
    "台数 30\n"
    "节点 1\n"
    "备用 0\n"
    "电纳系数 1.0\n"
    "额定电压 0.69\n"
    "R1 0.0053\n"
    "X1 0.0796\n"
    "R2 0.0064\n"
    "X2 0.0892\n"
    "Xm 2.69\n";

// Three counted sections: buses, branches, shunts. The second field of a bus is its type, 3 for
// the slack bus here. A minus on a bus number marks a transformer, whose last field is then the
// ratio (1.0) where a line has its charging.
const char* const kThreeBusText =
    "3\n"
    "1 0 0 0 0 0 0 0\n"
    "2 0 50 20 0 0 0 0\n"
    "3 3 0 0 0 0 0 1.05\n"
    "3\n"
    "1 2 0.02 0.1 0.04\n"
    "2 3 0.01 0.08 0.03\n"
    "-1 3 0.0 0.05 1.0\n"
    "1\n"
    "1 0 0.1\n";

const char* const kFiveBusText =
    "5\n"
    "1 0 30 10 0 0 0 0\n"
    "2 0 20 5 0 0 0 0\n"
    "3 2 0 0 40 0 0 1.02\n"
    "4 2 10 0 30 0 0 1.01\n"
    "5 3 0 0 0 0 0 1.04\n"
    "6\n"
    "1 2 0.02 0.06 0.03\n"
    "2 3 0.01 0.05 0.02\n"
    "-3 4 0 0.04 0.98\n"
    "4 -5 0.005 0.03 1.03\n"
    "1 5 0.03 0.12 0.04\n"
    "2 4 0.02 0.08 0\n"
    "2\n"
    "2 0 0.05\n"
    "1 0.01 0.02\n";

// The file name only accompanies the stream; no file of that name is opened.
WindFarm farm_from(const std::string& text) {
  std::istringstream in(text);
  return read_wind_farm(in, "windfarm.txt");
}

Network network_as_written(const std::string& text, const WindFarm& farm) {
  std::istringstream in(text);
  return read_network(in, "windsystem.txt", farm);
}

Network network_from(const std::string& text, const WindFarm& farm) {
  return with_farm(network_as_written(text, farm), farm);
}

const char* const kExampleNames[3] = {"wscc9", "ieee14", "net20"};

std::string example_dir(const std::string& name) { return std::string(WINDFLOW_SOURCE_DIR) + "/examples/" + name + "/"; }
std::string bench_case(const std::string& file) { return std::string(WINDFLOW_SOURCE_DIR) + "/bench/cases/" + file; }

// These macros must expand to string literals: run_program joins WINDFLOW_EXE to its quotes at
// compile time.
const char* const kWindflow = WINDFLOW_EXE;
const char* const kWindflowPreloadable = WINDFLOW_PRELOADABLE_EXE;
const char* const kWindflowFlow = WINDFLOW_FLOW_EXE;
const char* const kWindflowSweep = WINDFLOW_SWEEP_EXE;
const char* const kWindflowLimit = WINDFLOW_LIMIT_EXE;
const char* const kWindflowSeries = WINDFLOW_SERIES_EXE;
const char* const kWindflowImport = WINDFLOW_IMPORT_EXE;

Example load_example(const std::string& name) {
  const std::string dir = example_dir(name);
  Example e;
  e.farm = farm_from(read_file(dir + "windfarm.txt"));
  e.net = network_from(read_file(dir + "windsystem.txt"), e.farm);
  e.as_written = network_as_written(read_file(dir + "windsystem.txt"), e.farm);
  return e;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file inserts nothing and sets the fail bit of `bytes`, not of `in`; the result is
  // still the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "windflow-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` then holds the
  // real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProgramRun run_program(const TempDir& dir, const std::string& input) {
  return run_in(dir, "'" WINDFLOW_EXE "'", input);
}

ProgramRun run_in(const TempDir& dir, const std::string& command, const std::string& input) {
  // Written even when empty, so that a program reading its input meets end of file instead of
  // waiting on the test's own input.
  dir.write(".stdin", input);
  // The folder is one of our own making, so the command line holds no outside text.
  const std::string line = "cd '" + dir.path() + "' && " + command + " < .stdin > .stdout 2> .stderr";
  // The redirections belong to the last simple command of `command`; earlier parts of a compound
  // line keep the test's streams unless the line groups them.
  const int raw = std::system(line.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = dir.read(".stdout");
  run.err = dir.read(".stderr");
  return run;
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != ".stdin" && name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  // Directory iteration has no specified order; sorting lets a test compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

int start_in(const TempDir& dir, const std::vector<std::string>& argv, int input,
             const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0)
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  else
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir.path() + "/.stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir.path() + "/.stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  // The added variables come first, so a lookup that stops at the first match finds them before an
  // inherited variable of the same name.
  std::vector<std::string> variables = environment;
  for (char** e = environ; *e != nullptr; ++e) variables.push_back(*e);
  // Pointers are taken only once `variables` is complete: a later push_back could move the strings
  // and leave them dangling.
  std::vector<char*> env;
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  const std::string previous = std::filesystem::current_path().string();
  // The child inherits the working folder, so the test's own is changed around the spawn. It is
  // shared by the whole process: no other thread may use relative paths meanwhile.
  std::filesystem::current_path(dir.path());
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first word must be a path, and a relative one is
  // resolved in `dir`. It returns an error number instead of setting errno.
  const int spawned = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, args.data(), env.data());
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int wait_for(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A program killed by signal 9 gives 137. The wait also reaps the child, so each pid can be
  // waited for once.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

std::string mask_run_time(const std::string& report) {
  std::istringstream in(report);
  std::string masked;
  std::string line;
  while (std::getline(in, line)) {
    // The match is on bytes, so the report must be in this literal's encoding; GBK output has to
    // be converted first.
    const std::size_t at = line.find("程序耗时");
    if (at != std::string::npos) {
      std::size_t number = line.find_first_of("0123456789", at);
      std::size_t end = line.find("seconds", number);
      // The blank before "seconds" goes with the number: "0.12 seconds" becomes "#seconds". A line
      // lacking either part stays as it is.
      if (number != std::string::npos && end != std::string::npos) line.replace(number, end - number, "#");
    }
    masked += line + "\n";
  }
  return masked;
}

int console_columns(const std::string& utf8_line) {
  int columns = 0;
  for (std::size_t i = 0; i < utf8_line.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8_line[i]);
    // The lead byte gives the length of the sequence; a stray continuation byte counts as a
    // character of its own.
    const int length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    // The shift keeps the lead byte's payload bits. For E5 8F B0, 0x7f >> 3 = 0x0f leaves 5, and
    // two steps of six bits give U+53F0, a wide character. A sequence cut off by the end of the
    // line is decoded from the bytes there are.
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length && i + k < utf8_line.size(); ++k) c = (c << 6) | (utf8_line[i + k] & 0x3f);
    i += length;
    // The wide ranges of Unicode's East Asian Width: Hangul Jamo, CJK and
    // its punctuation, Hangul syllables, compatibility ideographs, the
    // full-width forms.
    const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) ||
                      (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
                      (c >= 0xffe0 && c <= 0xffe6);
    columns += wide ? 2 : 1;
  }
  return columns;
}

std::vector<std::string> lines_wider_than(const std::string& text, int columns) {
  std::vector<std::string> wide;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (console_columns(line) > columns) wide.push_back(line);
  return wide;
}

}  // namespace windflow::testing
