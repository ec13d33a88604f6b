// The wind farm file reader on arbitrary bytes, in both languages of its messages.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/error.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const windflow::Language language : {windflow::Language::kChinese, windflow::Language::kEnglish}) {
    std::istringstream in(bytes);
    try {
      windflow::read_wind_farm(in, "windfarm.txt", language);
    } catch (const windflow::Error&) {
    }
  }
  return 0;
}
