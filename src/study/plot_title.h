// What the plots' titles and legends name: the network, its farms, the
// shunts a factor scales.
#pragma once

#include <string>

#include "study/plant_input.h"

namespace windflow {

// The case's file name, or windsystem.txt with its folder
// ("ieee14/windsystem.txt"): the folder names the network.
std::string network_name(const Plant& plant);

// "30 turbines at bus 3"; "2 farms: 30 turbines at bus 4, 60 at bus 14";
// beyond three farms "5 farms, 150 turbines".
std::string farms_text(const Plant& plant);

// The Mvar at 1 p.u. of the shunts at the farms' buses with every farm's
// factor on them set to `factor`: the files' susceptance there, times the
// factor, times 100 MVA.
double farm_bus_shunt_mvar(const Plant& plant, double factor);
// The same with each farm's own factor.
double farm_bus_shunt_mvar(const Plant& plant);

// A text as a gnuplot string in single quotes.
std::string gnuplot_string(const std::string& text);

}  // namespace windflow
