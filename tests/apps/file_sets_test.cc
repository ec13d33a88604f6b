// The sets of files the programs write, attacked: a kill among the renames, a
// rename that fails, eight runs into one folder at once, a plot that gnuplot
// did not finish, a gnuplot planted in the current folder.  No name is ever
// missing, no set mixes two runs once the next run is done, nothing of the
// programs' own stays behind, and a replaced file keeps its permissions.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/test_support.h"

namespace windflow {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::run_in;
using testing::TempDir;

const std::string kCases = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/";
const std::string kImport = std::string("'") + testing::kWindflowImport + "'";
const std::string kSweep = std::string("'") + testing::kWindflowSweep + "'";
const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";
const char* const kSet[] = {"windsystem.txt", "busmap.csv", "windfarm.txt"};
// A program run with faults injected at its renames; the leak checker of a
// sanitized build cannot work under a tracer.
const std::string kUnderStrace = "ASAN_OPTIONS=detect_leaks=0 strace -f --seccomp-bpf -o /dev/null -e trace=rename ";

// Two imports that write different sets into one folder.
const std::string kFirstCase = "'" + kCases + "gaps.m' --wind-bus 7 --out out";
const std::string kSecondCase = "'" + kCases + "ieee14.m' --wind-bus 7 --out out";

std::vector<std::string> own_files(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.file(folder)))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
  return names;
}

void age_own_files(const TempDir& dir, const std::string& folder) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const std::string& name : own_files(dir, folder)) fs::last_write_time(dir.file(folder + "/" + name), old);
}

struct ImportedSets {
  std::vector<std::string> first;
  std::vector<std::string> second;
};

// Each case imported alone into a fresh folder: the two sets a run may leave.
ImportedSets reference_sets() {
  ImportedSets sets;
  for (auto [args, set] : {std::pair{&kFirstCase, &sets.first}, std::pair{&kSecondCase, &sets.second}}) {
    TempDir dir;
    EXPECT_EQ(run_in(dir, kImport + " " + *args).status, 0);
    for (const char* name : kSet) set->push_back(dir.read(std::string("out/") + name));
  }
  return sets;
}

std::vector<std::string> set_in(const TempDir& dir) {
  std::vector<std::string> set;
  for (const char* name : kSet) set.push_back(dir.read(std::string("out/") + name));
  return set;
}

TEST(FileSets, AnImportKilledAmongItsRenamesNeverLeavesANameMissing) {
  if (!testing::have_program("strace")) GTEST_SKIP() << "needs strace";
  const ImportedSets sets = reference_sets();
  for (int rename = 1; rename <= 4; ++rename) {  // the journal's, then the three files'
    SCOPED_TRACE(rename);
    TempDir dir;
    ASSERT_EQ(run_in(dir, kImport + " " + kSecondCase).status, 0);
    run_in(dir, kUnderStrace + "-e inject=rename:signal=KILL:when=" + std::to_string(rename) + " " + kImport + " " +
                    kFirstCase);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string file = dir.read(std::string("out/") + kSet[k]);  // throws where missing
      EXPECT_TRUE(file == sets.first[k] || file == sets.second[k]) << kSet[k] << " is neither set's";
    }
    // The next run completes the killed one's renames before its own.
    ASSERT_EQ(run_in(dir, kImport + " " + kFirstCase).status, 0);
    EXPECT_EQ(set_in(dir), sets.first);
    EXPECT_FALSE(fs::exists(dir.file("out/.windsystem.txt.journal")));
    // What a run killed before its renames left goes once it is a minute old.
    age_own_files(dir, "out");
    ASSERT_EQ(run_in(dir, kImport + " " + kSecondCase).status, 0);
    EXPECT_EQ(own_files(dir, "out"), std::vector<std::string>{});
    EXPECT_EQ(set_in(dir), sets.second);
  }
}

