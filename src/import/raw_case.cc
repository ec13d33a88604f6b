#include "import/raw_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "import/convert.h"
#include "import/raw_dc.h"
#include "import/raw_lines.h"
#include "import/raw_records.h"
#include "import/raw_sections.h"
#include "import/raw_places.h"
#include "import/raw_topology.h"
#include "import/raw_transformer.h"
#include "input/token_reader.h"
#include "model/error.h"

namespace windflow {
namespace {

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

class RawReader {
 public:
  RawReader(const std::string& text, const std::string& path) : lines_(split_lines(text, path)), path_(path) {}

  PowerCase read() {
    c_.path = path_;
    c_.has_names = true;
    std::size_t k = 0;
    while (k < lines_.size() && is_annotation(lines_[k])) ++k;
    if (k == lines_.size()) case_error(path_, 1, "the file is empty");
    identification(k);
    if (k + 2 >= lines_.size()) case_error(path_, line_of(k), "the file ends within its two title lines");
    for (std::size_t t = k + 1; t <= k + 2; ++t)
      if (reads_as_record(lines_[t]))
        case_error(path_, line_of(t), "the title line reads as a record (" + shown(lines_[t]) +
                                          "): the file seems to lack its two title lines after the first");
    next_ = k + 3;  // the titles are free text

    const std::vector<Section> sections = sections_of(version_);
    std::size_t s = 0;
    bool quit = false;
    bool in_records = false;  // the section has had a record since its start
    long long last_record = 0;
    while (s < sections.size() && !quit) {
      const std::size_t at = next_record_line();
      if (at == lines_.size()) {
        // A file cut within a section is refused; one that ends where a
        // section would start (no Q, the rest absent) ends its data there.
        if (in_records)
          case_error(path_, line_of(lines_.size() - 1),
                     std::string("the file ends in the ") + section_name(sections[s]) +
                         " data, without the 0 that closes it or the Q that ends the data");
        std::string absent;
        for (std::size_t k = s; k < sections.size(); ++k) absent += std::string(absent.empty() ? "" : ", ") + section_name(sections[k]);
        c_.notes.push_back("the file ends after its " + (s == 0 ? std::string("titles") : section_name(sections[s - 1]) + std::string(" data")) +
                           " without Q; the sections it leaves out (" + absent + ") are read as empty");
        break;
      }
      const std::vector<RawField> fields = raw_fields(lines_[at], path_, line_of(at));
      next_ = at + 1;
      if (fields.empty()) {
        blank_lines_.push_back({line_of(at), sections[s]});
        continue;
      }
      last_record = line_of(at);
      if (fields.size() == 1 && !fields[0].quoted && fields[0].text == "0") {
        ++s;
        in_records = false;
        continue;
      }
      if (fields.size() == 1 && !fields[0].quoted && fields[0].text == "Q") {
        quit = true;
        break;
      }
      // Version 34 and 35 files without the SYSTEM-WIDE section start with the buses.
      if (sections[s] == Section::kSystemWide && !fields[0].quoted && !fields[0].text.empty() &&
          (std::isdigit(static_cast<unsigned char>(fields[0].text[0])) || fields[0].text[0] == '-')) {
        ++s;
      }
      in_records = true;
      record(sections[s], RawRecord(fields, line_of(at), path_, kind_of(sections[s])));
    }
    if (!quit && s == sections.size()) {  // after the last section only Q may come
      for (std::size_t at = next_record_line(); at < lines_.size(); at = next_record_line()) {
        const std::vector<RawField> fields = raw_fields(lines_[at], path_, line_of(at));
        next_ = at + 1;
        if (fields.empty()) continue;
        if (!(fields.size() == 1 && fields[0].text == "Q"))
          case_error(path_, line_of(at), "after the last section Q ends the data, not " + shown(lines_[at]));
        break;
      }
    }
    blank_line_note(last_record);
    check_tables();
    place_equipment();
    add_star_buses();
    repeated_circuit_note();
    if (converted_loads_ > 0)
      c_.notes.push_back(counted(converted_loads_, "load has", "loads have") +
                         " constant-current or constant-admittance parts, made constant power at the bus voltage "
                         "of the file (the solved one)");
    if (controlled_ > 0)
      c_.notes.push_back(counted(controlled_, "transformer's tap or phase control is", "transformers' tap or phase controls are") +
                         " held at the present ratio and angle");
    return std::move(c_);
  }

