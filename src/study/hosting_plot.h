// The hosting map's plot, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "study/hosting.h"
#include "study/plant_input.h"

namespace windflow {

// The buses ranked by N_host, each a bar coloured by the limit that binds it
// (a generator's reactive limit that ends the stable branch its own colour)
// and marked at each of its three limits (stability, voltage, thermal), the
// turbines on the left axis and their power at the strongest wind in MW on
// the right.  Beyond 60 buses the top and the bottom 30 are drawn, and
// where the buses between them are left out a label says how many.  The
// farm's own bus (`farm_bus`, its hosting capacity where known: windflow-
// limit's answer) is always drawn, in its place in the ranking, named so.
std::string hosting_plot_script(const Plant& plant, const std::vector<HostingBus>& rows,
                                const HostingBus* farm_bus = nullptr);

}  // namespace windflow
