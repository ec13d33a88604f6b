// std::cout and std::cerr for the programs that write with them: routed to
// the console's output (platform/console_output.h), so that their text is
// kept, converted for a terminal and ordered with the rest.  windflow itself
// writes without streams and never calls this.
#pragma once

namespace windflow {

// Once, at the start of main.
void route_standard_streams();

}  // namespace windflow
