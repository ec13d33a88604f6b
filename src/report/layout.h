// Shared pieces of the report's layout.
#pragma once

#include <cmath>

namespace windflow {

// The rule between report sections, and the two that end the iteration log:
// the console's is longer than result.txt's.
constexpr int kSectionRuleWidth = 104;
constexpr int kConsoleLogRuleWidth = 34;
constexpr int kResultLogRuleWidth = 29;

constexpr double kPi = 3.14159265358979323846;

// Radians to the degrees of the bus table.
inline double degrees(double radians) { return radians * 180 / kPi; }

}  // namespace windflow
