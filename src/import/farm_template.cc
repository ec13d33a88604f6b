/*
 * Supplies the farm file's text, either built from fixed values or taken from an existing file
 * with one word changed.
 */
#include "import/farm_template.h"

namespace windflow {

std::string farm_template(int wind_bus) {
  return "generators_N 30\n"
         "wind_bus " + std::to_string(wind_bus) + "\n"
         "spare 0\n"
         "factor_on_wind_bus_shunts 1.0\n"
         "rated_voltage_VN_kV 0.69\n"
         "stator_resistance_R1_ohm 0.0053\n"
         "stator_leakage_X1_ohm 0.0796\n"
         "rotor_resistance_R2_ohm 0.0064\n"
         "rotor_leakage_X2_ohm 0.0892\n"
         "magnetising_Xm_ohm 2.69\n";
}

std::string with_wind_bus(const std::string& farm_text, int wind_bus) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  // A UTF-8 byte order mark is stepped over but stays in the result.
  std::size_t k = farm_text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (int word = 1;; ++word) {
    while (k < farm_text.size() && is_space(farm_text[k])) ++k;
    if (k == farm_text.size()) return "";
    const std::size_t start = k;
    while (k < farm_text.size() && !is_space(farm_text[k])) ++k;
    // In "generators_N 30 wind_bus 7" the fourth word is the 7. Words are counted and labels are
    // not compared, so any label will do.
    if (word == 4) return farm_text.substr(0, start) + std::to_string(wind_bus) + farm_text.substr(k);
  }
}

}  // namespace windflow
