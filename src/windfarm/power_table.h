// The farm's mechanical power, looked up by wind speed.
#pragma once

#include "model/farm.h"

namespace windflow {

struct TurbinePower {
  int speed;        // m/s; 0 stands for the rated speed
  double per_unit;  // one turbine, on the 100 MVA base
};

// The speed code that stands for the rated speed, and that speed in m/s.
constexpr int kRatedSpeedCode = 0;
constexpr double kRatedSpeed = 13.5;

// Not monotonic: the turbine's power peaks at 17 m/s and falls beyond it.
inline constexpr TurbinePower kPowerTable[] = {
    {0, 0.006},     {5, 0.000375},  {7, 0.001164}, {9, 0.002694}, {11, 0.0045},  {13, 0.005703},
    {14, 0.00605},  {15, 0.006254}, {17, 0.00635}, {19, 0.00625}, {21, 0.00615},
};

bool is_listed_speed(int wind_speed);

// The speed in m/s that a code stands for: the rated speed for its code, the
// code itself otherwise.
double shown_speed(int wind_speed);

// One turbine's mechanical power at the speed in per unit, 0 for an unlisted speed.
double turbine_power(int wind_speed);

// Mechanical power of the whole farm in per unit: N times one turbine's power
// at the speed, 0 for an unlisted speed.
double mechanical_power(int wind_speed, const WindFarm& farm);

// The largest per-turbine power of the table, and its speed code.
const TurbinePower& strongest_wind();

}  // namespace windflow
