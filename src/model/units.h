// Units of the whole program: every power is in per unit on one base, every
// angle in radians; reports show angles in degrees.
#pragma once

namespace windflow {

// Every power is in per unit on this base, in MVA.
constexpr double kBaseMVA = 100.0;

constexpr double kPi = 3.14159265358979323846;

// Radians to degrees: multiplied by 180, then divided by pi.
inline double degrees(double radians) { return radians * 180 / kPi; }

}  // namespace windflow