 private:
  // Annotation lines stay in lines_, so the index plus one is the line number in the file.
  long long line_of(std::size_t k) const { return static_cast<long long>(k + 1); }

  // The next line that is no annotation or comment line.
  std::size_t next_record_line() {
    std::size_t k = next_;
    while (k < lines_.size() && is_annotation(lines_[k])) ++k;
    return k;
  }

  // Blank lines inside the data are nothing, as other readers take them;
  // those after the last record (a file's trailing empty lines) go unsaid.
  void blank_line_note(long long last_record) {
    constexpr std::size_t kNamed = 8;
    std::vector<std::pair<long long, Section>> inside;
    for (const auto& blank : blank_lines_)
      if (blank.first < last_record) inside.push_back(blank);
    if (inside.empty()) return;
    if (inside.size() == 1) {
      c_.notes.push_back("the blank line " + std::to_string(inside[0].first) + " in the " + section_name(inside[0].second) +
                         " data is skipped");
      return;
    }
    std::string named;
    for (std::size_t k = 0; k < inside.size() && k < kNamed; ++k)
      named += (k == 0 ? "" : ", ") + std::to_string(inside[k].first) + " (" + section_name(inside[k].second) + ")";
    if (inside.size() > kNamed) named += " and " + std::to_string(inside.size() - kNamed) + " more";
    c_.notes.push_back(std::to_string(inside.size()) + " blank lines in the data are skipped: lines " + named);
  }

  // The next record of a nested block (a substation's nodes, devices and
  // terminals), blank lines skipped as in a section.
  RawRecord inside(const std::string& kind) {
    for (;;) {
      const std::size_t at = next_record_line();
      if (at == lines_.size())
        case_error(path_, line_of(lines_.size() - 1), "the file ends within the " + kind + " data of a substation");
      next_ = at + 1;
      std::vector<RawField> fields = raw_fields(lines_[at], path_, line_of(at));
      if (fields.empty()) {
        blank_lines_.push_back({line_of(at), Section::kSubstation});
        continue;
      }
      return RawRecord(std::move(fields), line_of(at), path_, kind);
    }
  }

  // A record's further lines (transformers, impedance correction tables).
  RawRecord continuation(const RawRecord& first, const std::string& kind) {
    // Annotations between the lines of one record are skipped as well. If the file ends here, the
    // error points to the record's first line. Moving next_ on keeps the main loop from reading
    // this line again as a record.
    const std::size_t at = next_record_line();
    if (at == lines_.size()) first.fail("the file ends within this " + first.kind() + " record");
    next_ = at + 1;
    return RawRecord(raw_fields(lines_[at], path_, line_of(at)), line_of(at), path_, kind);
  }

  static std::string kind_of(Section s) {
    switch (s) {
      case Section::kBus: return "bus";
      case Section::kLoad: return "load";
      case Section::kFixedShunt: return "fixed shunt";
      case Section::kGenerator: return "generator";
      case Section::kBranch: return "branch";
      case Section::kSwitchingDevice: return "switching device";
      case Section::kTransformer: return "transformer";
      case Section::kSwitchedShunt: return "switched shunt";
      case Section::kImpedanceCorrection: return "impedance correction table";
      case Section::kTwoTerminalDC: return "two-terminal DC line";
      case Section::kVSC: return "VSC DC line";
      case Section::kSubstation: return "substation";
      default: return std::string(section_name(s)) + " record";
    }
  }

