// The network file reader on arbitrary bytes, with a farm at bus 1: as
// windflow reads it (20 buses at most, in Chinese) and as the companion
// programs do (any size, in English).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/error.h"
#include "input/network_file.h"
#include "input/token_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  windflow::WindFarm farm;
  farm.N = 30;
  farm.bus = 1;
  farm.shunt_scale = 0.5;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const windflow::Language language : {windflow::Language::kChinese, windflow::Language::kEnglish}) {
    std::istringstream in(bytes);
    try {
      const bool chinese = language == windflow::Language::kChinese;
      windflow::read_network(in, "windsystem.txt", farm, chinese ? windflow::kMaxBuses : INT_MAX, "windfarm.txt",
                             language);
    } catch (const windflow::Error&) {
    }
  }
  return 0;
}
