// The options the study programs share, each group added to a program's
// command line by one call, so that every program spells, explains and
// checks them alike.
#pragma once

#include <string>

#include "cli/options.h"
#include "study/plant_input.h"
#include "study/voltage_band.h"

namespace windflow {

// The network and its farms: DIR (the one positional argument), --case FILE
// and --farm FILE, repeated.
void add_plant_options(CommandLine& command_line, PlantSources& sources);

// --v-min V and --v-max V, the band of `whose` voltage ("farm bus", ...).
void add_band_options(CommandLine& command_line, VoltageBand& band, const std::string& whose);
// After the parse: the usage error where v_min is not below v_max.
void check_band(const CommandLine& command_line, const VoltageBand& band);

// --out DIR, the folder of the files (default .), made where missing.
void add_out_option(CommandLine& command_line, std::string& out_dir);

// --gnuplot PATH, the gnuplot that draws the plots.
void add_gnuplot_option(CommandLine& command_line, std::string& gnuplot);

// --jobs N, from 1 to 1024; `jobs` is every core until given.
void add_jobs_option(CommandLine& command_line, int& jobs, const std::string& what);

}  // namespace windflow