  // IC, SBASE, REV, XFRRAT, NXFRAT, BASFRQ / comment
  void identification(std::size_t k) {
    const RawRecord id(raw_fields(lines_[k], path_, line_of(k)), line_of(k), path_, "case identification");
    const long long ic = id.integer(1, "IC", 0);
    if (!id.given(2)) id.fail("the case identification gives no system base SBASE (the base is never assumed)");
    c_.baseMVA = id.real(2, "SBASE", 0.0);
    if (!(c_.baseMVA > 0)) id.fail("the system base SBASE must be above 0, not " + id.text(2));
    version_ = static_cast<int>(id.integer(3, "REV", revision_in_comment(lines_[k])));
    if (version_ == 0)
      id.fail("the case identification gives no revision REV (field 3) and its comment names none (PSS/E-33)");
    if (version_ < 32 || version_ > 35)
      id.fail("revision " + std::to_string(version_) + " of the RAW format: versions 32, 33, 34 and 35 are read");
    c_.format = "PSS/E RAW v" + std::to_string(version_);
    if (ic == 1) c_.notes.push_back("IC = 1: the file calls itself a change to a working case; it is read as a whole case");
    else if (ic != 0) id.fail("IC must be 0 (a base case) or 1, not " + id.text(1));
  }

  // Finds the bus named in the given field, or fails at the record's line. The reference points
  // into c_.buses and becomes invalid when that vector grows, so it must not be kept beyond the
  // record.
  CaseBus& bus_of(const RawRecord& r, std::size_t field, const char* name) {
    const long long number = r.bus(field, name);
    const auto it = index_.find(number);
    if (it == index_.end()) r.fail("the " + r.kind() + " is at bus " + std::to_string(number) + ", which the BUS data do not have");
    return c_.buses[it->second];
  }

  void unique(const RawRecord& r, const std::string& key) {
    // emplace leaves an existing entry alone, so on a duplicate it->second is still the line of
    // the first record.
    const auto [it, fresh] = ids_.emplace(r.kind() + "\n" + key, r.line());
    if (!fresh) r.fail("the " + r.kind() + " " + key + " is given a second time (first at line " + std::to_string(it->second) + ")");
  }

  // A record's own name where its first field is one (DC lines, FACTS
  // devices), else its bus and identifier.
  static std::string record_name(const RawRecord& r) {
    if (r.quoted(1) || !r.given(2)) return shown(r.text(1));
    return shown(r.text(1)) + " " + shown(r.text(2));
  }

  void record(Section s, const RawRecord& r) {
    if (const char* why = unrepresentable(s))
      r.fail(std::string("the ") + section_name(s) + " data hold " + why + " (" + record_name(r) +
             "); remove the record to import the rest of the case");
    switch (s) {
      case Section::kBus: bus(r); break;
      case Section::kLoad: load(r); break;
      case Section::kFixedShunt: fixed_shunt(r); break;
      case Section::kGenerator: generator(r); break;
      case Section::kBranch: branch(r); break;
      case Section::kSwitchingDevice: switching_device(r); break;
      case Section::kTransformer: transformer(r); break;
      case Section::kImpedanceCorrection: impedance_correction(r); break;
      case Section::kTwoTerminalDC: dc_link(r, false); break;
      case Section::kVSC: dc_link(r, true); break;
      case Section::kSwitchedShunt: switched_shunt(r); break;
      case Section::kSubstation: substations_.push_back(raw_substation(r, [this](const std::string& kind) { return inside(kind); })); break;
      default: break;  // system-wide settings, areas, zones, owners, transfers, multi-section groupings
    }
  }

  // I, NAME, BASKV, IDE, AREA, ZONE, OWNER, VM, VA, NVHI, NVLO, EVHI, EVLO
  void bus(const RawRecord& r) {
    CaseBus b;
    b.line = r.line();
    b.number = r.bus(1, "I");
    b.name = r.text(2);
    b.base_kV = r.real(3, "BASKV", 0.0);
    const long long ide = r.integer(4, "IDE", 1);
    if (ide < 1 || ide > 4) r.fail("bus type IDE must be 1 (load), 2 (generator), 3 (swing) or 4 (isolated), not " + r.text(4));
    b.type = static_cast<int>(ide);  // the MATPOWER codes are PSS/E's
    b.Vm = r.real(8, "VM", 1.0);
    b.Va_deg = r.real(9, "VA", 0.0);
    // The test has to come before index_ is written; otherwise the line of the first record would
    // be lost and two buses would share one number. The index stored is the size before push_back,
    // which is the place the new bus takes.
    if (index_.count(b.number))
      r.fail("bus " + std::to_string(b.number) + " is given a second time (first at line " +
             std::to_string(c_.buses[index_[b.number]].line) + ")");
    index_[b.number] = c_.buses.size();
    c_.buses.push_back(b);
  }

