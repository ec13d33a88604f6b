// The farm's P-V ("nose") curve at its bus.  At a fixed slip the generators
// are a constant admittance, so each slip gives an ordinary power flow; the
// farm's power P(s) = Vw(s)^2 g(s) rises from 0 at s = 0 to the largest power
// the network can take at the critical slip and falls beyond it.  The flows
// are solved by the exact Newton method, each from the nearest slip already
// solved.
#pragma once

#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/exact_newton.h"

namespace windflow {

struct CurvePoint {
  double s = 0.0;
  double P = 0.0;  // the farm's power into its bus
  double Q = 0.0;
  double V = 0.0;  // wind bus voltage
  double theta = 0.0;  // radians
};

struct Nose {
  double s = 0.0;  // the critical slip
  double P = 0.0;  // the largest power the farm can deliver into the network
  double V = 0.0;
};

class FarmCurve {
 public:
  // Solves the flow at s = 0 from the network's state, else from a flat start;
  // ok() tells whether the network has a solution at all.
  FarmCurve(const Network& net, const Admittance& Y, const WindFarm& farm);
  FarmCurve(const FarmCurve&) = delete;
  FarmCurve& operator=(const FarmCurve&) = delete;

  bool ok() const { return !anchors_.empty(); }

  // The flow at slip s; false where none was found.  On success `state`, if
  // given, receives the state.
  bool at(double s, CurvePoint& point, State* state = nullptr);

  // The top of the curve, located to the last digits of P.  Computed once.
  const Nose& nose();

  // The operating point at mechanical power Pm on the stable branch (slip
  // between the critical slip and 0); false where Pm is above the nose.
  bool operating_point(double Pm, CurvePoint& point, State* state = nullptr);

 private:
  struct Anchor {
    double s;
    State state;
  };
  bool solve_from(const Anchor& from, double s, State& state, ExactResult& solved);
  const Anchor& nearest(double s) const;
  void remember(double s, const State& state);

  const WindFarm farm_;
  ExactNewton newton_;
  std::vector<Anchor> anchors_;
  State work_;
  bool nose_found_ = false;
  Nose nose_;
};

}  // namespace windflow
