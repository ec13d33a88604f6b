#include "import/read_back.h"

#include <climits>
#include <cstdlib>
#include <sstream>

#include "driver/companion.h"
#include "input/network_file.h"
#include "input/records.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"

namespace windflow {

void read_back(const ConvertedCase& converted, const std::string& case_path, const std::string& farm_text,
               const std::string& farm_source) {
  WindFarm farm;
  try {
    std::istringstream in(farm_text);
    farm = read_wind_farm(in, farm_source);
  } catch (const InputError& e) {
    throw CaseError(utf8_from_gbk(e.what()));
  }
  const std::string source = "windsystem.txt";
  try {
    std::istringstream in(converted.windsystem);
    read_network_as_written(in, source, farm, INT_MAX);
  } catch (const InputError& e) {
    // "windsystem.txt:N: ..." names a line of the text; the case's line is behind it.
    const std::string message = e.what();
    const long long n = std::atoll(message.c_str() + source.size() + 1);
    const long long line =
        n >= 1 && static_cast<std::size_t>(n) <= converted.source_lines.size() ? converted.source_lines[n - 1] : 1;
    case_error(case_path, line, "windflow would refuse the converted network: " + utf8_from_gbk(message));
  } catch (const TooManyBuses&) {
    case_error(case_path, 1, "windflow would refuse the converted network: too many buses");
  }
}

}  // namespace windflow