  // I, ID, STATUS, AREA, ZONE, PL, QL, IP, IQ, YP, YQ, OWNER, SCALE, INTRPT[, DGENP, DGENQ, DGENF[, LOADTYPE]]
  void load(const RawRecord& r) {
    CaseBus& b = bus_of(r, 1, "I");
    unique(r, std::to_string(b.number) + " '" + upper_id(r.text(2, "1")) + "'");
    if (r.integer(3, "STATUS", 1) == 0) return;
    const double PL = r.real(6, "PL", 0.0), QL = r.real(7, "QL", 0.0);
    const double IP = r.real(8, "IP", 0.0), IQ = r.real(9, "IQ", 0.0);
    const double YP = r.real(10, "YP", 0.0), YQ = r.real(11, "YQ", 0.0);
    if (version_ >= 34 && r.integer(17, "DGENF", 0) != 0 && (r.real(15, "DGENP", 0.0) != 0.0 || r.real(16, "DGENQ", 0.0) != 0.0))
      r.fail("the load carries distributed generation (DGENF = 1, DGENP, DGENQ), which is not read; "
             "give it as a generator of its own to import the case");
    // P = PL + IP V + YP V², Q = QL + IQ V - YQ V² (YQ < 0 inductive), at the solved V.
    const double V = b.Vm;
    if (IP != 0.0 || IQ != 0.0 || YP != 0.0 || YQ != 0.0) {
      if (!(V > 0))
        r.fail("the load has constant-current or constant-admittance parts, but bus " + std::to_string(b.number) +
               " gives no voltage above 0 (VM) at which to make them constant power");
      ++converted_loads_;
    }
    attach(b.number, "L", r, PL + IP * V + YP * V * V, QL + IQ * V - YQ * V * V, 0.0, 0.0);
  }

  // I, ID, STATUS, GL, BL
  void fixed_shunt(const RawRecord& r) {
    CaseBus& b = bus_of(r, 1, "I");
    unique(r, std::to_string(b.number) + " '" + upper_id(r.text(2, "1")) + "'");
    if (r.integer(3, "STATUS", 1) == 0) return;
    attach(b.number, "F", r, 0.0, 0.0, r.real(4, "GL", 0.0) / c_.baseMVA, r.real(5, "BL", 0.0) / c_.baseMVA);
  }

  void generator(const RawRecord& r) {
    const CaseBus& b = bus_of(r, 1, "I");
    unique(r, std::to_string(b.number) + " '" + upper_id(r.text(2, "1")) + "'");
    // Version 35 put NREG at 9, which moved MBASE and all after it by one,
    // and BASLOD at 20.
    const std::size_t shift = version_ == 35 ? 1 : 0;
    const std::size_t stat = 15 + shift, pt = 17 + shift, pb = 18 + shift;
    const std::size_t wmod = version_ == 35 ? 29 : 27;
    CaseGenerator g;
    g.line = r.line();
    g.bus = b.number;
    g.Pg = r.real(3, "PG", 0.0);
    g.Qg = r.real(4, "QG", 0.0);
    g.Qmax = r.real(5, "QT", 9999.0);
    g.Qmin = r.real(6, "QB", -9999.0);
    g.Vg = r.real(7, "VS", 1.0);
    g.Pmax = r.real(pt, "PT", 9999.0);
    g.Pmin = r.real(pb, "PB", -9999.0);
    // At a disconnected bus a generator is out with it: the case model leaves
    // it out, with a note, as it does a generator at an isolated bus of any format.
    g.in_service = r.integer(stat, "STAT", 1) != 0;
    if (g.in_service && b.type != kCaseIsolated) {
      const long long ireg = r.integer(8, "IREG", 0);
      if (ireg != 0 && ireg != b.number && b.type == kCasePV) g.regulated_bus = regulated_bus(r, b, ireg);
      g.share_percent = r.real(16 + shift, "RMPCT", 100.0);
      const long long mode = r.integer(wmod, "WMOD", 0);
      if (mode == 2 || mode == 3)
        r.fail("the generator's reactive power follows its power factor WPF (WMOD = " + std::to_string(mode) +
               "), which is not read; give WMOD 0 or 1 with QT and QB as its limits");
      if (mode < 0 || mode > 3) r.fail("WMOD must be 0 to 3, not " + r.text(wmod));
    }
    places_.generator(c_, g, "M '" + upper_id(r.text(2, "1")) + "'", "the generator " + std::to_string(b.number) + " '" + upper_id(r.text(2, "1")) + "'");
  }

