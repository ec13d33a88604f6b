// The N-1 hosting map's screen against brute force, on one thread: every PQ
// bus of a published case under every branch's outage, once as windflow-limit
// --contingencies runs it (each outage's trace of the farm's size stopped past
// the intact network's N_host, only the outages that cross a limit before it
// followed to their limit), once with every trace followed to its end.  Plain
// C++, no benchmark library:
//
//   windflow_n1_bench CASE.m FARM.txt [EVERY_KTH_BUS [ignore]]
//
// prints the pairs of a bus and an outage, the share the screen rules out
// and the share it follows to their limit, the seconds of each way and the
// speed-up, and whether the two give every bus the same N_host_n1 and
// contingency (`ignore`: --base-violations ignore).  Run it pinned to one
// core (taskset -c CPU).
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "study/contingency.h"
#include "study/hosting.h"
#include "study/hosting_n1.h"
#include "study/plant_input.h"

namespace {

using namespace windflow;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CASE.m FARM.txt [EVERY_KTH_BUS [ignore]]\n", argv[0]);
    return 2;
  }
  PlantSources sources;
  sources.case_path = argv[1];
  sources.farm_paths = {argv[2]};
  const int every = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const Plant plant = read_plant(sources);
  std::vector<int> buses;
  const std::vector<int> all = candidate_buses(plant.net);
  for (std::size_t k = 0; k < all.size(); k += every) buses.push_back(all[k]);
  const std::vector<Contingency> outages = every_branch(plant);
  N1Options options;
  options.hosting.solving.jobs = 1;
  if (argc > 4 && std::string(argv[4]) == "ignore") options.hosting.base_violations = BaseViolations::kIgnore;

  Clock::time_point start = Clock::now();
  const N1Study screened = host_farm_n1(plant, buses, outages, options);
  const double screen_s = seconds_since(start);

  // Brute force: the same intact map, then every outage's map to the end.
  start = Clock::now();
  const std::vector<HostingBus> intact = host_farm(plant, buses, options.hosting);
  std::vector<int> N(buses.size()), by(buses.size(), -1);
  for (std::size_t j = 0; j < buses.size(); ++j) N[j] = intact[j].N_host;
  HostingOptions after_outage = options.hosting;
  after_outage.band = options.limits.band;
  after_outage.file_farm_curve = false;
  for (std::size_t k = 0; k < outages.size(); ++k) {
    const OutagePlant after = plant_after(plant, outages[k], options.limits.rating, nullptr, true);
    std::vector<int> mapped, places;
    for (std::size_t j = 0; j < buses.size(); ++j)
      if (intact[j].solved && after.index[buses[j]] >= 0) {
        mapped.push_back(after.index[buses[j]]);
        places.push_back(static_cast<int>(j));
      }
    const std::vector<HostingBus> rows = host_farm_below(after.plant, mapped, std::vector<int>(mapped.size(), INT_MAX),
                                                         after_outage, options.hosting.solving.for_one_job());
    for (std::size_t m = 0; m < rows.size(); ++m)
      if (rows[m].solved && rows[m].N_host < N[places[m]]) {
        N[places[m]] = rows[m].N_host;
        by[places[m]] = static_cast<int>(k);
      }
  }
  const double brute_s = seconds_since(start);

  int differ = 0;
  for (std::size_t j = 0; j < buses.size(); ++j)
    if (screened.intact[j].solved && (screened.buses[j].N_host != N[j] || screened.buses[j].contingency != by[j])) ++differ;
  const double pairs = static_cast<double>(screened.pairs);
  std::printf("%zu buses x %zu outages = %lld pairs: %.1f %% ruled out by the screen, %.1f %% followed to their limit\n",
              buses.size(), outages.size(), screened.pairs, 100.0 * screened.screened / pairs,
              100.0 * screened.binding / pairs);
  std::printf("screen %.2f s, brute force %.2f s: %.2f times; buses whose N_host_n1 or contingency differ: %d\n",
              screen_s, brute_s, brute_s / screen_s, differ);
  return differ == 0 ? 0 : 1;
}
