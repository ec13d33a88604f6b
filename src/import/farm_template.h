// The windfarm.txt that goes with an imported network.
#pragma once

#include <string>

namespace windflow {

// A typical farm (the examples' machines: 30 of 600 kW at 690 V) feeding
// `wind_bus`, with labels that say what each value is.
std::string farm_template(int wind_bus);

// The farm file's text with its wind bus (the fourth word: the value after the
// second label) replaced by `wind_bus`, every other byte kept.  Empty when the
// text has fewer than four words.
std::string with_wind_bus(const std::string& farm_text, int wind_bus);

}  // namespace windflow
