// The unknowns of a power flow with wind farms and where each sits in the
// mismatch vector and the columns of the Jacobian: the angle of every bus but
// the slack bus, in bus order; then the voltage of every PQ bus and of every
// source bus of a remote control (model/network.h), in bus order; then the
// reactive power of each remote control in service, whose row is the
// reactive balance of the bus it holds; then the slip of every farm, in farm
// order.  For buses ordered PQ, PV and the slack bus last, as windflow's
// network file gives them, this is the layout of iteration/unknown_layout.h.
#pragma once

#include <vector>

#include "model/network.h"

namespace windflow {

class Unknowns {
 public:
  Unknowns(const Network& net, int farms);

  int angle(int bus) const { return angle_[bus]; }      // -1 for the slack bus
  int voltage(int bus) const { return voltage_[bus]; }  // -1 where it is held: a PV, the slack or a remotely held bus
  // The row of the bus's reactive balance: its voltage's, or for a bus a
  // remote control holds, that control's; -1 for a PV or the slack bus.
  int reactive_row(int bus) const { return reactive_row_[bus]; }
  // A remote control's reactive power, -1 for one that holds nothing (all
  // its sources at their limits).
  int held_reactive(int control) const { return held_reactive_[control]; }
  // Where the bus is a source of a remote control in service: the control
  // and the bus's share of its reactive power (renormalised over the sources
  // in service); -1 and 0 elsewhere.
  int control_of(int bus) const { return control_of_[bus]; }
  double share(int bus) const { return share_[bus]; }
  int slip(int farm) const { return first_slip_ + farm; }
  int order() const { return first_slip_ + farms_; }
  int network_order() const { return first_slip_; }  // the angles, voltages and remote controls' reactive powers
  int slack() const { return slack_; }
  int farms() const { return farms_; }

 private:
  std::vector<int> angle_;
  std::vector<int> voltage_;
  std::vector<int> reactive_row_;
  std::vector<int> held_reactive_;
  std::vector<int> control_of_;
  std::vector<double> share_;
  int first_slip_ = 0;
  int farms_ = 0;
  int slack_ = -1;
};

}  // namespace windflow
