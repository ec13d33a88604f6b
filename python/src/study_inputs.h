// What the studies of the module take, made as the programs make it of
// their files and options: the Plant of a wf.Case and its wf.Farms through
// the checks of read_plant, and each option checked as the program checks
// its option of the same name (the keyword the place of the InputError).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "case_binding.h"
#include "farm_binding.h"
#include "study/contingency.h"
#include "study/hosting.h"
#include "study/plant_input.h"
#include "study/voltage_band.h"

namespace windflow::python {

// The plant as read_plant reads it of --case and --farm: every farm at a PQ
// bus of the case, each branch held to its rating of `rating` (--rating),
// and with `q_limits` the case's generators' reactive limits checked.  The
// case's last plant where it was made of the same (c.last_plant).
std::shared_ptr<const Plant> plant_of(const CaseData& c, const std::vector<FarmHandle>& farms,
                                      RatingSet rating = RatingSet::kA, bool q_limits = false);

// "A", "B" or "C", as --rating and --rating-n1 take them.
RatingSet rating_of(const std::string& letter, const char* keyword);

// "no-worse" or "ignore", as --base-violations takes them.
BaseViolations base_violations_of(const std::string& rule);

// A band as --v-min and --v-max take it (and --v-min-n1 and --v-max-n1):
// each above 0, the lower below the higher.
VoltageBand band_of(double v_min, double v_max, const char* min_keyword = "v_min", const char* max_keyword = "v_max");

// As --jobs takes them: 1 to 1024.
int jobs_of(int jobs);

// The emergency limits after an outage: --v-min-n1, --v-max-n1, --rating-n1.
EmergencyLimits emergency_limits_of(double v_min_n1, double v_max_n1, const std::string& rating_n1);

// The limits and the rule of the hosting capacity (windflow-limit's --v-min,
// --v-max, --base-violations, --q-limits), `jobs` parts at once.
HostingOptions hosting_options_of(double v_min, double v_max, const std::string& base_violations, bool q_limits,
                                  int jobs);

}  // namespace windflow::python
