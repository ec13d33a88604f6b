// The unknowns of a power flow with wind farms and where each sits in the
// mismatch vector and the columns of the Jacobian: the angle of every bus but
// the slack bus, in bus order; then the voltage of every PQ bus, in bus order;
// then the slip of every farm, in farm order.  For buses ordered PQ, PV and
// the slack bus last, as windflow's network file gives them, this is the
// layout of solver/layout.h.
#pragma once

#include <vector>

#include "model/network.h"

namespace windflow {

class Unknowns {
 public:
  Unknowns(const Network& net, int farms);

  int angle(int bus) const { return angle_[bus]; }      // -1 for the slack bus
  int voltage(int bus) const { return voltage_[bus]; }  // -1 for a PV or the slack bus
  int slip(int farm) const { return first_slip_ + farm; }
  int order() const { return first_slip_ + farms_; }
  int network_order() const { return first_slip_; }  // the angles and voltages
  int slack() const { return slack_; }
  int farms() const { return farms_; }

 private:
  std::vector<int> angle_;
  std::vector<int> voltage_;
  int first_slip_ = 0;
  int farms_ = 0;
  int slack_ = -1;
};

}  // namespace windflow
