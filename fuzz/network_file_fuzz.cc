// The network file reader on arbitrary bytes, with a farm at bus 1.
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
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    windflow::read_network(in, "windsystem.txt", farm);
  } catch (const windflow::Error&) {
  }
  return 0;
}
