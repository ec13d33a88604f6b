// The band the buses' voltages should keep, as the studies check it.
#pragma once

namespace windflow {

struct VoltageBand {
  double v_min = 0.95;  // p.u.
  double v_max = 1.05;
};

}  // namespace windflow
