// windflow-import: a published case (a MATPOWER case file or the IEEE Common
// Data Format) as the program's windsystem.txt, with busmap.csv, the map back
// to the case's bus numbers, and a windfarm.txt for the farm's bus.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "import/convert.h"
#include "import/farm_template.h"
#include "import/power_case.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "model/error.h"
#include "platform/output_file.h"

namespace {

using namespace windflow;

std::string read_whole(const std::string& path) {
  std::ifstream file;
  open_input(file, path);
  std::string text;
  char block[1 << 16];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLargestCaseBytes)
      throw Error(ErrorKind::kBadInput, path + ": larger than any case file (over 16 MiB)");
  }
  return text;
}

[[noreturn]] void not_written(const FileStatus& status) {
  throw Error(ErrorKind::kCannotWrite, status.path + " not written: " + status.reason);
}

int import_case(int argc, char** argv) {
  std::string case_path, farm_path, out_dir = ".";
  long long wind_bus = 0;
  bool have_wind_bus = false;
  CommandLine command_line(
      "windflow-import", "Usage: windflow-import CASEFILE --wind-bus K [--farm FILE] [--out DIR]",
      "Converts a published power-flow case, a MATPOWER case file (version 2) or\n"
      "an IEEE Common Data Format file, told apart by their content, into the\n"
      "program's input: DIR/windsystem.txt (in-service buses renumbered PQ, then\n"
      "PV, then the slack bus last; 100 MVA base; angles in radians; transformers\n"
      "with the ratio end negative), DIR/busmap.csv (bus,original_bus,type[,name])\n"
      "and DIR/windfarm.txt.  The three files appear together or not at all.\n",
      "Exit status: 0 written, 2 bad options, a case or farm file that cannot be\n"
      "converted (one message, file:line: what is wrong), or a file that cannot\n"
      "be written.\n");
  command_line.option("--wind-bus", "K", {"the farm's bus in the case's own numbering; a PQ bus"},
                      "--wind-bus needs a bus number", [&](const std::string& text) {
                        char* end = nullptr;
                        wind_bus = std::strtoll(text.c_str(), &end, 10);
                        if (text.empty() || *end != '\0' || wind_bus < 1)
                          command_line.usage_error("--wind-bus takes the bus number of the case, got '" + text + "'");
                        have_wind_bus = true;
                      });
  command_line.option("--farm", "FILE",
                      {"a windfarm.txt to take, its wind bus set to the new number",
                       "(default: a typical farm of 30 machines of 600 kW)"},
                      "--farm needs a file", [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--farm needs a file");
                        farm_path = text;
                      });
  command_line.option("--out", "DIR", {"folder for the files (default: .); created if missing"},
                      "--out needs a folder", [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--out needs a folder");
                        out_dir = text;
                      });
  command_line.positional([&](const std::string& arg) {
    if (!case_path.empty()) command_line.usage_error("one case file only, got '" + case_path + "' and '" + arg + "'");
    case_path = arg;
  });
  if (!command_line.parse(argc, argv, std::cout)) return kExitOk;
  if (case_path.empty()) command_line.usage_error("no case file given");
  if (!have_wind_bus) command_line.usage_error("--wind-bus K names the farm's bus");

  const ConvertedCase converted = convert_case(read_power_case(read_whole(case_path), case_path), wind_bus);
  std::string farm_text;
  if (farm_path.empty()) {
    farm_text = farm_template(converted.wind_bus);
  } else {
    const std::string given = read_whole(farm_path);
    std::istringstream check(given);
    read_wind_farm(check, farm_path);  // its own values must be sound
    farm_text = with_wind_bus(given, converted.wind_bus);
  }

  if (const FileStatus made = make_folder(out_dir); !made.ok())
    throw Error(ErrorKind::kCannotWrite, made.path + ": " + made.reason);
  const std::filesystem::path dir(out_dir);
  // A farm file of one's own keeps its bytes, line ends included.
  const OutputFile::Mode farm_mode = farm_path.empty() ? OutputFile::Mode::kText : OutputFile::Mode::kBytes;
  const struct {
    const char* name;
    const std::string* text;
    OutputFile::Mode mode;
  } files[] = {{"windsystem.txt", &converted.windsystem, OutputFile::Mode::kText},
               {"busmap.csv", &converted.busmap, OutputFile::Mode::kText},
               {"windfarm.txt", &farm_text, farm_mode}};
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<OutputFile*> together;
  for (const auto& file : files) {
    outputs.push_back(std::make_unique<OutputFile>((dir / file.name).string(), file.mode));
    if (const FileStatus created = outputs.back()->status(); !created.ok()) not_written(created);
    outputs.back()->stream() << *file.text;
    together.push_back(outputs.back().get());
  }
  if (const FileStatus committed = commit_together(together); !committed.ok()) not_written(committed);
  std::cout << "wrote " << (dir / "windsystem.txt").string() << " (" << converted.buses << " buses, the wind bus "
            << wind_bus << " is bus " << converted.wind_bus << "), " << (dir / "busmap.csv").string() << " and "
            << (dir / "windfarm.txt").string() << std::endl;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return windflow::run_main({}, [&] { return import_case(argc, argv); });
}
