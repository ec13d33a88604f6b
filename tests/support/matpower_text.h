// A MATPOWER case's text edited as a user edits the file: an element taken
// out of service, buses isolated, the ratings exchanged; so that a test runs
// the programs on the case written with an outage beside the programs'
// own outage of it.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace windflow::testing {

// The rows of one matrix ("mpc.bus", "mpc.gen", "mpc.branch"), each its
// fields, and the lines around it.
struct MatpowerMatrix {
  std::vector<std::string> before;  // the lines up to the matrix's first row
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> after;
};
MatpowerMatrix matrix_of(const std::string& text, const std::string& name);
std::string text_of(const MatpowerMatrix& m);

// The `circuit`-th branch in service between two buses (either way round)
// out of service.
std::string without_branch(const std::string& text, const std::string& from, const std::string& to, int circuit);
// The buses isolated (type 4), their generators out of service: MATPOWER
// drops them and their branches.
std::string with_isolated(const std::string& text, const std::set<std::string>& buses);
// The k-th generator of a bus out of service.
std::string without_generator(const std::string& text, const std::string& bus, int k);
// Each branch's RATE_A made its RATE_B where it has one: the case held to B.
std::string rated_B(const std::string& text);

}  // namespace windflow::testing
