// Shared pieces of the report's layout.
#pragma once

namespace windflow {

// The rule between report sections, and the two that end the iteration log:
// the console's is longer than result.txt's.
constexpr int kSectionRuleWidth = 104;
constexpr int kConsoleLogRuleWidth = 34;
constexpr int kResultLogRuleWidth = 29;

}  // namespace windflow
