// windflow-import: a published case (a MATPOWER case file, the IEEE Common
// Data Format or a PSS/E RAW file) as the program's windsystem.txt, with
// busmap.csv, the map back to the case's bus numbers, and a windfarm.txt for
// the farm's bus.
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
#include "import/read_back.h"
#include "input/token_reader.h"

namespace {

using namespace windflow;

const char* const kUsage =
    "Usage: windflow-import CASEFILE --wind-bus K [--farm FILE] [--out DIR]\n"
    "\n"
    "Converts a published power-flow case, a MATPOWER case file (version 2), an\n"
    "IEEE Common Data Format file or a PSS/E RAW file (versions 33, 34, 35), told\n"
    "apart by their content, into the program's input: DIR/windsystem.txt\n"
    "(in-service buses renumbered PQ, then PV, then the slack bus last; 100 MVA\n"
    "base; angles in radians; transformers with the ratio end negative),\n"
    "DIR/busmap.csv (bus,original_bus,type[,name]) and DIR/windfarm.txt.  The\n"
    "three files are read back by windflow's own readers first, and appear\n"
    "together or not at all.\n"
    "\n"
    "  --wind-bus K  the farm's bus in the case's own numbering; a PQ bus\n"
    "  --farm FILE   a windfarm.txt to take, its wind bus set to the new number\n"
    "                (default: DIR/windfarm.txt where it exists, else a typical\n"
    "                farm of 30 machines of 600 kW)\n"
    "  --out DIR     folder for the files (default: .); created if missing\n"
    "  -h, --help    this text\n"
    "\n"
    "Exit status: 0 written, 2 bad options, a case or farm file that cannot be\n"
    "converted (one message, file:line: what is wrong), or a file that cannot\n"
    "be written.\n";

// Returns the exit status, so that main can report and leave in one statement.
int usage_error(const std::string& message) {
  std::cerr << "windflow-import: " << message << "\n" << "Try 'windflow-import --help'." << std::endl;
  return 2;
}

// Reads in blocks and tests the size after each one, so an oversized file is given up at most one
// block past the limit instead of being loaded whole.
std::string read_whole(const std::string& path) {
  std::ifstream file;
  open_input(file, path);
  std::string text;
  char block[1 << 16];
  // The last, short block makes read() fail although it delivered bytes; gcount() keeps that block
  // from being lost.
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLargestCaseBytes) throw InputError(path + ": larger than any case file (over 16 MiB)");
  }
  return text;
}

}  // namespace

// Nothing is written until the case has been converted and all three texts have been read back.
// The options come first, then the conversion, then the folder and the files, and each failure
// returns 2.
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
      // strtoll stops at the first character it cannot use, so "12x" leaves end at the x and is
      // refused; 0 and negative numbers are refused too.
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
      // A case file whose name begins with a dash has to be given with a folder, as in ./-case.m.
      return usage_error("unknown option '" + arg + "'");
    } else if (case_path.empty()) {
      case_path = arg;
    } else {
      return usage_error("one case file only, got '" + case_path + "' and '" + arg + "'");
    }
  }
  // Tested only after the loop, since the file and the options may come in any order.
  if (case_path.empty()) return usage_error("no case file given");
  if (!have_wind_bus) return usage_error("--wind-bus K names the farm's bus");

  const std::filesystem::path dir(out_dir);
  const std::string farm_in_folder = (dir / "windfarm.txt").string();
  ConvertedCase converted;
  std::string farm_text;
  std::string farm_source;  // the farm file taken, or empty for the template
  try {
    // The path goes along with the text because messages about the case start from it. The result
    // carries the wind bus's new number, which the farm text below needs.
    converted = convert_case(read_power_case(read_whole(case_path), case_path), wind_bus);
    // A farm of one's own: the one named, else the one already in the folder.
    std::error_code ignored;
    // The farm file is looked up without following links, so a dangling link named windfarm.txt
    // counts as present and is tried, not quietly replaced by the typical farm.
    farm_source = !farm_path.empty() ? farm_path
                  : std::filesystem::exists(std::filesystem::symlink_status(farm_in_folder, ignored)) ? farm_in_folder
                                                                                                       : "";
    farm_text = farm_source.empty() ? farm_template(converted.wind_bus)
                                    : with_wind_bus(read_whole(farm_source), converted.wind_bus);
    // The farm file has been read whole by now, so it can be the very windfarm.txt that is
    // replaced further down. A farm text with fewer than four words arrives here empty.
    read_back(converted, case_path, farm_text, farm_source.empty() ? "windfarm.txt" : farm_source);
  } catch (const CaseError& e) {
    std::cerr << e.what() << std::endl;
    return 2;
  } catch (const InputError& e) {
    // Messages of InputError go through utf8_from_gbk before they are printed; those of CaseError
    // above are printed as they are.
    std::cerr << utf8_from_gbk(e.what()) << std::endl;
    return 2;
  }

  // Made only now, so a case that is refused leaves no new folder behind.
  if (const std::string problem = make_folder(out_dir); !problem.empty()) {
    std::cerr << problem << std::endl;
    return 2;
  }
  // A farm file of one's own keeps its bytes, line ends included.
  const OutputFile::Mode farm_mode = farm_source.empty() ? OutputFile::Mode::kText : OutputFile::Mode::kBytes;
  // The table holds pointers to the texts, not copies; converted and farm_text live until main
  // returns.
  const struct {
    const char* name;
    const std::string* text;
    OutputFile::Mode mode;
  } files[] = {{"windsystem.txt", &converted.windsystem, OutputFile::Mode::kText},
               {"busmap.csv", &converted.busmap, OutputFile::Mode::kText},
               {"windfarm.txt", &farm_text, farm_mode}};
  try {
    // The first vector owns the files; the second lists the same ones as plain pointers for the
    // joint commit.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<OutputFile*> together;
    for (const auto& file : files) {
      outputs.push_back(std::make_unique<OutputFile>((dir / file.name).string(), file.mode));
      outputs.back()->stream() << *file.text;
      together.push_back(outputs.back().get());
    }
    // Called once all three texts are in their streams. Committing each file inside the loop could
    // leave a new network beside an old map or farm when a later file fails.
    commit_together(together);
  } catch (const OutputError& e) {
    std::cerr << e.path() << " not written: " << e.reason() << std::endl;
    return 2;
  }
  // Gives the wind bus in both numberings, since the user knows the case's number and the written
  // files use the new one.
  std::cout << "wrote " << (dir / "windsystem.txt").string() << " (" << converted.buses << " buses, the wind bus "
            << wind_bus << " is bus " << converted.wind_bus << "), " << (dir / "busmap.csv").string() << " and "
            << (dir / "windfarm.txt").string() << "\n";
  if (!farm_source.empty())
    std::cout << "the farm is " << farm_source << " with its wind bus set to " << converted.wind_bus << "\n";
  // Notes go to standard output with the summary and do not change the exit status.
  for (const std::string& note : converted.notes) std::cout << "note: " << note << "\n";
  std::cout << std::flush;
  return 0;
}
