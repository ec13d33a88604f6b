// Every line the companion programs print fits a console of 100 columns:
// their tables, summaries, notes, warnings and usage texts, on the examples,
// on a farm beyond its network's limit (failed speeds, the full Newton method,
// the self-excitation warning, no capacitor range) and on every import case.
// windflow's own report keeps its bytes, which other programs compare with;
// the message of a run that fails is one line, as every program's is, so that
// a script reads it whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::TempDir;

constexpr int kColumns = 100;

std::string quoted(const char* program) { return std::string("'") + program + "'"; }

void expect_narrow(const ProgramRun& run, const std::string& what) {
  EXPECT_EQ(testing::lines_wider_than(run.out, kColumns), std::vector<std::string>{}) << what << ": standard output";
  if (run.status == 0) {
    EXPECT_EQ(testing::lines_wider_than(run.err, kColumns), std::vector<std::string>{}) << what << ": standard error";
  }
}

// windflow-series sits beside the others.
std::string series_program() {
  return "'" + (std::filesystem::path(testing::kWindflow).parent_path() / "windflow-series").string() + "'";
}

// The example's two files, the farm's N replaced where `turbines` is given.
void write_network(const TempDir& dir, const std::string& example, const std::string& turbines = "") {
  std::string farm = testing::read_file(testing::example_dir(example) + "windfarm.txt");
  if (!turbines.empty()) farm.replace(farm.find("N 30\n"), 5, "N " + turbines + "\n");
  dir.write("windfarm.txt", farm);
  dir.write("windsystem.txt", testing::read_file(testing::example_dir(example) + "windsystem.txt"));
}

TEST(ConsoleWidth, TheStudyProgramsOnTheExamplesAndBeyondTheLimit) {
  struct Network {
    const char* example;
    const char* turbines;
  };
  for (const Network& n : {Network{"wscc9", ""}, Network{"ieee14", ""}, Network{"net20", ""},
                           Network{"ieee14", "600"}}) {
    TempDir dir;
    write_network(dir, n.example, n.turbines);
    const std::string what = std::string(n.example) + (*n.turbines ? " with " + std::string(n.turbines) : "");
    for (const std::string& command :
         {quoted(testing::kWindflowFlow), quoted(testing::kWindflowFlow) + " --speed 5",
          quoted(testing::kWindflowSweep) + " --shunt-scale 0,0.5,1,2 --out sweep",
          quoted(testing::kWindflowLimit) + " --buses all --out limit",
          // Without gnuplot the plots' lines say how to get it.
          "PATH=/nonexistent " + quoted(testing::kWindflowSweep) + " --out sweep-without-plot",
          "PATH=/nonexistent " + quoted(testing::kWindflowLimit) + " --out limit-without-plot",
          // A few hours of wind, from calm to beyond the cut-out, and the Weibull year.
          "printf 'time,speed_m_s\\n0,4\\n1,9\\n2,17\\n3,26\\n' > wind.csv && " + series_program() +
              " --wind wind.csv --out series",
          series_program() + " --weibull 2,8 --out weibull"}) {
      const ProgramRun run = testing::run_in(dir, command);
      EXPECT_NE(run.status, -1) << command;
      expect_narrow(run, what + ": " + command);
    }
  }
}

TEST(ConsoleWidth, TheImportOfEveryCaseAndEveryUsage) {
  const std::filesystem::path cases = std::filesystem::path(WINDFLOW_SOURCE_DIR) / "tests/import/cases";
  int imported = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".m" && extension != ".raw" && extension != ".cdf") continue;
    TempDir dir;
    // The fx cases number their buses from 1001.
    const std::string bus = entry.path().filename().string().rfind("fx", 0) == 0 ? "1001" : "5";
    const std::string command =
        quoted(testing::kWindflowImport) + " '" + entry.path().string() + "' --wind-bus " + bus + " --out imported";
    const ProgramRun run = testing::run_in(dir, command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    imported += run.status == 0;
    expect_narrow(run, command);
  }
  EXPECT_GE(imported, 10);
  TempDir dir;
  // windflow-series sits beside the others.
  const std::string series = (std::filesystem::path(testing::kWindflow).parent_path() / "windflow-series").string();
  for (const std::string& program : {std::string(testing::kWindflow), std::string(testing::kWindflowFlow),
                                     std::string(testing::kWindflowSweep), std::string(testing::kWindflowLimit),
                                     series, std::string(testing::kWindflowImport)}) {
    const ProgramRun run = testing::run_in(dir, quoted(program.c_str()) + " --help");
    EXPECT_EQ(run.status, 0) << program;
    expect_narrow(run, program + " --help");
  }
}

}  // namespace
}  // namespace windflow
