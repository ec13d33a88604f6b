// The single outages a study runs through (a branch opened, a generator
// stopped) and the plant that each leaves: the network after the outage,
// held to the emergency limits, with the farms whose buses it still joins to
// the slack.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "model/network.h"
#include "model/outage.h"
#include "study/plant_input.h"
#include "study/voltage_band.h"

namespace windflow {

enum class OutageKind { kBranch, kGenerator };

struct Contingency {
  OutageKind kind = OutageKind::kBranch;
  int element = 0;  // the branch of the plant's network, or the generator of plant.generators
  // Its name: a branch's buses (by number, as the network writes the branch)
  // and its circuit, its place among the branches joining the same two buses
  // in the network's order, from 1; a generator's bus (to 0) and its place
  // among that bus's generators in service.
  int from = 0;
  int to = 0;
  int circuit = 1;
};

// "branch 25-27 (1)", "gen 22 (1)".
std::string contingency_name(const Contingency& c);

// The circuit of each branch of `net` (as Contingency::circuit counts it).
std::vector<int> branch_circuits(const Network& net);

// Every branch of the plant's network, in its order.
std::vector<Contingency> every_branch(const Plant& plant);

// The contingencies of a CSV file, one a row: kind,from,to,circuit (the
// header line of these names may head it), `kind` branch or gen; a
// generator's bus in `from`, `to` left empty; an empty circuit is 1.
// Throws the bad-input Error "source:line: message" naming the field: a
// kind, bus or circuit the plant does not have, a contingency listed twice,
// the only generator of the slack bus (the network's balance), no row.
std::vector<Contingency> read_contingencies(std::istream& in, const std::string& source, const Plant& plant);
std::vector<Contingency> read_contingencies(const std::string& path, const Plant& plant);

// The band and ratings a network is held to after an outage.
struct EmergencyLimits {
  VoltageBand band{0.90, 1.10};
  RatingSet rating = RatingSet::kB;
};

// What an outage leaves of a plant.
struct OutagePlant {
  Plant plant;  // its network held to the emergency ratings; its farms those of buses still joined to the slack
  std::vector<int> index;    // bus k of the intact network in plant's, or -1 where cut off
  std::vector<int> branch_of;  // the intact network's index of each branch of plant's
  std::vector<int> dropped;  // the intact network's buses cut off from the slack
  std::vector<int> tripped;  // the intact plant's farms whose bus was cut off, tripped
  double P_lost = 0.0;       // the load of the buses cut off, per unit
  double Q_lost = 0.0;
  int controls_lost = 0;  // remote controls cut in two (model/outage.h)
};

// `start`, a state of the intact network, where given: each bus of the
// network after the outage starts from it (the PQ buses' voltages, the
// angles but the slack's), so that its solution is a few steps away.  With
// `keep_first`, the plant's first farm stays whatever its bus (a study that
// moves it from bus to bus).
OutagePlant plant_after(const Plant& plant, const Contingency& c, RatingSet rating, const FlowState* start = nullptr,
                        bool keep_first = false);

// Buses of the network after the outage (plant's indices) as the intact
// network's.
std::vector<int> intact_buses(const OutagePlant& after, const std::vector<int>& buses);

// What the outage cut off, in words for a file's note ("2 buses cut off
// from the slack (10.6 MW of load lost): 12, 13"), or nothing.
std::string cut_off_note(const Plant& intact, const OutagePlant& after);

}  // namespace windflow
