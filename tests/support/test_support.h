// Helpers shared by the tests: fixture input files, the example list, a
// temporary working folder, and running the built programs in it.
#pragma once

#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "study/plant_input.h"

namespace windflow::testing {

// A farm of 30 machines of 600 kW at 690 V, feeding bus 1.
extern const char* const kFarmText;
// Three buses: the wind bus 1, a load bus 2, the slack bus 3; a line, a line and a
// transformer, and a capacitor at the wind bus.
extern const char* const kThreeBusText;

// Five buses: PQ buses 1 and 2 (the wind bus is 2, the last PQ bus), PV buses 3
// and 4, the slack bus 5; lines, transformers with the ratio at either end, shunts.
extern const char* const kFiveBusText;
constexpr int kFiveBusWindBus = 2;

WindFarm farm_from(const std::string& text);
// The network of a windsystem.txt text as read, without the farm's factor on
// the wind bus's shunts.
Network network_as_written(const std::string& text, const WindFarm& farm);
// The network as windflow solves it: read, with the farm's factor applied.
Network network_from(const std::string& text, const WindFarm& farm);

// The examples of examples/, the list every test that runs them takes.
extern const char* const kExampleNames[3];
std::string example_dir(const std::string& name);  // with a trailing slash
// A published network of bench/cases/ (case118.m, case300.m, case2383wp.m, ...).
std::string bench_case(const std::string& file);

// The farm and network of an example, the network as windflow solves it
// (and as written), and the two as the studies take them.
struct Example {
  WindFarm farm;
  Network net;
  Network as_written;
  Plant plant() const { return plant_of({farm}, as_written); }
};
Example load_example(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
  std::string read(const std::string& name) const { return read_file(file(name)); }

 private:
  std::string path_;
};

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output, GBK bytes
  std::string err;  // standard error
};

// Runs the built windflow in `dir` with `input` on its standard input.
ProgramRun run_program(const TempDir& dir, const std::string& input);

// The built programs, for command lines of the tests' own making.
extern const char* const kWindflow;
// windflow linked dynamically, for a library preloaded into it.
extern const char* const kWindflowPreloadable;
extern const char* const kWindflowFlow;
extern const char* const kWindflowSweep;
extern const char* const kWindflowLimit;
extern const char* const kWindflowImport;
extern const char* const kWindflowSeries;

// Runs a shell command line of the test's own making in `dir`.
ProgramRun run_in(const TempDir& dir, const std::string& command, const std::string& input = "");

// The columns a line of UTF-8 text takes on a console: two for a wide (East
// Asian) character, one for any other.
int console_columns(const std::string& utf8_line);
// The lines of UTF-8 text wider than `columns`.
std::vector<std::string> lines_wider_than(const std::string& text, int columns);

// The names in the folder, sorted, without run_in's own redirections.
std::vector<std::string> names_in(const TempDir& dir);

// Starts a built program in `dir` with the descriptor `input` as its standard
// input (-1: closed), its standard output and error into dir/.stdout and
// dir/.stderr, and `environment` added to the test's own.
int start_in(const TempDir& dir, const std::vector<std::string>& argv, int input,
             const std::vector<std::string>& environment = {});

// Waits for a started program: its exit status, or 128 + the signal that ended it.
int wait_for(int pid);

// Whether a program is on the PATH (for the tests that need gnuplot, strace, python3).
bool have_program(const std::string& name);

// The report with the run time masked: every "程序耗时" line keeps its text up
// to the number, which becomes "#".
std::string mask_run_time(const std::string& report);

}  // namespace windflow::testing