  // IREG names "a remote type 1 or 2 bus whose voltage is to be regulated by
  // this plant"; where it names any other bus, or none, the plant holds its
  // own (returns 0).
  long long regulated_bus(const RawRecord& r, const CaseBus& b, long long ireg) {
    const std::string generator = "the generator " + std::to_string(b.number) + " '" + upper_id(r.text(2, "1")) + "' (line " +
                                  std::to_string(r.line()) + ")";
    const auto it = index_.find(ireg);
    const int type = it == index_.end() ? 0 : c_.buses[it->second].type;
    if (type == kCasePQ || type == kCasePV) return ireg;
    const std::string what = type == 0 ? "which the BUS data do not have"
                             : type == kCaseReference ? "a swing bus"
                                                      : "an isolated bus";
    c_.notes.push_back(generator + " regulates bus " + std::to_string(ireg) + " (IREG), " + what + ": it holds its own bus " +
                       std::to_string(b.number) + " at VS, as the format says for an IREG that is no type 1 or 2 bus");
    return 0;
  }

  // A load's, a shunt's or a converter's fixed powers, `type` and `id` as its terminal names it.
  void attach(long long bus, const std::string& type, const RawRecord& r, double Pd, double Qd, double Gs, double Bs,
              const std::string& id = "") {
    const std::string ident = upper_id(id.empty() ? r.text(2, "1") : id);
    places_.power(bus, type + " '" + ident + "'", "the " + r.kind() + " " + std::to_string(bus) + " '" + ident + "'",
                  r.line(), Pd, Qd, Gs, Bs);
  }

  // (I, J, CKT) names a branch, (J, I, CKT) the same one.  Some exporters
  // give parallel circuits one CKT: they are parallel branches all the same.
  void branch_key(const RawRecord& r, std::vector<long long> ends, const std::string& kind) {
    const std::string ckt = upper_id(r.text(kind == "transformer" ? 4 : 3, "1"));
    std::sort(ends.begin(), ends.end());
    std::string key;
    for (long long end : ends) key += (key.empty() ? "" : "-") + std::to_string(end);
    key = kind + " " + key + " '" + ckt + "'";
    std::vector<long long>& lines = circuits_[key];
    lines.push_back(r.line());
    if (lines.size() == 2) repeated_circuits_.push_back(key);
  }

  void repeated_circuit_note() {
    if (repeated_circuits_.empty()) return;
    std::string named;
    int repeats = 0;
    for (const std::string& key : repeated_circuits_) {
      const std::vector<long long>& lines = circuits_[key];
      repeats += static_cast<int>(lines.size()) - 1;
      std::string at;
      for (std::size_t k = 0; k < lines.size(); ++k)
        at += (k == 0 ? "" : k + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[k]);
      named += (named.empty() ? "" : "; ") + key + " at lines " + at;
    }
    c_.notes.push_back(counted(repeats, "circuit repeats", "circuits repeat") +
                       " the identifier of another between the same buses, read as parallel circuits: " + named);
  }

