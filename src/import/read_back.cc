/*
 * Runs the generated farm and network texts through the readers and drops the results, since only
 * a refusal matters. The farm is read first because the network reader needs it, and outside the
 * try, so its errors pass unchanged.
 */
#include "import/read_back.h"

#include <climits>
#include <cstdlib>
#include <sstream>

#include "input/network_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "model/error.h"

namespace windflow {

void read_back(const ConvertedCase& converted, const std::string& case_path, const std::string& farm_text,
               const std::string& farm_source) {
  std::istringstream farm_in(farm_text);
  const WindFarm farm = read_wind_farm(farm_in, farm_source, Language::kEnglish);
  const std::string source = "windsystem.txt";
  try {
    std::istringstream in(converted.windsystem);
    read_network(in, source, farm, INT_MAX, farm_source, Language::kEnglish);
  } catch (const Error& e) {
    // "windsystem.txt:N: ..." names a line of the text; the case's line is behind it.
    const std::string message = e.what();
    const long long n = std::atoll(message.c_str() + source.size() + 1);
    const long long line =
        n >= 1 && static_cast<std::size_t>(n) <= converted.source_lines.size() ? converted.source_lines[n - 1] : 1;
    throw Error(ErrorKind::kBadInput,
                case_path + ":" + std::to_string(line) + ": windflow would refuse the converted network: " + message,
                e.encoding());
  }
}

}  // namespace windflow
