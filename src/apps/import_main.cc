// windflow-import: a published case (a MATPOWER case file, the IEEE Common
// Data Format or a PSS/E RAW file) as the program's windsystem.txt, with
// busmap.csv, the map back to the case's bus numbers, and a windfarm.txt for
// the farm's bus.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "import/convert.h"
#include "import/farm_template.h"
#include "import/power_case.h"
#include "import/read_back.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/wrap.h"

namespace {

using namespace windflow;

// Nothing is created on disk until the command line, the case and the farm have been read and the
// result read back; only then are the folder made and the three outputs written and committed in
// one call. The steps therefore have to keep this order.
int import_case(int argc, char** argv) {
  std::string case_path, farm_path, out_dir = ".";
  long long wind_bus = 0;
  bool have_wind_bus = false;
  CommandLine command_line(
      "windflow-import", "Usage: windflow-import CASEFILE --wind-bus K [--farm FILE] [--out DIR]",
      "Converts a published power-flow case, a MATPOWER case file (version 2), an\n"
      "IEEE Common Data Format file or a PSS/E RAW file (versions 32 to 35), told\n"
      "apart by their content, into the program's input: DIR/windsystem.txt\n"
      "(in-service buses renumbered PQ, then PV, then the slack bus last; 100 MVA\n"
      "base; angles in radians; transformers with the ratio end negative),\n"
      "DIR/busmap.csv (bus,original_bus,type[,name]) and DIR/windfarm.txt.  The\n"
      "three files are read back by windflow's own readers first, and appear\n"
      "together or not at all.\n",
      exit_status_help({{kExitOk, "written"},
                        {kExitBadInput, "bad options, a case or farm file that cannot be converted (one message, "
                                        "file:line: what is wrong), or a file that cannot be written"}}));
  command_line.option("--wind-bus", "K", {"the farm's bus in the case's own numbering; a PQ bus"},
                      "--wind-bus needs a bus number", [&](const std::string& text) {
                        char* end = nullptr;
                        // strtoll leaves end at the first character it can't take: for 12x that is
                        // the x, so the text is refused. 0 and -3 are read to the end and fall to
                        // the range test instead.
                        wind_bus = std::strtoll(text.c_str(), &end, 10);
                        if (text.empty() || *end != '\0' || wind_bus < 1)
                          command_line.usage_error("--wind-bus takes the bus number of the case, got '" + text + "'");
                        // Reached only with a number that passed the test, as usage_error must not
                        // return. The flag lets the check after parsing tell that the option was
                        // given.
                        have_wind_bus = true;
                      });
  // farm_path left empty means that no file was named, which the choice of farm_source below
  // relies on.
  command_line.option("--farm", "FILE",
                      {"a windfarm.txt to take, its wind bus set to the new number",
                       "(default: DIR/windfarm.txt where it exists, else a typical",
                       "farm of 30 machines of 600 kW)"},
                      "--farm needs a file", farm_path);
  command_line.option("--out", "DIR", {"folder for the files (default: .); created if missing"},
                      "--out needs a folder", out_dir);
  // The first positional argument is kept as the case; a second one is refused with both named,
  // instead of silently replacing the first.
  command_line.positional([&](const std::string& arg) {
    if (!case_path.empty()) command_line.usage_error("one case file only, got '" + case_path + "' and '" + arg + "'");
    case_path = arg;
  });
  // A false return ends the run with success before the required arguments are checked, so it
  // needs neither a case nor a wind bus.
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  if (case_path.empty()) command_line.usage_error("no case file given");
  if (!have_wind_bus) command_line.usage_error("--wind-bus K names the farm's bus");

  const std::filesystem::path dir(out_dir);
  const std::string farm_in_folder = (dir / "windfarm.txt").string();
  // Two numberings meet here: wind_bus is the case's own number, converted.wind_bus the number in
  // the new windsystem.txt. The farm's text takes the new one; the old one is used again only in
  // the message at the end.
  const ConvertedCase converted = convert_case(read_power_case(read_case_bytes(case_path), case_path), wind_bus);
  // A farm of one's own: the one named, else the one already in the folder.
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link to a missing file still counts as a farm
  // file and isn't passed over for the template. The overload with an error code makes a folder
  // that doesn't exist yet read as no file, where the other one could throw.
  const std::string farm_source =
      !farm_path.empty() ? farm_path
      : std::filesystem::exists(std::filesystem::symlink_status(farm_in_folder, ignored)) ? farm_in_folder
                                                                                           : "";
  // The source may be the very windfarm.txt this run replaces, so its whole content is taken into
  // farm_text before an output is opened on that path.
  const std::string farm_text = farm_source.empty() ? farm_template(converted.wind_bus)
                                                    : with_wind_bus(read_case_bytes(farm_source), converted.wind_bus);
  // This has to come before the output folder is made, so that a text the readers refuse leaves
  // the disk as it was. The template comes from no file and goes by the name it will be written
  // under.
  read_back(converted, case_path, farm_text, farm_source.empty() ? "windfarm.txt" : farm_source);

  make_output_folder(out_dir);
  // A farm file of one's own keeps its bytes, line ends included.
  const OutputFile::Mode farm_mode = farm_source.empty() ? OutputFile::Mode::kText : OutputFile::Mode::kBytes;
  OutputFile windsystem((dir / "windsystem.txt").string()), busmap((dir / "busmap.csv").string()),
      farm((dir / "windfarm.txt").string(), farm_mode);
  windsystem.write(converted.windsystem);
  busmap.write(converted.busmap);
  farm.write(farm_text);
  // The line says more of the files than write_outputs() would: the buses, the wind bus's new number.
  commit_outputs({&windsystem, &busmap, &farm});
  // Printed after the commit, so the files are not announced before they are in place. It gives
  // both numbers: with bus 204 of the case renumbered 57, the line says that the wind bus 204 is
  // bus 57.
  std::cout << wrapped("wrote " + (dir / "windsystem.txt").string() + " (" + std::to_string(converted.buses) +
                           " buses, the wind bus " + std::to_string(wind_bus) + " is bus " +
                           std::to_string(converted.wind_bus) + "), " + (dir / "busmap.csv").string() + " and " +
                           (dir / "windfarm.txt").string(),
                       "  ")
            << "\n";
  if (!farm_source.empty())
    std::cout << wrapped("the farm is " + farm_source + " with its wind bus set to " +
                             std::to_string(converted.wind_bus),
                         "  ")
              << "\n";
  // The six blanks are as wide as the "note: " that opens the text.
  for (const std::string& note : converted.notes) std::cout << wrapped("note: " + note, "      ") << "\n";
  std::cout << std::flush;
  return kExitOk;
}

}  // namespace

// The streams are routed before anything can be written to them, and what run_main returns is the
// exit status of the process.
int main(int argc, char** argv) {
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return import_case(argc, argv); });
}
