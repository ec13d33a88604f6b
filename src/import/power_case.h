// A published power-flow case as its file gives it, before conversion: the
// buses with their original numbers, the generators and the branches, each
// with the line it was read from.  Both readers fill it in the MATPOWER
// model's terms.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace windflow {

// Published cases of every size stay far below these; a device or a binary
// file given by mistake stops at them, before it takes the machine's memory.
constexpr std::size_t kLargestCaseBytes = std::size_t{16} << 20;
constexpr std::size_t kLargestCaseWords = 2000000;  // tokens of a MATPOWER file
constexpr std::size_t kLargestCaseLines = 1000000;  // lines of a CDF file

// Bus types of the MATPOWER model.
constexpr int kCasePQ = 1;
constexpr int kCasePV = 2;
constexpr int kCaseReference = 3;
constexpr int kCaseIsolated = 4;

struct CaseBus {
  long long number = 0;
  int type = kCasePQ;
  double Pd = 0.0;  // MW
  double Qd = 0.0;  // Mvar
  double Gs = 0.0;  // shunt, per unit on the case's base
  double Bs = 0.0;
  double Vm = 1.0;      // p.u., a starting value
  double Va_deg = 0.0;  // a starting value
  std::string name;
  long long line = 0;
};

struct CaseGenerator {
  long long bus = 0;
  double Pg = 0.0;  // MW
  double Qg = 0.0;  // Mvar
  double Vg = 0.0;  // voltage set point, p.u.
  bool in_service = true;
  long long line = 0;
};

struct CaseBranch {
  long long from = 0;  // the ratio side of a transformer
  long long to = 0;
  double r = 0.0;  // per unit on the case's base
  double x = 0.0;
  double b = 0.0;    // total line charging
  double tap = 0.0;  // 0: a line
  double shift_deg = 0.0;
  bool in_service = true;
  long long line = 0;
};

struct PowerCase {
  std::string path;    // for messages
  std::string format;  // "MATPOWER" or "IEEE CDF"
  double baseMVA = 100.0;
  bool has_names = false;
  std::vector<CaseBus> buses;
  std::vector<CaseGenerator> generators;
  std::vector<CaseBranch> branches;
};

// Text of the case file as a message shows it: printable ASCII as it is, any
// other byte as \xNN, cut after 40 bytes.
std::string shown(const std::string& text);

// Bad case data: throws the bad-input Error "path:line: message".
[[noreturn]] void case_error(const std::string& path, long long line, const std::string& message);

// Reads either format, told apart by the content.  Throws the bad-input Error.
PowerCase read_power_case(const std::string& text, const std::string& path);

}  // namespace windflow
