#include "support/test_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "input/network_file.h"
#include "input/wind_farm_file.h"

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

const char* const kWindflow = WINDFLOW_EXE;
const char* const kWindflowSweep = WINDFLOW_SWEEP_EXE;
const char* const kWindflowLimit = WINDFLOW_LIMIT_EXE;
const char* const kWindflowImport = WINDFLOW_IMPORT_EXE;
const char* const kWindflowFlow = WINDFLOW_FLOW_EXE;

Example load_example(const std::string& name) {
  const std::string dir = example_dir(name);
  Example e;
  e.farm = farm_from(read_file(dir + "windfarm.txt"));
  e.net = network_from(read_file(dir + "windsystem.txt"), e.farm);
  return e;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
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
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProgramRun run_program(const TempDir& dir, const std::string& input) {
  return run_in(dir, "'" WINDFLOW_EXE "'", input);
}

ProgramRun run_in(const TempDir& dir, const std::string& command, const std::string& input) {
  dir.write(".stdin", input);
  // The folder is one of our own making, so the command line holds no outside text.
  const std::string line = "cd '" + dir.path() + "' && " + command + " < .stdin > .stdout 2> .stderr";
  const int raw = std::system(line.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = dir.read(".stdout");
  run.err = dir.read(".stderr");
  return run;
}

std::string mask_run_time(const std::string& report) {
  std::istringstream in(report);
  std::string masked;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("程序耗时");
    if (at != std::string::npos) {
      std::size_t number = line.find_first_of("0123456789", at);
      std::size_t end = line.find("seconds", number);
      if (number != std::string::npos && end != std::string::npos) line.replace(number, end - number, "#");
    }
    masked += line + "\n";
  }
  return masked;
}

}  // namespace windflow::testing
