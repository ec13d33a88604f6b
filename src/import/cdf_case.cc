/*
 * Reads an IEEE Common Data Format text into a PowerCase. The text is first split into lines; the
 * title line gives the base MVA, then one loop looks for section headings and hands each section
 * to a shared routine that runs a callback on each record until the section's terminator. The loop
 * and that routine move the same line index, so a section leaves it on its terminator. Records are
 * checked for length before their columns are read, and a fault goes to case_error with its line
 * number. Loss zones, interchange and tie lines are skipped, but their terminators are still
 * required.
 */
#include "import/cdf_case.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "input/token_reader.h"

namespace windflow {
namespace {

// A field of a fixed-column record: columns first..last, 1-based, inclusive.
struct Field {
  int first;
  int last;
  // Goes into the error messages as it stands, so it has to read well in the middle of a sentence.
  const char* name;
};

constexpr Field kBusNumber{1, 4, "bus number"};
// Some files start the name in column 6; a blank there costs nothing.
constexpr Field kBusName{6, 17, "name"};
constexpr Field kBusType{25, 26, "type"};
constexpr Field kVoltage{28, 33, "voltage"};
constexpr Field kAngle{34, 40, "angle"};
constexpr Field kLoadMW{41, 49, "load MW"};
constexpr Field kLoadMvar{50, 59, "load Mvar"};
constexpr Field kGenMW{60, 67, "generation MW"};
constexpr Field kGenMvar{68, 75, "generation Mvar"};
constexpr Field kBaseKV{77, 83, "base kV"};
constexpr Field kDesiredVoltage{85, 90, "desired voltage"};
constexpr Field kMaxMvar{91, 98, "maximum Mvar"};
constexpr Field kMinMvar{99, 106, "minimum Mvar"};
constexpr Field kShuntG{107, 114, "shunt G"};
constexpr Field kShuntB{115, 122, "shunt B"};

// Becomes the branch's from end, the end where the model puts the transformer's ratio.
constexpr Field kTapBus{1, 4, "tap bus"};
constexpr Field kZBus{6, 9, "Z bus"};
constexpr Field kBranchType{19, 19, "type"};
constexpr Field kR{20, 29, "R"};
constexpr Field kX{30, 40, "X"};
constexpr Field kCharging{41, 50, "line charging B"};
constexpr Field kRatingA{51, 55, "MVA rating 1"};
constexpr Field kRatingB{57, 61, "MVA rating 2"};
constexpr Field kRatingC{63, 67, "MVA rating 3"};
constexpr Field kRatio{77, 82, "final turns ratio"};
constexpr Field kShift{84, 90, "final angle"};

constexpr Field kBaseMVA{32, 37, "base MVA"};

// The fields each record is read for, in the order they stand.
constexpr Field kBusFields[] = {kBusNumber, kBusName, kBusType, kVoltage, kAngle, kLoadMW, kLoadMvar, kGenMW,
                                kGenMvar, kBaseKV, kDesiredVoltage, kMaxMvar, kMinMvar, kShuntG, kShuntB};
// The field that reaches furthest right must stand last, here column 90 and for buses column 122:
// require_whole names the last element's end as the length a record needs.
constexpr Field kBranchFields[] = {kTapBus, kZBus, kBranchType, kR, kX, kCharging, kRatingA, kRatingB, kRatingC, kRatio, kShift};

// Branch types: 0 a line, 1 a fixed transformer, 2 and 3 transformers whose
// ratio a control moves (frozen at its final value here), 4 a phase shifter.
constexpr int kPhaseShifter = 4;

std::string trimmed(const std::string& s) {
  // A text of blanks alone has no first character to keep and returns empty here, before npos
  // could enter the length computed below.
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// The file's lines with the fixed-column reading on top. Indices count from 0, while the line
// numbers in messages count from 1, hence the k + 1 in each error.
class Lines {
 public:
  Lines(const std::string& text, const std::string& path) : path_(path) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // A carriage return left in place would count towards the record's length in require_whole
      // and stay in the last field, as trimmed strips only blanks and tabs.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Tested before the line is stored, so the list never grows past the limit.
      if (lines_.size() >= kLargestCaseLines)
        case_error(path_, static_cast<long long>(lines_.size()),
                   "more lines than any case file holds (over " + std::to_string(kLargestCaseLines) + ")");
      lines_.push_back(line);
    }
  }
  std::size_t size() const { return lines_.size(); }
  const std::string& operator[](std::size_t k) const { return lines_[k]; }