  // v32, v33: I, J, CKT, R, X, B, RATEA, RATEB, RATEC, GI, BI, GJ, BJ, ST, ...
  // v34, v35: I, J, CKT, R, X, B, NAME, RATE1..RATE12, GI, BI, GJ, BJ, ST, ...
  void branch(const RawRecord& r) {
    if (r.integer(2, "J", 1) < 0)
      r.fail("the branch's bus J is negative (an old way to mark the metered end); write it positive and give MET");
    CaseBranch br;
    br.line = r.line();
    br.from = bus_of(r, 1, "I").number;
    br.to = bus_of(r, 2, "J").number;
    branch_key(r, {br.from, br.to}, "branch");
    br.r = r.real(4, "R", 0.0);
    br.x = r.required_real(5, "X");
    br.b = r.real(6, "B", 0.0);
    const std::size_t shunts = version_ <= 33 ? 10 : 20;
    const std::size_t rating = version_ <= 33 ? 7 : 8;  // RATEA, RATEB, RATEC or RATE1, RATE2, RATE3
    br.rate_MVA = r.real(rating, "rating", 0.0);
    br.rate_B_MVA = r.real(rating + 1, "rating", 0.0);
    br.rate_C_MVA = r.real(rating + 2, "rating", 0.0);
    br.in_service = r.integer(shunts + 4, "ST", 1) != 0;
    places_.branch(c_, br, "B", upper_id(r.text(3, "1")), r.real(shunts, "GI", 0.0), r.real(shunts + 1, "BI", 0.0),
               r.real(shunts + 2, "GJ", 0.0), r.real(shunts + 3, "BJ", 0.0));
  }

  // I, J, CKT, X, RATE1..RATE12, STAT, NSTAT, MET, STYPE, NAME
  void switching_device(const RawRecord& r) {
    CaseBranch br;
    br.line = r.line();
    br.from = bus_of(r, 1, "I").number;
    br.to = bus_of(r, 2, "J").number;
    branch_key(r, {br.from, br.to}, "switching device");
    br.x = r.real(4, "X", 0.0);
    br.rate_MVA = r.real(5, "RATE1", 0.0);
    br.rate_B_MVA = r.real(6, "RATE2", 0.0);
    br.rate_C_MVA = r.real(7, "RATE3", 0.0);
    br.in_service = r.integer(17, "STAT", 1) != 0;
    if (br.in_service && br.x == 0.0)
      r.fail("a closed switching device of no impedance (X = 0) joins its buses into one; give it its small X "
             "(PSS/E's threshold is 0.0001) or merge the buses");
    places_.branch(c_, br, "B", upper_id(r.text(3, "1")));
  }

  void transformer(const RawRecord& head) {
    const bool three = head.integer(3, "K", 0) != 0;
    std::vector<RawRecord> lines = {head};
    for (int k = 0; k < (three ? 4 : 3); ++k) lines.push_back(continuation(head, "transformer"));
    const long long I = bus_of(head, 1, "I").number;
    const long long J = bus_of(head, 2, "J").number;
    if (three) bus_of(head, 3, "K");
    if (three)
      branch_key(head, {I, J, head.bus(3, "K")}, "transformer");
    else
      branch_key(head, {I, J}, "transformer");
    if (three && max_bus_ == 0) {  // star buses above every bus number: 10^ceil(log10(max + 1)) + k
      for (const CaseBus& b : c_.buses) max_bus_ = std::max(max_bus_, b.number);
      star_base_ = 1;
      while (star_base_ <= max_bus_) star_base_ *= 10;
    }
    const long long star = three ? star_base_ + static_cast<long long>(stars_.size()) + 1 : 0;
    RawTransformer t = raw_transformer(
        lines, version_, c_.baseMVA,
        [this](long long bus) { return c_.buses[index_.at(bus)].base_kV; }, star);
    for (long long table : t.tables) table_uses_.push_back({table, head.line()});
    if (t.controlled) ++controlled_;
    const std::string ckt = upper_id(head.text(4, "1"));
    if (!three) {
      // The magnetising admittance sits at bus I, winding 1's end.
      places_.branch(c_, t.branches[0], "2", ckt, t.mag_bus != 0 ? t.mag_g : 0.0, t.mag_bus != 0 ? t.mag_b : 0.0);
    } else {
      // Each winding's branch runs from its bus to the star; its terminal
      // names the other two buses.
      const long long K = head.bus(3, "K");
      const long long others[3][2] = {{J, K}, {I, K}, {I, J}};
      for (int w = 0; w < 3; ++w) {
        const CaseBranch& br = t.branches[w];
        const std::string key = "3 " + std::to_string(std::min(others[w][0], others[w][1])) + " " +
                                std::to_string(std::max(others[w][0], others[w][1])) + " '" + ckt + "'";
        const std::string what = "the transformer " + std::to_string(I) + "-" + std::to_string(J) + "-" +
                                 std::to_string(K) + " '" + ckt + "'";
        const bool magnetised = w == 0 && t.mag_bus != 0;
        places_.winding(c_, br, key, what, magnetised ? t.mag_g : 0.0, magnetised ? t.mag_b : 0.0);
      }
    }
    if (t.has_star) stars_.push_back(t.star);
  }

