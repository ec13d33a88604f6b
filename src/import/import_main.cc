// windflow-import: a published case (a MATPOWER case file or the IEEE Common
// Data Format) as the program's windsystem.txt, with busmap.csv, the map back
// to the case's bus numbers, and a windfarm.txt for the farm's bus.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/companion.h"
#include "driver/output_file.h"
#include "import/convert.h"
#include "import/farm_template.h"
#include "import/power_case.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"

namespace {

using namespace windflow;

const char* const kUsage =
    "Usage: windflow-import CASEFILE --wind-bus K [--farm FILE] [--out DIR]\n"
    "\n"
    "Converts a published power-flow case, a MATPOWER case file (version 2) or\n"
    "an IEEE Common Data Format file, told apart by their content, into the\n"
    "program's input: DIR/windsystem.txt (in-service buses renumbered PQ, then\n"
    "PV, then the slack bus last; 100 MVA base; angles in radians; transformers\n"
    "with the ratio end negative), DIR/busmap.csv (bus,original_bus,type[,name])\n"
    "and DIR/windfarm.txt.  The three files appear together or not at all.\n"
    "\n"
    "  --wind-bus K  the farm's bus in the case's own numbering; a PQ bus\n"
    "  --farm FILE   a windfarm.txt to take, its wind bus set to the new number\n"
    "                (default: a typical farm of 30 machines of 600 kW)\n"
    "  --out DIR     folder for the files (default: .); created if missing\n"
    "  -h, --help    this text\n"
    "\n"
    "Exit status: 0 written, 2 bad options, a case or farm file that cannot be\n"
    "converted (one message, file:line: what is wrong), or a file that cannot\n"
    "be written.\n";

int usage_error(const std::string& message) {
  std::cerr << "windflow-import: " << message << "\n" << "Try 'windflow-import --help'." << std::endl;
  return 2;
}

std::string read_whole(const std::string& path) {
  std::ifstream file;
  open_input(file, path);
  std::string text;
  char block[1 << 16];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLargestCaseBytes) throw InputError(path + ": larger than any case file (over 16 MiB)");
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  keep_going_without_console();
  std::string case_path, farm_path, out_dir = ".";
  long long wind_bus = 0;
  bool have_wind_bus = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    std::string text;
    OptionValue got = OptionValue::kOther;
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if ((got = option_value(argc, argv, k, "--wind-bus", text)) != OptionValue::kOther) {
      if (got == OptionValue::kMissing) return usage_error("--wind-bus needs a bus number");
      char* end = nullptr;
      wind_bus = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || wind_bus < 1)
        return usage_error("--wind-bus takes the bus number of the case, got '" + text + "'");
      have_wind_bus = true;
    } else if ((got = option_value(argc, argv, k, "--farm", text)) != OptionValue::kOther) {
      if (got == OptionValue::kMissing || text.empty()) return usage_error("--farm needs a file");
      farm_path = text;
    } else if ((got = option_value(argc, argv, k, "--out", text)) != OptionValue::kOther) {
      if (got == OptionValue::kMissing || text.empty()) return usage_error("--out needs a folder");
      out_dir = text;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option '" + arg + "'");
    } else if (case_path.empty()) {
      case_path = arg;
    } else {
      return usage_error("one case file only, got '" + case_path + "' and '" + arg + "'");
    }
  }
  if (case_path.empty()) return usage_error("no case file given");
  if (!have_wind_bus) return usage_error("--wind-bus K names the farm's bus");

  ConvertedCase converted;
  std::string farm_text;
  try {
    converted = convert_case(read_power_case(read_whole(case_path), case_path), wind_bus);
    if (farm_path.empty()) {
      farm_text = farm_template(converted.wind_bus);
    } else {
      const std::string given = read_whole(farm_path);
      std::istringstream check(given);
      read_wind_farm(check, farm_path);  // its own values must be sound
      farm_text = with_wind_bus(given, converted.wind_bus);
    }
  } catch (const CaseError& e) {
    std::cerr << e.what() << std::endl;
    return 2;
  } catch (const InputError& e) {
    std::cerr << utf8_from_gbk(e.what()) << std::endl;
    return 2;
  }

  if (const std::string problem = make_folder(out_dir); !problem.empty()) {
    std::cerr << problem << std::endl;
    return 2;
  }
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
  try {
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<OutputFile*> together;
    for (const auto& file : files) {
      outputs.push_back(std::make_unique<OutputFile>((dir / file.name).string(), file.mode));
      outputs.back()->stream() << *file.text;
      together.push_back(outputs.back().get());
    }
    commit_together(together);
  } catch (const OutputError& e) {
    std::cerr << e.path() << " not written: " << e.reason() << std::endl;
    return 2;
  }
  std::cout << "wrote " << (dir / "windsystem.txt").string() << " (" << converted.buses << " buses, the wind bus "
            << wind_bus << " is bus " << converted.wind_bus << "), " << (dir / "busmap.csv").string() << " and "
            << (dir / "windfarm.txt").string() << std::endl;
  return 0;
}
