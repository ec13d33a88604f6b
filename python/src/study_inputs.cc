/*
 * Turns the arguments of a study call into checked inputs: a Plant built from the case and its
 * farms, and option structures built from numbers and letters. plant_of keeps the last Plant in
 * the case, so a repeat with equal farms, rating and q_limits skips the copying and placing. An
 * option that fails its check is thrown as an InputFailure naming its keyword.
 */
#include "study_inputs.h"

#include <cmath>
#include <utility>

#include "errors.h"
#include "platform/number_text.h"

namespace windflow::python {
namespace {

// As the programs' --jobs takes them.
constexpr int kMostJobs = 1024;

// The loop fills farms and farm_sources together, so one index means the same farm in both, and
// both are full before place_plant_farms runs.
Plant made_plant(const CaseData& c, const std::vector<FarmHandle>& farms, RatingSet rating, bool q_limits) {
  if (farms.empty()) throw InputFailure("farms", -1, "a study needs at least one farm");
  if (q_limits && c.power_case) check_reactive_limits(*c.power_case);
  Plant plant;
  // The rating set matters only where from_case is set; otherwise the network is copied unchanged.
  plant.as_written = c.from_case ? rated_in(c.net, rating) : c.net;
  plant.network_source = c.source;
  plant.from_case = c.from_case;
  plant.notes = c.notes;
  plant.generators = c.generators;
  for (const FarmHandle& farm : farms) {
    plant.farms.push_back(farm->farm);
    plant.farm_sources.push_back(farm->source);
  }
  try {
    place_plant_farms(plant);
  } catch (const Error& error) {
    // A farm of keywords has no line that gives its bus.
    std::string file, message;
    long long line = -1;
    if (split_place(error.what(), file, line, message) && line == 0) throw InputFailure(file, -1, message);
    throw;
  }
  return plant;
}

}  // namespace

std::shared_ptr<const Plant> plant_of(const CaseData& c, const std::vector<FarmHandle>& farms, RatingSet rating,
                                      bool q_limits) {
  PlantCache& last = c.last_plant;
  {
    const std::lock_guard<std::mutex> lock(last.guard);
    if (last.plant && last.farms == farms && last.rating == rating && last.q_limits == q_limits) return last.plant;
  }
  // Made outside the lock: other threads' studies of the case go on.  A plant
  // that fails its checks is never kept.
  auto plant = std::make_shared<const Plant>(made_plant(c, farms, rating, q_limits));
  // Two threads that both missed can each arrive with their own Plant: the later one stays cached,
  // and each caller keeps the one it made. Keys and plant change under one lock, so a lookup never
  // pairs new keys with an old plant.
  const std::lock_guard<std::mutex> lock(last.guard);
  last.farms = farms;
  last.rating = rating;
  last.q_limits = q_limits;
  last.plant = plant;
  return plant;
}

RatingSet rating_of(const std::string& letter, const char* keyword) {
  if (letter == "A") return RatingSet::kA;
  if (letter == "B") return RatingSet::kB;
  if (letter == "C") return RatingSet::kC;
  throw InputFailure(keyword, -1, "takes A, B or C, got '" + letter + "'");
}

BaseViolations base_violations_of(const std::string& rule) {
  if (rule == "no-worse") return BaseViolations::kNoWorse;
  if (rule == "ignore") return BaseViolations::kIgnore;
  throw InputFailure("base_violations", -1, "takes no-worse or ignore, got '" + rule + "'");
}

VoltageBand band_of(double v_min, double v_max, const char* min_keyword, const char* max_keyword) {
  // The test is !(v > 0.0) rather than v <= 0.0 so that NaN is refused too; infinity needs
  // isfinite.
  for (const auto& [name, v] : {std::pair{min_keyword, v_min}, std::pair{max_keyword, v_max}})
    if (!(v > 0.0) || !std::isfinite(v))
      throw InputFailure(name, -1, "takes a voltage above 0 in p.u., got " + shortest(v));
  if (!(v_min < v_max)) throw InputFailure(min_keyword, -1, std::string("must be below ") + max_keyword);
  return VoltageBand{v_min, v_max};
}

int jobs_of(int jobs) {
  if (jobs < 1 || jobs > kMostJobs)
    throw InputFailure("jobs", -1, "takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", got " +
                                       std::to_string(jobs));
  return jobs;
}

EmergencyLimits emergency_limits_of(double v_min_n1, double v_max_n1, const std::string& rating_n1) {
  EmergencyLimits limits;
  limits.band = band_of(v_min_n1, v_max_n1, "v_min_n1", "v_max_n1");
  limits.rating = rating_of(rating_n1, "rating_n1");
  return limits;
}

// q_limits is only passed on here: the generators' limits are checked in plant_of, which takes its
// own flag.
HostingOptions hosting_options_of(double v_min, double v_max, const std::string& base_violations, bool q_limits,
                                  int jobs) {
  HostingOptions options;
  options.band = band_of(v_min, v_max);
  options.base_violations = base_violations_of(base_violations);
  options.q_limits = q_limits;
  options.solving.jobs = jobs_of(jobs);
  return options;
}

}  // namespace windflow::python