  // Columns count from 1 and substr from 0: columns 6-9 become substr(5, 4). A line that ends
  // inside the field gives what is there; one that ends before it gives an empty text, since
  // substr throws for a start beyond the end.
  std::string text(std::size_t k, const Field& f) const {
    const std::string& line = lines_[k];
    if (static_cast<std::size_t>(f.first) > line.size()) return "";
    return trimmed(line.substr(f.first - 1, f.last - f.first + 1));
  }
  // A blank field counts as 0, so callers cannot tell it from a written 0. Text that is no number
  // is refused with its columns named.
  double number(std::size_t k, const Field& f) const {
    const std::string t = text(k, f);
    if (t.empty()) return 0.0;
    double value = 0.0;
    if (!parse_decimal(t, value))
      case_error(path_, static_cast<long long>(k + 1),
                 std::string(f.name) + " (columns " + std::to_string(f.first) + "-" + std::to_string(f.last) +
                     ") is not a number: " + shown(t));
    return value;
  }
  // A record that ends inside or before a field it is read for has been cut
  // short (by an editor or a mail program that wraps lines at 80 columns):
  // what stands in the columns left is not what the file meant.
  template <std::size_t N>
  void require_whole(std::size_t k, const Field (&fields)[N], const char* record) const {
    const std::size_t length = lines_[k].size();
    for (const Field& f : fields) {
      // A bus record cut at column 80 passes up to generation Mvar (68-75) and stops at base kV
      // (77-83), reported as inside that field because 80 is not below 77. Trailing blanks count
      // as length, so a blank last field must still be there as blanks.
      if (static_cast<std::size_t>(f.last) <= length) continue;
      case_error(path_, static_cast<long long>(k + 1),
                 "the record ends at column " + std::to_string(length) +
                     (length >= static_cast<std::size_t>(f.first) ? ", inside " : ", before ") + f.name + " (columns " +
                     std::to_string(f.first) + "-" + std::to_string(f.last) + "): a " + record +
                     " record is read to column " + std::to_string(fields[N - 1].last) + ", so this one is cut short");
    }
  }
  // Checked against the range before it becomes an integer: "1e99" fits in
  // four columns.
  long long integer(std::size_t k, const Field& f) const {
    const double value = number(k, f);
    // A blank field passes as 0: a blank bus type therefore reads as PQ, while a blank bus number
    // is refused by the caller's test for at least 1.
    if (value != std::floor(value))
      case_error(path_, static_cast<long long>(k + 1), std::string(f.name) + " is not a whole number: " + shown(text(k, f)));
    if (!(std::fabs(value) < kLargestBusNumber))
      case_error(path_, static_cast<long long>(k + 1), std::string(f.name) + " is out of range: " + shown(text(k, f)));
    return static_cast<long long>(value);
  }

