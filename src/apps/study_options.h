// The options the study programs share, each group added to a program's
// command line by one call, so that every program spells, explains and
// checks them alike.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "study/contingency.h"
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

// --rating A|B|C, the branches' rating the intact network is held to
// (PlantSources::rating).
void add_rating_option(CommandLine& command_line, RatingSet& rating);

// --out DIR, the folder of the files (default .), made where missing.
void add_out_option(CommandLine& command_line, std::string& out_dir);

// --gnuplot PATH, the gnuplot that draws the plots.
void add_gnuplot_option(CommandLine& command_line, std::string& gnuplot);

// --jobs N, from 1 to 1024; `jobs` is every core until given.
void add_jobs_option(CommandLine& command_line, int& jobs, const std::string& what);

// --contingencies all|FILE and the emergency limits after an outage:
// --v-min-n1 V, --v-max-n1 V and --rating-n1 A|B|C.
struct ContingencyOptions {
  std::string list;  // all, or a file; empty: no contingencies
  EmergencyLimits limits;
};
void add_contingency_options(CommandLine& command_line, ContingencyOptions& options, const std::string& what);
// After the parse: the usage error where --v-min-n1 is not below --v-max-n1.
void check_contingency_options(const CommandLine& command_line, const ContingencyOptions& options);
// The plant's contingencies of --contingencies: every branch, or the file's.
// Throws the bad-input Error for the file.
std::vector<Contingency> contingencies_of(const ContingencyOptions& options, const Plant& plant);

}  // namespace windflow