TEST(FileSets, ARenameThatFailsLeavesTheEarlierSetWhole) {
  if (!testing::have_program("strace")) GTEST_SKIP() << "needs strace";
  const ImportedSets sets = reference_sets();
  for (int rename = 1; rename <= 4; ++rename) {
    SCOPED_TRACE(rename);
    TempDir dir;
    ASSERT_EQ(run_in(dir, kImport + " " + kSecondCase).status, 0);
    const ProgramRun run = run_in(dir, kUnderStrace + "-e inject=rename:error=EIO:when=" + std::to_string(rename) + " " +
                                           kImport + " " + kFirstCase);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(" not written: Input/output error\n"), std::string::npos) << run.err;
    EXPECT_EQ(set_in(dir), sets.second);
    EXPECT_EQ(own_files(dir, "out"), std::vector<std::string>{});
  }
}

// Eight runs into one folder at once, four of each case: every one succeeds,
// and the folder holds one run's set.
TEST(FileSets, EightImportsIntoOneFolderAtOnceAllSucceed) {
  const ImportedSets sets = reference_sets();
  TempDir dir;
  std::string runs;
  for (int k = 0; k < 8; ++k)
    runs += "(" + kImport + " " + (k % 2 ? kFirstCase : kSecondCase) + " > /dev/null 2>> errors; echo $? >> statuses) & ";
  ASSERT_EQ(run_in(dir, "{ " + runs + "wait; }").status, 0);
  EXPECT_EQ(dir.read("statuses"), "0\n0\n0\n0\n0\n0\n0\n0\n");
  EXPECT_EQ(dir.read("errors"), "");
  const std::vector<std::string> set = set_in(dir);
  EXPECT_TRUE(set == sets.first || set == sets.second);
  EXPECT_EQ(own_files(dir, "out"), std::vector<std::string>{});
}

void write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  ::chmod(dir.file(name).c_str(), 0755);
}

// The three-bus fixture: both studies take moments on it.
void write_inputs(const TempDir& dir) {
  dir.write("windfarm.txt", testing::kFarmText);
  dir.write("windsystem.txt", testing::kThreeBusText);
}

const char* const kWholePlot = "cat > /dev/null\nprintf '<svg>\\n</svg>\\n'\n";

struct Study {
  const char* name;
  const std::string* command;
  std::vector<std::string> files;  // the set, its plot last
};

const std::vector<Study>& studies() {
  static const std::vector<Study> all = {{"sweep", &kSweep, {"sweep.csv", "sweep.svg"}},
                                         {"limit", &kLimit, {"summary.csv", "limit.csv", "limit.svg"}}};
  return all;
}

// A gnuplot that cuts its SVG short (as on a full disk, where gnuplot itself
// exits 0) or that fails: the plot is not written, and an earlier one goes,
// but the run's other files are; the status is 0 and one line on standard
// error says why.  A gnuplot that warns draws the plot, its warning passed on.
TEST(FileSets, APlotCountsOnlyWhenGnuplotFinishedIt) {
  struct Fault {
    const char* name;
    std::string script;
    const char* reason;
  };
  std::vector<Fault> faults = {
      {"cut short", "cat > /dev/null\nprintf '<?xml version=\"1.0\"?>\\n<svg width=\"960\">\\n<g>\\n'\n",
       "gnuplot's output ends before the SVG's closing tag (is the disk full?)"},
      {"fails", "cat > /dev/null\necho '\"-\" line 3: undefined variable: x' >&2\nexit 1\n",
       "gnuplot failed on the plot script: \"-\" line 3: undefined variable: x"}};
  if (testing::have_program("strace") && testing::have_program("gnuplot"))
    faults.push_back({"a full disk under the real gnuplot",
                      "exec strace -f --seccomp-bpf -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when=3+ gnuplot\n",
                      "gnuplot's output ends before the SVG's closing tag (is the disk full?)"});
  for (const Study& study : studies()) {
    TempDir dir;
    write_inputs(dir);
    write_script(dir, "whole", kWholePlot);
    ASSERT_EQ(run_in(dir, *study.command + " --gnuplot ./whole").status, 0);
    for (const std::string& file : study.files) dir.write(file, "earlier\n");
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(study.name) + ", " + fault.name);
      write_script(dir, "faulty", fault.script);
      const ProgramRun run = run_in(dir, *study.command + " --gnuplot ./faulty");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "./" + study.files.back() + " not written: " + fault.reason + "\n");
      for (std::size_t k = 0; k + 1 < study.files.size(); ++k) EXPECT_NE(dir.read(study.files[k]), "earlier\n");
      EXPECT_FALSE(fs::exists(dir.file(study.files.back())));
      for (const std::string& name : testing::names_in(dir)) EXPECT_NE(name[0], '.') << name;
      for (const std::string& file : study.files) dir.write(file, "earlier\n");
    }
    write_script(dir, "warns", std::string(kWholePlot) + "echo '  \"-\" line 9: warning: Skipping data file' >&2\n");
    const ProgramRun run = run_in(dir, *study.command + " --gnuplot ./warns");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "./" + study.files.back() + ": gnuplot: \"-\" line 9: warning: Skipping data file\n");
    EXPECT_EQ(dir.read(study.files.back()), "<svg>\n</svg>\n");
  }
}

