/*
 * Turns the numeric rows of three workspace matrices into the buses, generators and branches of a
 * PowerCase, then checks the case as a whole. Rows come in through take(), one at a time or from a
 * finished workspace through take_all(), and are checked and stored directly in the case that
 * ModelRows refers to. A bad row throws nothing at that point: it is left out and the first
 * message for its matrix is kept. finish_case() must run after the rows are in, since it throws
 * those kept messages and scales the stored bus shunts.
 */
#include "import/matpower_rows.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "import/matpower_columns.h"

namespace windflow {

using namespace matpower;

Matrix matrix_of(const std::string& name) {
  return name == "mpc.bus" ? Matrix::kBus : name == "mpc.gen" ? Matrix::kGen : name == "mpc.branch" ? Matrix::kBranch
                                                                                                   : Matrix::kOther;
}

// A row of a matrix indexed by MATPOWER's column names, from 1.
struct ModelRows::Row {
  // Points at the caller's values without owning them, so a Row is valid only during the take()
  // call that made it.
  const double* values;
  double operator[](int column) const { return values[column - 1]; }
};

namespace {

// A bus, a generator or a branch made in place; a row with a fault adds none.
template <class Item, class Fill>
void add(std::vector<Item>& items, const Fill& fill) {
  // The new item is last in the vector while fill runs, so a partly filled one can be dropped by
  // pop_back and the earlier items stay untouched.
  if (!fill(items.emplace_back())) items.pop_back();
}

const Value& required(const std::map<std::string, Value>& fields, const std::string& name, const std::string& path) {
  const auto it = fields.find(name);
  if (it == fields.end()) case_error(path, 1, "the case gives no " + name);
  return it->second;
}

void check_columns(const Value& v, const std::string& name, std::size_t at_least, const std::string& path) {
  if (v.kind != Value::kMatrix) case_error(path, v.line, name + " is not a matrix");
  // A matrix without rows passes whatever its column count; the row test also guards
  // row_lines.front().
  if (v.rows() > 0 && v.columns < at_least)
    case_error(path, v.row_lines.front(),
               name + " rows need at least " + std::to_string(at_least) + " columns, this one has " +
                   std::to_string(v.columns));
}

}  // namespace

void ModelRows::reserve(Matrix m, std::size_t rows) {
  if (m == Matrix::kBus) c_.buses.reserve(rows);
  if (m == Matrix::kGen) c_.generators.reserve(rows);
  if (m == Matrix::kBranch) c_.branches.reserve(rows);
}

void ModelRows::take(Matrix m, const double* values, std::size_t columns, long long line) {
  const Row row{values};
  if (m == Matrix::kBus && columns >= kBusColumns) add(c_.buses, [&](CaseBus& b) { return bus(row, line, b); });
  if (m == Matrix::kGen && columns >= kGenColumns)
    add(c_.generators, [&](CaseGenerator& g) { return generator(row, line, g); });
  if (m == Matrix::kBranch && columns >= kBranchColumns)
    add(c_.branches, [&](CaseBranch& br) { return branch(row, line, br); });
}

void ModelRows::take_all(const std::map<std::string, Value>& fields) {
  for (const auto& [name, v] : fields) {
    const Matrix m = matrix_of(name);
    if (m == Matrix::kOther || v.kind != Value::kMatrix) continue;
    reserve(m, v.rows());
    // The values lie row after row: with 13 columns, row 2 starts at index 26.
    for (std::size_t r = 0; r < v.rows(); ++r) take(m, &v.values[r * v.columns], v.columns, v.row_lines[r]);
  }
}

void ModelRows::tell(Matrix m) const {
  // The enum value is the index into the three faults, so kOther must not reach here or fault().
  const Fault& f = faults_[static_cast<int>(m)];
  if (!f.message.empty()) case_error(path_, f.line, f.message);
}

// False where the row has a fault: the first of its matrix is kept.
bool ModelRows::fault(Matrix m, long long line, const std::string& message) {
  Fault& f = faults_[static_cast<int>(m)];
  // An empty message marks a free slot, so later faults of the same matrix do not replace the
  // first.
  if (f.message.empty()) f = {line, message};
  return false;
}

bool ModelRows::bus_number(Matrix m, double value, const char* what, long long line, long long& number) {
  // Whole where the value survives a round trip through an integer (within the range).
  if (!(value >= 1 && value < 1e9) || value != static_cast<double>(static_cast<long long>(value)))
    return fault(m, line, what + std::string(" must be a positive whole number, not ") + std::to_string(value));
  number = static_cast<long long>(value);
  return true;
}

namespace {

// "column 3 (PD)": a column by its number and MATPOWER's name.  idx_bus's
// first outputs are the bus types, whose values are column numbers too: a
// column's name is the last of its number.
std::string column_named(Matrix m, int column) {
  // The tables stand in the order bus, branch, generator, unlike Matrix, where kGen comes before
  // kBranch; the enum value cannot serve as the index.
  const IndexFunction& names = kIndexFunctions[m == Matrix::kBus ? 0 : m == Matrix::kBranch ? 1 : 2];
  for (std::size_t k = names.count; k-- > 0;)
    if (names.outputs[k].value == column)
      return "column " + std::to_string(column) + " (" + names.outputs[k].name + ")";
  return "column " + std::to_string(column);
}

}  // namespace

bool ModelRows::finite(Matrix m, const Row& row, std::initializer_list<int> columns, const char* matrix,
                       long long line) {
  for (int col : columns)
    if (!std::isfinite(row[col]))
      return fault(m, line, column_named(m, col) + " of the " + matrix + " is not a finite number");
  return true;
}

bool ModelRows::bus(const Row& row, long long line, CaseBus& b) {
  b.line = line;
  if (!bus_number(Matrix::kBus, row[BUS_I], "the bus number", line, b.number)) return false;
  const double type = row[BUS_TYPE];
  // Compared as doubles, so 1.5 and NaN are refused and the cast below loses nothing.
  if (type != kCasePQ && type != kCasePV && type != kCaseReference && type != kCaseIsolated)
    return fault(Matrix::kBus, line,
                 "bus type must be 1 (PQ), 2 (PV), 3 (reference) or 4 (isolated), not " + std::to_string(type));
  b.type = static_cast<int>(type);
  if (!finite(Matrix::kBus, row, {PD, QD, GS, BS, VM, VA}, "bus", line)) return false;
  b.Pd = row[PD];
  b.Qd = row[QD];
  b.Gs = row[GS];
  b.Bs = row[BS];
  b.Vm = row[VM];
  b.Va_deg = row[VA];
  b.base_kV = row[BASE_KV];
  return true;
}

bool ModelRows::generator(const Row& row, long long line, CaseGenerator& g) {
  g.line = line;
  if (!bus_number(Matrix::kGen, row[GEN_BUS], "the generator's bus", line, g.bus)) return false;
  // Zero, a negative status and NaN all count as out of service.
  g.in_service = row[GEN_STATUS] > 0;
  // Only a generator in service needs finite output and voltage. The limits are copied unchecked,
  // so an infinite one is kept as no limit.
  if (g.in_service && !finite(Matrix::kGen, row, {PG, QG, VG}, "generator", line)) return false;
  g.Pg = row[PG];
  g.Qg = row[QG];
  g.Qmax = row[QMAX];
  g.Qmin = row[QMIN];
  g.Vg = row[VG];
  g.Pmax = row[PMAX];
  g.Pmin = row[PMIN];
  return true;
}

bool ModelRows::branch(const Row& row, long long line, CaseBranch& br) {
  br.line = line;
  // The from bus is checked first, and its fault keeps the to bus from being looked at.
  if (!bus_number(Matrix::kBranch, row[F_BUS], "the branch's from bus", line, br.from) ||
      !bus_number(Matrix::kBranch, row[T_BUS], "the branch's to bus", line, br.to))
    return false;
  br.in_service = row[BR_STATUS] > 0;
  if (br.in_service && !finite(Matrix::kBranch, row, {BR_R, BR_X, BR_B, TAP, SHIFT}, "branch", line)) return false;
  br.r = row[BR_R];
  br.x = row[BR_X];
  br.b = row[BR_B];
  br.tap = row[TAP];
  br.shift_deg = row[SHIFT];
  br.rate_MVA = row[RATE_A];
  br.rate_B_MVA = row[RATE_B];
  br.rate_C_MVA = row[RATE_C];
  return true;
}

void finish_case(PowerCase& c, const std::map<std::string, Value>& fields, const std::vector<long long>& applied,
                 const ModelRows& rows, const std::string& path) {
  c.path = path;
  c.format = "MATPOWER";
  if (applied.size() == 1)
    c.notes.push_back("applied the unit conversion the case makes after its data (line " + std::to_string(applied.front()) + ")");
  else if (applied.size() > 1)
    c.notes.push_back("applied the " + std::to_string(applied.size()) + " unit conversions the case makes after its data (lines " +
                      std::to_string(applied.front()) + " to " + std::to_string(applied.back()) + ")");
  const auto version = fields.find("mpc.version");
  // A file without a version is accepted; one that gives it must give the string '2', as the
  // number 2 is refused.
  if (version != fields.end() && !(version->second.kind == Value::kString && version->second.text == "2"))
    case_error(path, version->second.line, "only MATPOWER version 2 case files can be read");
  const Value& base = required(fields, "mpc.baseMVA", path);
  // Refuses zero, negative, NaN and infinite bases before the shunts are divided by the base.
  if (base.kind != Value::kNumber || !(base.number > 0) || !std::isfinite(base.number))
    case_error(path, base.line, "mpc.baseMVA must be a number above 0");
  c.baseMVA = base.number;

  check_columns(required(fields, "mpc.bus", path), "mpc.bus", kBusColumns, path);
  // Comes before the names are counted: rows with faults are missing from c.buses, so the count is
  // right only once this has passed. A bus fault is also told ahead of a generator or branch fault
  // on an earlier line.
  rows.tell(Matrix::kBus);
  for (CaseBus& b : c.buses) {
    // In place, so it must happen once per case: 19 MW on a base of 100 becomes 0.19.
    b.Gs /= c.baseMVA;
    b.Bs /= c.baseMVA;
  }
  const auto names = fields.find("mpc.bus_name");
  if (names != fields.end()) {
    if (names->second.kind != Value::kCells || names->second.cells.size() != c.buses.size())
      case_error(path, names->second.line, "mpc.bus_name must give one name for each bus");
    // Names go to buses by position, the first name to the first row, not by bus number.
    for (std::size_t k = 0; k < c.buses.size(); ++k) c.buses[k].name = names->second.cells[k];
    c.has_names = true;
  }
  check_columns(required(fields, "mpc.gen", path), "mpc.gen", kGenColumns, path);
  rows.tell(Matrix::kGen);
  check_columns(required(fields, "mpc.branch", path), "mpc.branch", kBranchColumns, path);
  rows.tell(Matrix::kBranch);
}

}  // namespace windflow
