// A published power-flow case as its file gives it, before conversion: the
// buses with their original numbers, the generators and the branches, each
// with the line it was read from.  Every reader fills it in the MATPOWER
// model's terms, with all a full power flow needs (the branch model with the
// tap at the from end, phase shift and charging, several generators per bus
// with their limits, out-of-service elements, isolated buses, ratings, base
// voltages), so that nothing after the readers depends on the file's format.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace windflow {

// Published cases of every size stay far below these; a device or a binary
// file given by mistake stops at them, before it takes the machine's memory.
constexpr std::size_t kLargestCaseBytes = std::size_t{16} << 20;
constexpr std::size_t kLargestCaseWords = 2000000;  // tokens of a MATPOWER file
constexpr std::size_t kLargestCaseLines = 1000000;  // lines of a CDF or RAW file

// Bus numbers of every format stay below this (PSS/E's largest is 999997);
// a number is checked against it before it becomes an integer.
constexpr double kLargestBusNumber = 1e9;

// Bus types of the MATPOWER model.
constexpr int kCasePQ = 1;
constexpr int kCasePV = 2;
constexpr int kCaseReference = 3;
constexpr int kCaseIsolated = 4;

struct CaseBus {
  long long number = 0;
  int type = kCasePQ;
  double Pd = 0.0;  // MW, constant power
  double Qd = 0.0;  // Mvar
  double Gs = 0.0;  // shunt to ground, per unit on the case's base (B > 0 a capacitor)
  double Bs = 0.0;
  double Vm = 1.0;      // p.u., a starting value
  double Va_deg = 0.0;  // a starting value
  double base_kV = 0.0;  // 0 where the file gives none
  std::string name;
  long long line = 0;
};

struct CaseGenerator {
  long long bus = 0;
  double Pg = 0.0;  // MW
  double Qg = 0.0;  // Mvar
  double Qmax = HUGE_VAL;  // Mvar
  double Qmin = -HUGE_VAL;
  double Pmax = HUGE_VAL;  // MW
  double Pmin = -HUGE_VAL;
  double Vg = 0.0;  // voltage set point, p.u.
  bool in_service = true;
  long long line = 0;
  // The bus whose voltage it holds at Vg where not its own (PSS/E's IREG at
  // a generator bus), 0 for its own; and its share, in percent, of the
  // reactive power that the generators holding that bus give (RMPCT).
  long long regulated_bus = 0;
  double share_percent = 100.0;
};

// The MATPOWER branch: a series impedance with the total charging b split
// half at each end, and an ideal transformer of ratio tap at the from end
// shifting the from side's phase by shift_deg.
struct CaseBranch {
  long long from = 0;  // the ratio side of a transformer
  long long to = 0;
  double r = 0.0;  // per unit on the case's base
  double x = 0.0;
  double b = 0.0;    // total charging
  double tap = 0.0;  // 0: a line (ratio 1)
  double shift_deg = 0.0;
  // The ratings: rate_MVA the long-term one (MATPOWER's RATE_A), the short-term
  // and the emergency ones (RATE_B, RATE_C) beside it; 0: none given.
  double rate_MVA = 0.0;
  double rate_B_MVA = 0.0;
  double rate_C_MVA = 0.0;
  bool in_service = true;
  long long line = 0;
};

struct PowerCase {
  std::string path;    // for messages
  std::string format;  // "MATPOWER", "IEEE CDF" or "PSS/E RAW v33" (34, 35)
  double baseMVA = 100.0;
  bool has_names = false;
  std::vector<CaseBus> buses;
  std::vector<CaseGenerator> generators;
  std::vector<CaseBranch> branches;
  std::vector<std::string> notes;  // what the reader assumed, one line each, for the user
};

// Text of the case file as a message shows it: printable ASCII as it is, any
// other byte as \xNN, cut after 40 bytes.
std::string shown(const std::string& text);

// Bad case data: throws the bad-input Error "path:line: message".
[[noreturn]] void case_error(const std::string& path, long long line, const std::string& message);

// The text of a case file as the readers take it: a UTF-8 byte order mark at
// the start and Ctrl-Z bytes at the end (an old end-of-file mark) removed, and
// every line ended by LF: CR LF becomes LF, and in a file without LF (old Mac
// editors) every CR is a line end.  Line numbers stay those of the file.
std::string normalized_case_text(const std::string& text);

// Reads any of the formats, told apart by the content.  Throws the bad-input Error.
PowerCase read_power_case(const std::string& text, const std::string& path);

// The bytes of a file given as a case (or a farm file beside it), at most
// kLargestCaseBytes of them.  Throws the bad-input Error, for UTF-16 too.
std::string read_case_bytes(const std::string& path);

// read_power_case on the file at `path`.
PowerCase read_power_case_file(const std::string& path);

}  // namespace windflow
