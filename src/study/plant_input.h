// What the companion programs solve: a network of any size with one or more
// wind farms.  The network comes from windsystem.txt in the program's own
// format or from a published case (MATPOWER, IEEE CDF, PSS/E RAW) read with
// the full branch model; each farm from a file in windfarm.txt's format,
// whose second value is its bus (in the case's own numbering for a case).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "import/case_model.h"
#include "import/power_case.h"
#include "model/farm.h"
#include "model/network.h"
#include "solver/flow_equations.h"

namespace windflow {

struct PlantSources {
  std::string dir = ".";               // windsystem.txt (and windfarm.txt) when no case is given
  std::string case_path;               // a published case instead of windsystem.txt
  std::vector<std::string> farm_paths;  // default: DIR/windfarm.txt
  // The case's reactive limits are used (windflow-flow --q-limits): each
  // generator's must be numbers, Qmin not above Qmax.
  bool reactive_limits = false;
  // Each branch's rating in force: the case's A, B or C (model/network.h).
  RatingSet rating = RatingSet::kA;
};

struct Plant {
  Network as_written;  // without the farms' factors on the shunts at their buses
  Network net;         // with them: the network the farms see
  std::vector<WindFarm> farms;
  std::vector<std::string> farm_sources;  // each farm's file, for messages
  std::string network_source;            // windsystem.txt's path, or the case's
  bool from_case = false;
  std::vector<std::string> notes;  // what reading the case assumed, one line each
  // Values that read but are unlikely, each a whole line "file:line: hint: ...".
  std::vector<std::string> hints;
  // Every generator in service, in the case's order (what each bus of
  // as_written adds up); where none are given (windsystem.txt), one for each
  // bus that generates or holds its voltage (generators_of_buses).
  std::vector<ModelGenerator> generators;
};

// One generator for each bus of `net` that generates or holds its voltage:
// the bus's own figures.
std::vector<ModelGenerator> generators_of_buses(const Network& net);

// Reads the farms, then the network, and checks that every farm sits at a PQ
// bus of it (and with reactive_limits, the generators' limits at their
// lines).  Throws the bad-input Error.
Plant read_plant(const PlantSources& sources);

// The plant of farms on a network as written, each farm's factor applied to
// the shunts at its bus, unchecked: a plant made in code.
Plant plant_of(std::vector<WindFarm> farms, Network as_written);

// The farms of a plant whose network is read (as_written and where it comes
// from) placed on it: every farm checked to sit at a PQ bus of the network,
// the network the farms see made (and the generators of its buses where none
// are given), the hints of their unlikely values added.  Throws the
// bad-input Error.
void place_plant_farms(Plant& plant);

// The generators' reactive limits of a case as the flow at the limits takes
// them: both numbers, Qmin not above Qmax.  Throws the bad-input Error at
// the generator's line.
void check_reactive_limits(const PowerCase& c);

// The plant with only the farms marked `connected`: every other farm's
// machines gone and, at a bus where no connected farm sits, its capacitor
// with them (the shunts at its bus, which the farm file's factor makes the
// farm's) and, in windflow's own format, where a farm's bus injects the
// machines' powers alone, nothing injected there.  With none connected, the
// network without the farms.
Plant connected_plant(const Plant& plant, const std::vector<bool>& connected);

// Each of the plant's notes on a line of its own, "note: ...", then its
// hints (the
// companions write them to standard error).
void write_notes(std::ostream& out, const Plant& plant);

// The farms at their buses of `net` with the mechanical power of the speed
// code (as windflow takes it) for every farm.
std::vector<PlacedFarm> place_farms(const std::vector<WindFarm>& farms, const Network& net, int speed_code);
std::vector<PlacedFarm> place_farms(const Plant& plant, int speed_code);

// A listed speed code, or the usage message that names the listed ones.
bool parse_speed_code(const std::string& text, int& code, std::string& problem);

}  // namespace windflow
