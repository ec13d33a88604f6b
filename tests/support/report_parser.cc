/*
 * Reads a report line by line as a small state machine: a recognised heading opens a table, lines
 * that begin with an integer become its rows, and other lines close it. The losses are picked up
 * by their prefix wherever they stand.
 */
#include "support/report_parser.h"

#include <sstream>

namespace windflow::testing {

PrintedReport parse_report(const std::string& report) {
  PrintedReport r;
  enum { kNone, kBuses, kBranches, kShunts } section = kNone;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    auto starts = [&line](const char* text) { return line.rfind(text, 0) == 0; };
    if (starts("Ploss=")) r.Ploss = std::stod(line.substr(6));
    if (starts("Qloss=")) r.Qloss = std::stod(line.substr(6));
    const auto heading = starts("节点号   电压幅值") ? kBuses
                         : starts("   i   j")       ? kBranches
                         : starts("节点号     Pij")  ? kShunts
                                                    : kNone;
    if (heading != kNone) {
      section = heading;
      continue;
    }
    std::istringstream fields(line);
    int k = 0;
    // A blank line fails here too, so rows must follow their heading directly.
    if (!(fields >> k)) {  // any other text ends the table
      section = kNone;
      continue;
    }
    if (section == kBuses) {
      // The number k is not stored: a row's position after the placeholder at index 0 serves as
      // its bus number, so rows must come in order from 1.
      PrintedBus b{};
      fields >> b.V >> b.theta_deg >> b.Pl >> b.Ql >> b.Pg >> b.Qg >> b.type;
      r.buses.push_back(b);
    } else if (section == kBranches) {
      PrintedBranch b{k, 0, 0, 0, 0, 0};
      fields >> b.j >> b.Pij >> b.Qij >> b.Pji >> b.Qji;
      r.branches.push_back(b);
    } else if (section == kShunts) {
      PrintedShunt s{k, 0, 0};
      fields >> s.P >> s.Q;
      r.shunts.push_back(s);
    }
  }
  return r;
}

}  // namespace windflow::testing
