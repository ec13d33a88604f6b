// A whole run after the banner: the input is windfarm.txt, a NUL byte,
// windsystem.txt, a NUL byte and the console text; the report goes to a null
// sink.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/error.h"
#include "apps/windflow_run.h"
#include "report/report_streams.h"
#include "input/network_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "platform/byte_source.h"
#include "platform/text_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t first = bytes.find('\0');
  const std::size_t second = first == std::string::npos ? std::string::npos : bytes.find('\0', first + 1);
  if (second == std::string::npos) return -1;  // not a pair of files and a speed
  std::istringstream farm_file(bytes.substr(0, first));
  std::istringstream network_file(bytes.substr(first + 1, second - first - 1));
  const std::string console_text = bytes.substr(second + 1);
  windflow::TextBytes console_in(console_text);
  windflow::NullOutput null_sink;
  try {
    const windflow::WindFarm farm = windflow::read_wind_farm(farm_file, "windfarm.txt");
    const windflow::Network net = windflow::read_network(network_file, "windsystem.txt", farm);
    const int wind_speed = windflow::read_wind_speed(console_in, "standard input", null_sink);
    windflow::ReportStreams out(null_sink, null_sink);
    windflow::solve_and_report(farm, net, wind_speed, out);
  } catch (const windflow::Error&) {
  }
  return 0;
}
