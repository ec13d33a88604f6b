#include "import/matpower_case.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "import/matpower_code.h"
#include "import/matpower_columns.h"
#include "import/matpower_lexer.h"
#include "input/token_reader.h"

namespace windflow {
namespace {

using namespace matpower;

class Parser {
 public:
  Parser(std::vector<Token> tokens, const std::string& path) : t_(std::move(tokens)), path_(path) {}

  // Runs the file: literal assignments and the unit conversions after them,
  // in order.  `applied` gets the lines of the conversions.
  Workspace run(std::vector<long long>& applied) {
    Workspace w;
    while (peek().kind != Kind::kEnd) {
      if (peek().kind == Kind::kNewline || is_punct(peek(), ";") || is_punct(peek(), ",")) {
        ++k_;
        continue;
      }
      const Token& first = peek();
      if (first.kind == Kind::kName && first.text == "function") {
        function_line();
        continue;
      }
      if (first.kind == Kind::kName && first.text == "end" && ends_statement(k_ + 1)) {
        ++k_;
        continue;
      }
      if (first.kind == Kind::kName && first.text.rfind("mpc.", 0) == 0 && is_punct(at(k_ + 1), "=")) {
        const std::string name = first.text;
        k_ += 2;
        Value value = literal(first.line);
        if (is_punct(peek(), ";")) ++k_;
        if (!ends_statement(k_)) refuse(first.line);
        if (w.fields.count(name)) case_error(path_, first.line, name + " is assigned a second time");
        w.fields[name] = std::move(value);
        continue;
      }
      const std::size_t end = statement_end(k_);
      if (!run_statement(t_, k_, end, w, path_)) refuse(first.line);
      applied.push_back(first.line);
      k_ = end;
    }
    return w;
  }

 private:
  const Token& peek() const { return t_[k_]; }
  const Token& at(std::size_t k) const { return t_[std::min(k, t_.size() - 1)]; }
  static bool is_punct(const Token& t, const char* p) { return t.kind == Kind::kPunct && t.text == p; }
  bool ends_statement(std::size_t k) const {
    const Token& t = at(k);
    return t.kind == Kind::kNewline || t.kind == Kind::kEnd || is_punct(t, ",");
  }

  // Where a statement of code ends: a line end, or ; or , outside brackets.
  std::size_t statement_end(std::size_t k) const {
    int depth = 0;
    for (; k < t_.size(); ++k) {
      const Token& t = t_[k];
      if (t.kind == Kind::kNewline || t.kind == Kind::kEnd) break;
      if (t.kind != Kind::kPunct) continue;
      if (t.text == "(" || t.text == "[" || t.text == "{") ++depth;
      if ((t.text == ")" || t.text == "]" || t.text == "}") && depth > 0) --depth;
      if (depth == 0 && (t.text == ";" || t.text == ",")) break;
    }
    return k;
  }

  [[noreturn]] void refuse(long long line) const {
    case_error(path_, line,
               std::string("not a literal assignment, nor a unit conversion of a column that windflow-import "
                           "runs (a column of a matrix multiplied or divided by a number): ") +
                   kSaveAsLiteral);
  }

  // function mpc = name   (version 2; version 1 returns several matrices)
  void function_line() {
    const long long line = peek().line;
    ++k_;
    if (peek().kind != Kind::kName || !is_punct(at(k_ + 1), "=") || at(k_ + 2).kind != Kind::kName)
      case_error(path_, line, "only MATPOWER version 2 case files (function mpc = name) can be read");
    k_ += 3;
    if (is_punct(peek(), "(") && is_punct(at(k_ + 1), ")")) k_ += 2;
    if (!ends_statement(k_)) case_error(path_, line, "only MATPOWER version 2 case files (function mpc = name) can be read");
  }

  bool number_of(const Token& t, double& value) {
    if (t.kind == Kind::kNumber) {
      if (!parse_decimal(t.text, value)) case_error(path_, t.line, "not a number: " + shown(t.text));
      return true;
    }
    if (t.kind == Kind::kName) {
      if (t.text == "Inf" || t.text == "inf") value = HUGE_VAL;
      else if (t.text == "NaN" || t.text == "nan") value = NAN;
      else return false;
      return true;
    }
    if (t.kind == Kind::kPunct && (t.text == "-" || t.text == "+") && at(k_ + 1).kind == Kind::kName &&
        (at(k_ + 1).text == "Inf" || at(k_ + 1).text == "inf")) {
      value = t.text == "-" ? -HUGE_VAL : HUGE_VAL;
      ++k_;
      return true;
    }
    // Outside brackets a sign is a token of its own: mpc.x = -5;
    if (t.kind == Kind::kPunct && (t.text == "-" || t.text == "+") && at(k_ + 1).kind == Kind::kNumber &&
        at(k_ + 1).text[0] != '-' && at(k_ + 1).text[0] != '+') {
      if (!parse_decimal(at(k_ + 1).text, value)) case_error(path_, t.line, "not a number: " + shown(at(k_ + 1).text));
      if (t.text == "-") value = -value;
      ++k_;
      return true;
    }
    return false;
  }