 private:
  // Held by reference: the path given to the constructor must outlive this object.
  const std::string& path_;
  std::vector<std::string> lines_;
};

bool starts_with(const std::string& line, const char* prefix) { return trimmed(line).rfind(prefix, 0) == 0; }

// The code must be followed by a blank or the end of the line. Without that, the -9 that closes
// the interchange section would also match a line starting with -99 or -999.
bool is_terminator(const std::string& line, const char* code) {
  const std::string t = trimmed(line);
  return t.rfind(code, 0) == 0 && (t.size() == std::string(code).size() || t[std::string(code).size()] == ' ');
}

// Columns 32-37 of the title line and nothing else: a number found beside
// them would as likely be the year (columns 39-42) as the base.
double base_mva(const std::string& title, const std::string& path) {
  // Column 32 is index 31; the size test below keeps substr from starting beyond a short title
  // line.
  const std::size_t first = kBaseMVA.first - 1;
  const std::string field =
      title.size() > first ? trimmed(title.substr(first, kBaseMVA.last - kBaseMVA.first + 1)) : std::string();
  double value = 0.0;
  if (field.empty())
    case_error(path, 1, "the title line gives no base MVA: columns 32-37 are blank (the base is never assumed)");
  // Written as a negation so that a NaN would be refused too, since it compares false with
  // everything.
  if (!parse_decimal(field, value) || !(value > 0))
    case_error(path, 1, "the title line's base MVA (columns 32-37) must be a number above 0, not " + shown(field));
  return value;
}

}  // namespace

// Finds the phrase anywhere in the text, whereas read_cdf_case takes it as a heading only at the
// start of a line, after blanks.
bool looks_like_cdf(const std::string& text) { return text.find("BUS DATA FOLLOWS") != std::string::npos; }

