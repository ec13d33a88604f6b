// The network as every layer of the program sees it: buses, decoded branches
// and shunts, in per unit on kBaseMVA with angles in radians.  Readers fill it;
// the solvers read it and never write into it.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace windflow {

// Bus types, with the codes that the network file and the reports use.
enum class BusType : int { kPQ = 0, kPV = 2, kSlack = 3 };

inline int type_code(BusType type) { return static_cast<int>(type); }

// The type's name in the companion programs' files and messages.
inline const char* type_name(BusType type) {
  switch (type) {
    case BusType::kPQ: return "PQ";
    case BusType::kPV: return "PV";
    case BusType::kSlack: break;
  }
  return "slack";
}

struct Bus {
  int number = 0;  // the bus's number in reports
  BusType type = BusType::kPQ;
  double Pl = 0.0;  // load
  double Ql = 0.0;
  double Pg = 0.0;  // generation as given
  double Qg = 0.0;
  double V = 1.0;      // the set value of a PV or slack bus, the starting value of a PQ bus
  double theta = 0.0;  // radians; the slack bus's is the reference
  // The reactive limits of a PV bus's generators, where a case gives them.
  double Qmin = -std::numeric_limits<double>::infinity();
  double Qmax = std::numeric_limits<double>::infinity();
};

enum class BranchKind { kLine, kTransformer };

// A branch without charging adds -0.0, the one number whose addition changes
// nothing, not even the sign of a zero susceptance.
constexpr double kNoCharging = -0.0;

// Every branch is one pi model: the series admittance y = g + jb, with half
// the line charging at each of its ends, behind an ideal transformer of ratio
// t = K e^{j phi} at its ratio end.  A line is a ratio of 1 at no angle.  With
// r the ratio end and o the other, the admittance matrix gets
//   Y_rr += (y + j bc) / K^2    Y_oo += y + j bc
//   Y_ro += -y / conj(t)        Y_or += -y / t
struct Branch {
  BranchKind kind = BranchKind::kLine;
  int from = 0;  // bus indices, in the order the branch is written
  int to = 0;
  // The ratio end is `from` (else `to`); beside the indices, where it packs
  // with them (a large network holds many branches, and copies of them).
  bool ratio_at_from = true;
  double g = 0.0;  // y = 1 / (R + jX)
  double b = 0.0;
  double half_charging = kNoCharging;  // bc, the charging susceptance at each end
  double K = 1.0;                      // off-nominal ratio
  double shift = 0.0;                  // phi, radians
  // The largest apparent power at either end, per unit; 0 where none is
  // given.  `rating` is the one the studies hold the branch to: the
  // long-term rating A as read, or the one rated_in() chose; the case's
  // three beside it, A long-term, B short-term, C emergency.
  double rating = 0.0;
  double rating_A = 0.0;
  double rating_B = 0.0;
  double rating_C = 0.0;
};

// A grounding branch: conductance and susceptance to ground (B > 0 capacitive).
struct Shunt {
  int bus = 0;  // bus index
  double G = 0.0;
  double B = 0.0;
};

// Generators holding the voltage of another bus (a case's remote
// regulation): the bus, typed PV, is held at its V by the reactive power of
// the generators at `sources`, each bus giving its share of what the group
// needs (the shares add up to 1).  A source bus is typed PV; its own voltage
// is free and its V is where it starts.  Where limits have made every source
// PQ, the bus's voltage is free too, unless it is a source itself.
struct RemoteControl {
  int bus = 0;
  std::vector<int> sources;
  std::vector<double> shares;
};

struct Network {
  std::vector<Bus> buses;
  std::vector<Branch> branches;
  std::vector<Shunt> shunts;
  std::vector<RemoteControl> remote_controls;
  std::vector<std::string> names;  // of the buses, where the case gives them; else empty
  // windflow's own format: a farm's bus injects the machines' powers alone,
  // its load and generation shown but left out of the flow.  A case keeps
  // every load.
  bool farm_replaces_bus_injection = false;

  int bus_count() const { return static_cast<int>(buses.size()); }
  int count(BusType type) const;
  // The index of the bus that reports call `number`, or -1.
  int index_of(int number) const;
};

// Which of its ratings a study holds each branch to: the long-term A, the
// short-term B or the emergency C.  A branch rated only below the letter
// asked is held to the highest it has: B where no C is given, A where no B.
enum class RatingSet { kA, kB, kC };

double rating_in(const Branch& br, RatingSet set);

// The network with each branch's `rating` that of `set`.
Network rated_in(Network net, RatingSet set);

}  // namespace windflow