  // A DC link, three lines: each converter a fixed power at its bus, added to
  // the bus's load, or (a VSC converter holding its bus's voltage) a
  // generator of the case at a PV bus.
  void dc_link(const RawRecord& head, bool vsc) {
    const std::vector<RawRecord> lines = {head, continuation(head, head.kind()), continuation(head, head.kind())};
    const std::string named = "the " + head.kind() + " " + shown(head.text(1)) + " (line " + std::to_string(head.line()) + ")";
    bool isolated = false;
    for (std::size_t k = 1; k < lines.size(); ++k) isolated = isolated || bus_of(lines[k], 1, vsc ? "IBUS" : "IP").type == kCaseIsolated;
    const DcLink link = vsc ? vsc_dc(lines)
                            : two_terminal_dc(lines, [this](long long bus) { return c_.buses[index_.at(bus)].Vm; });
    if (link.blocked || isolated) {
      c_.notes.push_back(named + " is " + (link.blocked ? link.why_blocked : "at an isolated bus") + " and dropped");
      return;
    }
    std::string powers;
    const std::string key = std::string(vsc ? "V" : "D") + " '" + upper_id(link.name) + "'";
    for (const DcConverter& at : link.converters) {
      CaseBus& b = c_.buses[index_.at(at.bus)];
      powers += std::string(powers.empty() ? "" : ", ") + "bus " + std::to_string(at.bus) +
                (at.P_MW < 0 ? " draws " : " takes in ") + fixed(std::fabs(at.P_MW)) + " MW";
      if (at.holds_voltage) {
        CaseGenerator g;
        g.bus = at.bus;
        g.Pg = at.P_MW;
        g.Qmax = at.Qmax_Mvar;
        g.Qmin = at.Qmin_Mvar;
        g.Vg = at.V;
        g.line = at.line;
        places_.generator(c_, g, key, named + "'s converter at bus " + std::to_string(at.bus));
        if (b.type == kCasePQ) b.type = kCasePV;
        powers += " holding its voltage at " + shortest(at.V) + " p.u. (a generator of the case)";
        continue;
      }
      places_.power(at.bus, key, named + "'s converter at bus " + std::to_string(at.bus), at.line, -at.P_MW, -at.Q_Mvar,
                    0.0, 0.0);
      powers += std::string(" and ") + (at.Q_Mvar <= 0 ? "draws " : "takes in ") + fixed(std::fabs(at.Q_Mvar)) +
                " Mvar (added to its load)";
    }
    c_.notes.push_back(named + " is read at the file's operating point: " + powers);
  }

  static std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
  }

  // v32, v33: I, T1, F1, ... T11, F11.  v34, v35: I, T1, Re(F1), Im(F1), ... over
  // several lines, closed by 0.0, 0.0, 0.0.
  void impedance_correction(const RawRecord& first) {
    const long long number = first.integer(1, "I", 0);
    bool identity = true;
    if (version_ <= 33) {
      for (std::size_t k = 3; k <= first.size(); k += 2)
        if (first.given(k) && first.real(k, "F", 1.0) != 1.0 && first.real(k - 1, "T", 0.0) != 0.0) identity = false;
      tables_[number] = identity;
      return;
    }
    RawRecord line = first;
    std::size_t k = 2;
    for (;;) {
      for (; k + 2 <= line.size(); k += 3) {
        const double T = line.real(k, "T", 0.0), re = line.real(k + 1, "Re(F)", 0.0), im = line.real(k + 2, "Im(F)", 0.0);
        if (T == 0.0 && re == 0.0 && im == 0.0) {
          tables_[number] = identity;
          return;
        }
        if (re != 1.0 || im != 0.0) identity = false;
      }
      line = continuation(first, "impedance correction table");
      k = 1;
    }
  }