PowerCase read_cdf_case(const std::string& text, const std::string& path) {
  const Lines lines(text, path);
  PowerCase c;
  c.path = path;
  c.format = "IEEE CDF";
  c.has_names = true;
  // Must come before the title line is read, because indexing the lines has no bounds check.
  if (lines.size() == 0) case_error(path, 1, "the file is empty");
  c.baseMVA = base_mva(lines[0], path);

  // Set once a section has been read to its terminator, even if it held no records; the checks
  // after the loop test the section's presence, not its content.
  bool buses_read = false;
  bool branches_read = false;
  bool ended = false;
  std::size_t k = 1;
  // Reads the records of a section up to its terminator.
  auto section = [&](const char* terminator, const std::function<void(std::size_t)>& record) {
    // Taken while k still stands on the heading, so that a missing terminator is reported where
    // the section starts and not at the end of the file.
    const long long header = static_cast<long long>(k + 1);
    // Moves the outer loop's own k. On return it stands on the terminator, and the outer loop's
    // increment steps past it.
    for (++k; k < lines.size(); ++k) {
      if (is_terminator(lines[k], terminator)) return;
      if (trimmed(lines[k]).empty()) continue;
      record(k);
    }
    case_error(path, header, std::string("the section that starts here has no closing ") + terminator);
  };
  // Starts at the second line, the title being read already. Sections may come in any order, as no
  // record is checked against another section here.
  for (; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    const long long number = static_cast<long long>(k + 1);
    if (starts_with(line, "BUS DATA FOLLOWS")) {
      section("-999", [&](std::size_t r) {
        lines.require_whole(r, kBusFields, "bus");
        CaseBus b;
        b.line = static_cast<long long>(r + 1);
        b.number = lines.integer(r, kBusNumber);
        if (b.number < 1) case_error(path, b.line, "the bus number must be at least 1");
        b.name = lines.text(r, kBusName);
        const long long type = lines.integer(r, kBusType);
        if (type < 0 || type > 3)
          case_error(path, b.line, "bus type must be 0 or 1 (PQ), 2 (PV) or 3 (swing), not " + std::to_string(type));
        // Types 0 and 1 both become PQ.
        b.type = type == 3 ? kCaseReference : type == 2 ? kCasePV : kCasePQ;
        b.Vm = lines.number(r, kVoltage);
        b.Va_deg = lines.number(r, kAngle);
        b.Pd = lines.number(r, kLoadMW);
        b.Qd = lines.number(r, kLoadMvar);
        b.Gs = lines.number(r, kShuntG);
        b.Bs = lines.number(r, kShuntB);
        b.base_kV = lines.number(r, kBaseKV);
        c.buses.push_back(b);
        // The generation of the record, with its set point, as a generator of the bus.
        const double Pg = lines.number(r, kGenMW);
        const double Qg = lines.number(r, kGenMvar);
        const double desired = lines.number(r, kDesiredVoltage);
        // A PV or swing bus gets a generator even at zero output, because the generator carries
        // the voltage set point. A PQ bus gets one only where the record gives some generation.
        if (type >= 2 || Pg != 0.0 || Qg != 0.0) {
          CaseGenerator g;
          g.bus = b.number;
          g.Pg = Pg;
          g.Qg = Qg;
          // A desired voltage of 0, which is also what a blank field reads as, falls back to the
          // bus's own voltage.
          g.Vg = desired > 0 ? desired : b.Vm;
          g.line = b.line;
          // Limits of 0 and 0 are how the files say "none given".
          const double Qmax = lines.number(r, kMaxMvar);
          const double Qmin = lines.number(r, kMinMvar);
          // One limit other than 0 is enough for both to be taken: 50 and 0 means a range from 0
          // to 50. With both 0 the generator keeps its default limits.
          if (Qmax != 0.0 || Qmin != 0.0) {
            g.Qmax = Qmax;
            g.Qmin = Qmin;
          }
          c.generators.push_back(g);
        }
      });
      buses_read = true;
    } else if (starts_with(line, "BRANCH DATA FOLLOWS")) {
      section("-999", [&](std::size_t r) {
        lines.require_whole(r, kBranchFields, "branch");
        CaseBranch br;
        br.line = static_cast<long long>(r + 1);
        br.from = lines.integer(r, kTapBus);
        br.to = lines.integer(r, kZBus);
        const long long type = lines.integer(r, kBranchType);
        if (type < 0 || type > kPhaseShifter)
          case_error(path, br.line,
                     "branch type must be 0 (line), 1, 2 or 3 (transformer) or 4 (phase shifter), not " +
                         std::to_string(type));
        br.r = lines.number(r, kR);
        br.x = lines.number(r, kX);
        br.b = lines.number(r, kCharging);
        br.rate_MVA = lines.number(r, kRatingA);
        br.rate_B_MVA = lines.number(r, kRatingB);
        br.rate_C_MVA = lines.number(r, kRatingC);
        br.shift_deg = lines.number(r, kShift);
        // Refused by type alone, even where the final angle is 0.
        if (type == kPhaseShifter)
          case_error(path, br.line, "a phase shifter (type 4): the program's format has no phase shift");
        // A line has no ratio; a transformer's tap changer is frozen at its final ratio.
        br.tap = type == 0 ? 0.0 : lines.number(r, kRatio);
        c.branches.push_back(br);
      });
      branches_read = true;
    } else if (starts_with(line, "LOSS ZONES FOLLOWS")) {
      section("-99", [](std::size_t) {});
    } else if (starts_with(line, "INTERCHANGE DATA FOLLOWS")) {
      section("-9", [](std::size_t) {});
    } else if (starts_with(line, "TIE LINES FOLLOW")) {
      section("-999", [](std::size_t) {});
    } else if (starts_with(line, "END OF DATA")) {
      // Stops the loop, so nothing after this line is looked at.
      ended = true;
      break;
    } else if (!trimmed(line).empty()) {
      // Also catches a misspelt heading, which would otherwise drop its whole section without a
      // word.
      case_error(path, number, "a line outside every section: " + shown(trimmed(line)));
    }
  }
  if (!buses_read) case_error(path, 1, "no BUS DATA FOLLOWS section");
  if (!branches_read) case_error(path, 1, "no BRANCH DATA FOLLOWS section");
  if (!ended) case_error(path, static_cast<long long>(lines.size()), "the file ends without END OF DATA");
  return c;
}

}  // namespace windflow