// Without gnuplot the study writes its other files, and a plot of an earlier
// run does not stay beside them.
TEST(FileSets, WithoutGnuplotAnEarlierPlotGoesWithTheNewFiles) {
  for (const Study& study : studies()) {
    SCOPED_TRACE(study.name);
    TempDir dir;
    write_inputs(dir);
    for (const std::string& file : study.files) dir.write(file, "earlier\n");
    const ProgramRun run = run_in(dir, "PATH=/nonexistent " + *study.command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("./" + study.files.back() + " not written: gnuplot was not found"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file(study.files.back())));
    for (std::size_t k = 0; k + 1 < study.files.size(); ++k) EXPECT_NE(dir.read(study.files[k]), "earlier\n");
  }
}

// The real gnuplot on the inputs that once made it warn: a bare environment
// (the C locale: "iconv failed to convert degree sign"), a wind that never
// changes, a wind file of one row, a wind that alternates (the losses'
// scatter samples every other step), a calm year (every power 0), a sweep
// where no speed is within the farm's limit, a map where no bus solves.
// Every plot is drawn, and gnuplot says nothing on standard error (the
// calm year's one line is the program's hint that its farm had no wind).
TEST(FileSets, TheRealGnuplotDrawsEveryPlotWithoutAWord) {
  if (!testing::have_program("gnuplot")) GTEST_SKIP() << "gnuplot is not on the PATH";
  auto wind = [](int rows, const std::function<double(int)>& speed) {
    std::string text = "time,speed_m_s\n";
    for (int h = 0; h < rows; ++h) text += std::to_string(h) + "," + std::to_string(speed(h)) + "\n";
    return text;
  };
  const std::string series = std::string("'") + testing::kWindflowSeries + "' --wind wind.csv";
  const std::string far_too_many = "sed -i 's/^N .*/N 100000/' windfarm.txt && ";
  // The fixture's second farm beyond any operating point: no bus of the map
  // has one with it at its power.
  const std::string two_farms = "cp '" + testing::fixture_dir("two_farms") + "'windfarm*.txt '" +
                                testing::fixture_dir("two_farms") + "windsystem.txt' . && sed -i 's/^N .*/N 100000/' "
                                "windfarm2.txt && ";
  struct Case {
    const char* name;
    std::string command;
    std::string wind;
    const char* plot;
    std::string err = "";
  };
  const Case cases[] = {
      {"sweep, C locale", "env -i PATH=\"$PATH\" LC_ALL=C " + kSweep, "", "sweep.svg"},
      {"limit, no locale at all", "env -i PATH=\"$PATH\" " + kLimit + " --jobs 2", "", "limit.svg"},
      {"series, C locale", "env -i PATH=\"$PATH\" LC_ALL=C " + series, wind(4, [](int h) { return 5.0 + h; }),
       "series.svg"},
      {"a wind that never changes", series, wind(500, [](int) { return 9.0; }), "series.svg"},
      {"one row", series, wind(1, [](int) { return 9.0; }), "series.svg"},
      {"7 and 9 m/s in turn", series, wind(1002, [](int h) { return h % 2 ? 7.0 : 9.0; }), "series.svg"},
      {"a calm year", series, wind(24, [](int) { return 3.0; }), "series.svg",
       "windflow-series: hint: farm 1 (windfarm.txt) delivers no energy: its wind gives no power at any step (the "
       "power curve's 5 to 25 m/s); are the speeds in m/s?\n"},
      {"no speed within the limit", far_too_many + kSweep, "", "sweep.svg"},
      {"no bus of the map solves",
       two_farms + kLimit + " --farm windfarm.txt --farm windfarm2.txt --buses all --jobs 2", "", "hosting.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_inputs(dir);
    if (!c.wind.empty()) dir.write("wind.csv", c.wind);
    const ProgramRun run = run_in(dir, c.command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fs::exists(dir.file(c.plot)));
  }
}

// windflow-limit's study and its hosting map are one set: where the map
// cannot be written, neither is the study, and the earlier files stay.
TEST(FileSets, TheStudyAndItsHostingMapAreOneSet) {
  TempDir dir;
  write_inputs(dir);
  const std::vector<std::string> set = {"summary.csv", "limit.csv", "qv.csv", "limit.svg", "hosting.svg"};
  for (const std::string& file : set) dir.write(file, "earlier\n");
  fs::create_directory(dir.file("hosting.csv"));
  const ProgramRun run = run_in(dir, kLimit + " --buses all --jobs 2");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "./hosting.csv not written: Is a directory\n");
  for (const std::string& file : set) EXPECT_EQ(dir.read(file), "earlier\n") << file;
  fs::remove(dir.file("hosting.csv"));
  ASSERT_EQ(run_in(dir, kLimit + " --buses all --jobs 2").status, 0);
  for (const std::string& file : set) EXPECT_NE(dir.read(file), "earlier\n") << file;
}

