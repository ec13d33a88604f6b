// The farm's mechanical power, looked up by wind speed.
#pragma once

#include <ostream>

#include "input/records.h"

namespace windflow {

struct TurbinePower {
  int speed;        // m/s; 0 stands for the rated speed
  double per_unit;  // one turbine, on the 100 MVA base
};

// Not monotonic: the turbine's power peaks at 17 m/s and falls beyond it.
inline constexpr TurbinePower kPowerTable[] = {
    {0, 0.006},     {5, 0.000375},  {7, 0.001164}, {9, 0.002694}, {11, 0.0045},  {13, 0.005703},
    {14, 0.00605},  {15, 0.006254}, {17, 0.00635}, {19, 0.00625}, {21, 0.00615},
};

// Mechanical power of the whole farm in per unit: N times one turbine's power
// at the speed.  An unlisted speed writes a message to the console and gives 0.
double mechanical_power(int wind_speed, const WindFarm& farm, std::ostream& console);

}  // namespace windflow