  // A transformer whose impedance a table changes with its tap cannot be
  // read at its nominal impedance.
  void check_tables() const {
    for (const auto& [table, line] : table_uses_) {
      // Looks up with find because this method is const and a missing table has to be told from
      // one whose factors are not all 1.
      const auto it = tables_.find(table);
      if (it == tables_.end())
        case_error(path_, line, "the transformer names impedance correction table " + std::to_string(table) +
                                    " (TAB), which the file does not have");
      if (!it->second)
        case_error(path_, line, "the transformer's impedance follows impedance correction table " + std::to_string(table) +
                                    " (TAB), whose factors are not applied; set TAB to 0 to import its nominal impedance");
    }
  }

  // The node-breaker topology, then every element at its bus (the star
  // buses of three-winding transformers are not in any substation).
  void place_equipment() {
    std::vector<long long> stars;
    for (const CaseBus& s : stars_) stars.push_back(s.number);
    places_.place(c_, substations_, stars);
    index_.clear();
    for (std::size_t k = 0; k < c_.buses.size(); ++k) index_[c_.buses[k].number] = k;
  }

  void add_star_buses() {
    for (CaseBus& star : stars_) {
      if (index_.count(star.number))
        case_error(path_, star.line, "the star bus number " + std::to_string(star.number) + " is taken");
      index_[star.number] = c_.buses.size();
      c_.buses.push_back(star);
    }
  }

  // v32, v33, v34: I, MODSW, ADJM, STAT, VSWHI, VSWLO, SWREM, RMPCT, RMIDNT, BINIT, ...
  // v35: I, ID, MODSW, ADJM, STAT, VSWHI, VSWLO, SWREG, NREG, RMPCT, RMIDNT, BINIT, ...
  void switched_shunt(const RawRecord& r) {
    CaseBus& b = bus_of(r, 1, "I");
    const bool v35 = version_ == 35;
    unique(r, std::to_string(b.number) + (v35 ? " '" + upper_id(r.text(2, "1")) + "'" : ""));
    if (r.integer(v35 ? 5 : 4, "STAT", 1) == 0) return;
    // its present setting; before v35 a bus has one switched shunt, of no ID
    attach(b.number, "S", r, 0.0, 0.0, 0.0, r.real(v35 ? 12 : 10, "BINIT", 0.0) / c_.baseMVA, v35 ? r.text(2, "1") : "1");
  }

  std::vector<std::string> lines_;
  const std::string& path_;
  PowerCase c_;
  int version_ = 0;
  std::size_t next_ = 0;
  std::map<long long, std::size_t> index_;  // bus number to its place in c_.buses
  std::map<std::string, long long> ids_;    // records that must be unique, with their line
  std::map<std::string, std::vector<long long>> circuits_;  // the lines of each branch's identifier
  std::vector<std::string> repeated_circuits_;              // identifiers given more than once, in file order
  std::map<long long, bool> tables_;        // impedance correction tables: all factors 1?
  std::vector<std::pair<long long, long long>> table_uses_;
  std::vector<CaseBus> stars_;
  std::vector<RawSubstation> substations_;
  RawPlaces places_;  // every element's place, with what it adds there
  std::vector<std::pair<long long, Section>> blank_lines_;  // line, and the section it is in
  // 0 until the first three-winding transformer sets it together with star_base_.
  long long max_bus_ = 0;
  long long star_base_ = 0;
  int converted_loads_ = 0;
  int controlled_ = 0;
};

}  // namespace

bool looks_like_raw(const std::string& text) {
  // The first line that is no annotation, "" if none (the text is not copied).
  std::string line;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t end = std::min(text.find('\n', k), text.size());
    line.assign(text, k, end - k);
    k = end + 1;
    if (!is_annotation(line)) break;
    line.clear();
  }
  const std::string path;
  try {
    const std::vector<RawField> fields = raw_fields(line, path, 1);
    if (fields.size() < 2 || fields.size() > 6) return false;
    double value = 0.0;
    for (const RawField& f : fields)
      if (f.quoted || (!f.text.empty() && !parse_decimal(f.text, value))) return false;
    return fields[0].text == "0" || fields[0].text == "1";
  } catch (const Error&) {
    return false;
  }
}

PowerCase read_raw_case(const std::string& text, const std::string& path) { return RawReader(text, path).read(); }

}  // namespace windflow
