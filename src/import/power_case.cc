#include "import/power_case.h"

#include "import/cdf_case.h"
#include "import/matpower_case.h"
#include "model/error.h"

namespace windflow {

std::string shown(const std::string& text) {
  constexpr std::size_t kShown = 40;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size() && k < kShown; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out + (text.size() > kShown ? "...\"" : "\"");
}

void case_error(const std::string& path, long long line, const std::string& message) {
  throw Error(ErrorKind::kBadInput, path + ":" + std::to_string(line) + ": " + message);
}

PowerCase read_power_case(const std::string& text, const std::string& path) {
  if (looks_like_cdf(text)) return read_cdf_case(text, path);
  if (looks_like_matpower(text)) return read_matpower_case(text, path);
  case_error(path, 1, "neither a MATPOWER case file (mpc.bus = [...]) nor an IEEE Common Data Format file (BUS DATA FOLLOWS)");
}

}  // namespace windflow
