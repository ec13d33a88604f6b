// The wind farm file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/error.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"

// Feeds the raw bytes to the farm reader as a stream; an Error counts as an ordinary refusal,
// while any other exception escapes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    windflow::read_wind_farm(in, "windfarm.txt");
  } catch (const windflow::Error&) {
  }
  return 0;
}