  Value literal(long long line) {
    Value v;
    v.line = line;
    const Token& t = peek();
    if (t.kind == Kind::kString) {
      v.kind = Value::kString;
      v.text = t.text;
      ++k_;
    } else if (number_of(t, v.number)) {
      v.kind = Value::kNumber;
      ++k_;
    } else if (is_punct(t, "[")) {
      v.kind = Value::kMatrix;
      ++k_;
      matrix(v);
    } else if (is_punct(t, "{")) {
      v.kind = Value::kCells;
      ++k_;
      cells(v);
    } else {
      refuse(line);
    }
    return v;
  }

  void matrix(Value& v) {
    std::vector<double> row;
    long long row_line = peek().line;
    auto end_row = [&]() {
      if (row.empty()) return;
      if (!v.rows.empty() && row.size() != v.rows.front().size())
        case_error(path_, row_line,
                   "a matrix row of " + std::to_string(row.size()) + " values where the rows above have " +
                       std::to_string(v.rows.front().size()));
      v.rows.push_back(row);
      v.row_lines.push_back(row_line);
      row.clear();
    };
    for (;;) {
      const Token& t = peek();
      if (t.kind == Kind::kEnd) case_error(path_, v.line, "a matrix without its closing ]");
      if (is_punct(t, "]")) {
        end_row();
        ++k_;
        return;
      }
      if (t.kind == Kind::kNewline || is_punct(t, ";")) {
        end_row();
        ++k_;
        row_line = peek().line;
        continue;
      }
      if (is_punct(t, ",")) {
        ++k_;
        continue;
      }
      double value = 0.0;
      if (!number_of(t, value)) {
        if (t.kind == Kind::kPunct) case_error(path_, t.line, "not a number in a matrix: " + shown(t.text));
        refuse(t.line);
      }
      if (row.empty()) row_line = t.line;
      row.push_back(value);
      ++k_;
    }
  }

  void cells(Value& v) {
    for (;;) {
      const Token& t = peek();
      if (t.kind == Kind::kEnd) case_error(path_, v.line, "a cell array without its closing }");
      ++k_;
      if (is_punct(t, "}")) return;
      if (t.kind == Kind::kNewline || is_punct(t, ";") || is_punct(t, ",")) continue;
      if (t.kind == Kind::kString) {
        v.cells.push_back(t.text);
        continue;
      }
      double ignored = 0.0;
      --k_;
      if (!number_of(peek(), ignored)) refuse(t.line);
      ++k_;
      v.cells.push_back("");
    }
  }

