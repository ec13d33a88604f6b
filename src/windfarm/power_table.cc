/*
 * Answers questions about the power table by a linear search for the exact speed code, without
 * interpolating between entries.
 */
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The null result tells an unlisted speed from a listed one; the power functions turn it into 0.
const TurbinePower* find_speed(int wind_speed) {
  for (const TurbinePower& entry : kPowerTable)
    if (entry.speed == wind_speed) return &entry;
  return nullptr;
}

}  // namespace

bool is_listed_speed(int wind_speed) { return find_speed(wind_speed) != nullptr; }

double shown_speed(int wind_speed) {
  return wind_speed == kRatedSpeedCode ? kRatedSpeed : static_cast<double>(wind_speed);
}

double turbine_power(int wind_speed) {
  const TurbinePower* entry = find_speed(wind_speed);
  return entry ? entry->per_unit : 0.0;
}

double mechanical_power(int wind_speed, const WindFarm& farm) {
  const TurbinePower* entry = find_speed(wind_speed);
  return entry ? static_cast<double>(farm.N) * entry->per_unit : 0.0;
}

// Scans the whole table because its order is by speed, not power; here it returns the 17 m/s
// entry, 0.00635.
const TurbinePower& strongest_wind() {
  const TurbinePower* best = &kPowerTable[0];
  for (const TurbinePower& entry : kPowerTable)
    if (entry.per_unit > best->per_unit) best = &entry;
  return *best;
}

}  // namespace windflow