// A gnuplot beside the input files is someone's file, not the program's: the
// PATH's empty, "." and relative entries never reach it; --gnuplot names it.
TEST(FileSets, AGnuplotInTheCurrentFolderRunsOnlyWhenNamed) {
  TempDir dir;
  write_inputs(dir);
  write_script(dir, "gnuplot", std::string("touch planted-gnuplot-ran\n") + kWholePlot);
  for (const char* path : {"", ".", ":", "/nonexistent:", ".:/nonexistent"}) {
    const ProgramRun run = run_in(dir, std::string("PATH='") + path + "' " + kSweep);
    EXPECT_EQ(run.status, 0) << path;
    EXPECT_NE(run.out.find("./sweep.svg not written: gnuplot was not found"), std::string::npos) << path;
    EXPECT_FALSE(fs::exists(dir.file("planted-gnuplot-ran"))) << "PATH=" << path;
  }
  ASSERT_EQ(run_in(dir, kSweep + " --gnuplot ./gnuplot").status, 0);
  EXPECT_TRUE(fs::exists(dir.file("planted-gnuplot-ran")));
  EXPECT_EQ(dir.read("sweep.svg"), "<svg>\n</svg>\n");
}

mode_t permissions(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(FileSets, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  write_inputs(dir);
  dir.write("result.txt", "an earlier report\n");
  ::chmod(dir.file("result.txt").c_str(), 0600);
  ASSERT_EQ(testing::run_program(dir, "11\n").status, 0);
  EXPECT_EQ(permissions(dir.file("result.txt")), 0600u);
  EXPECT_NE(dir.read("result.txt"), "an earlier report\n");

  dir.write("sweep.csv", "earlier\n");
  ::chmod(dir.file("sweep.csv").c_str(), 0640);
  ASSERT_EQ(run_in(dir, "PATH=/nonexistent " + kSweep).status, 0);
  EXPECT_EQ(permissions(dir.file("sweep.csv")), 0640u);

  ASSERT_EQ(run_in(dir, kImport + " " + kFirstCase).status, 0);
  ::chmod(dir.file("out/windsystem.txt").c_str(), 0600);
  ::chmod(dir.file("out/busmap.csv").c_str(), 0664);
  ASSERT_EQ(run_in(dir, kImport + " " + kSecondCase).status, 0);
  EXPECT_EQ(permissions(dir.file("out/windsystem.txt")), 0600u);
  EXPECT_EQ(permissions(dir.file("out/busmap.csv")), 0664u);
}

}  // namespace
}  // namespace windflow