  std::vector<Token> t_;
  std::size_t k_ = 0;
  const std::string& path_;
};

const Value& required(const std::map<std::string, Value>& fields, const std::string& name, const std::string& path) {
  const auto it = fields.find(name);
  if (it == fields.end()) case_error(path, 1, "the case gives no " + name);
  return it->second;
}

void check_columns(const Value& v, const std::string& name, std::size_t at_least, const std::string& path) {
  if (v.kind != Value::kMatrix) case_error(path, v.line, name + " is not a matrix");
  if (!v.rows.empty() && v.rows.front().size() < at_least)
    case_error(path, v.row_lines.front(),
               name + " rows need at least " + std::to_string(at_least) + " columns, this one has " +
                   std::to_string(v.rows.front().size()));
}

long long bus_number(double value, const std::string& what, const std::string& path, long long line) {
  if (!(value >= 1 && value < 1e9) || value != std::floor(value))
    case_error(path, line, what + " must be a positive whole number, not " + std::to_string(value));
  return static_cast<long long>(value);
}

// A row of a matrix indexed by MATPOWER's column names, from 1.
struct Row {
  const std::vector<double>& values;
  double operator[](int column) const { return values[column - 1]; }
};

void finite(double value, const std::string& what, const std::string& path, long long line) {
  if (!std::isfinite(value)) case_error(path, line, what + " is not a finite number");
}

}  // namespace

bool looks_like_matpower(const std::string& text) { return text.find("mpc.") != std::string::npos; }

PowerCase read_matpower_case(const std::string& text, const std::string& path) {
  Parser parser(matpower_tokens(text, path), path);
  std::vector<long long> applied;
  const std::map<std::string, Value> fields = parser.run(applied).fields;
  PowerCase c;
  c.path = path;
  c.format = "MATPOWER";
  if (!applied.empty())
    c.notes.push_back("applied the " + std::to_string(applied.size()) + " unit conversions the case makes after its data (lines " +
                      std::to_string(applied.front()) + " to " + std::to_string(applied.back()) + ")");
  const auto version = fields.find("mpc.version");
  if (version != fields.end() && !(version->second.kind == Value::kString && version->second.text == "2"))
    case_error(path, version->second.line, "only MATPOWER version 2 case files can be read");
  const Value& base = required(fields, "mpc.baseMVA", path);
  if (base.kind != Value::kNumber || !(base.number > 0) || !std::isfinite(base.number))
    case_error(path, base.line, "mpc.baseMVA must be a number above 0");
  c.baseMVA = base.number;

  const Value& bus = required(fields, "mpc.bus", path);
  check_columns(bus, "mpc.bus", kBusColumns, path);
  for (std::size_t r = 0; r < bus.rows.size(); ++r) {
    const Row row{bus.rows[r]};
    const long long line = bus.row_lines[r];
    CaseBus b;
    b.line = line;
    b.number = bus_number(row[BUS_I], "the bus number", path, line);
    const double type = row[BUS_TYPE];
    if (type != kCasePQ && type != kCasePV && type != kCaseReference && type != kCaseIsolated)
      case_error(path, line, "bus type must be 1 (PQ), 2 (PV), 3 (reference) or 4 (isolated), not " +
                                 std::to_string(type));
    b.type = static_cast<int>(type);
    for (int col : {PD, QD, GS, BS, VM, VA}) finite(row[col], "column " + std::to_string(col) + " of the bus", path, line);
    b.Pd = row[PD];
    b.Qd = row[QD];
    b.Gs = row[GS] / c.baseMVA;
    b.Bs = row[BS] / c.baseMVA;
    b.Vm = row[VM];
    b.Va_deg = row[VA];
    b.base_kV = row[BASE_KV];
    c.buses.push_back(b);
  }
  const auto names = fields.find("mpc.bus_name");
  if (names != fields.end()) {
    if (names->second.kind != Value::kCells || names->second.cells.size() != c.buses.size())
      case_error(path, names->second.line, "mpc.bus_name must give one name for each bus");
    for (std::size_t k = 0; k < c.buses.size(); ++k) c.buses[k].name = names->second.cells[k];
    c.has_names = true;
  }

  const Value& gen = required(fields, "mpc.gen", path);
  check_columns(gen, "mpc.gen", kGenColumns, path);
  for (std::size_t r = 0; r < gen.rows.size(); ++r) {
    const Row row{gen.rows[r]};
    const long long line = gen.row_lines[r];
    CaseGenerator g;
    g.line = line;
    g.bus = bus_number(row[GEN_BUS], "the generator's bus", path, line);
    g.in_service = row[GEN_STATUS] > 0;
    if (g.in_service)
      for (int col : {PG, QG, VG}) finite(row[col], "column " + std::to_string(col) + " of the generator", path, line);
    g.Pg = row[PG];
    g.Qg = row[QG];
    g.Qmax = row[QMAX];
    g.Qmin = row[QMIN];
    g.Vg = row[VG];
    g.Pmax = row[PMAX];
    g.Pmin = row[PMIN];
    c.generators.push_back(g);
  }

  const Value& branch = required(fields, "mpc.branch", path);
  check_columns(branch, "mpc.branch", kBranchColumns, path);
  for (std::size_t r = 0; r < branch.rows.size(); ++r) {
    const Row row{branch.rows[r]};
    const long long line = branch.row_lines[r];
    CaseBranch br;
    br.line = line;
    br.from = bus_number(row[F_BUS], "the branch's from bus", path, line);
    br.to = bus_number(row[T_BUS], "the branch's to bus", path, line);
    br.in_service = row[BR_STATUS] > 0;
    if (br.in_service)
      for (int col : {BR_R, BR_X, BR_B, TAP, SHIFT})
        finite(row[col], "column " + std::to_string(col) + " of the branch", path, line);
    br.r = row[BR_R];
    br.x = row[BR_X];
    br.b = row[BR_B];
    br.tap = row[TAP];
    br.shift_deg = row[SHIFT];
    br.rate_MVA = row[RATE_A];
    c.branches.push_back(br);
  }
  return c;
}

}  // namespace windflow
