// Central differences of a vector function, the one harness against which
// every Jacobian of the program is checked.
#pragma once

namespace windflow::testing {}  // namespace windflow::testing
