/*
 * Runs one tokenised assignment against a workspace of matrices, numbers and variables, changing
 * the workspace in place. run_statement() picks the form from the first tokens: a bracketed list
 * binds index names, a plain name stores a scalar, and a matrix with a parenthesis has columns
 * rewritten. The last two go through Evaluator, a recursive-descent reader whose cursor moves
 * along the token range as it computes. Statements depend on their order, since a name or matrix
 * must already be in the workspace when it is used. False means the form is not one handled here;
 * a recognised form that cannot be run throws at a line of the file.
 */
#include "import/matpower_code.h"

#include <cmath>
#include <cstdio>

#include "import/matpower_columns.h"
#include "import/power_case.h"
#include "input/token_reader.h"

namespace windflow {

// External linkage comes from the extern declaration in the header; without it a const at
// namespace scope would be private to this file.
const char* const kSaveAsLiteral =
    "save the case as literal data first, for example in MATPOWER or Octave: "
    "savecase('literal.m', loadcase('thiscase.m'))";

namespace {

bool is_punct(const Token& t, const char* p) { return t.kind == Kind::kPunct && t.text == p; }

// A number, or columns of one matrix (every row of each).
struct Operand {
  // Decides which members count: scalar when false, matrix and columns when true.
  bool block = false;
  double scalar = 0.0;
  // The name with its mpc. prefix, carried through the arithmetic so that an assignment can check
  // that the columns go back where they came from.
  std::string matrix;
  std::vector<std::vector<double>> columns;
};

// Reads and computes in one pass, with no tree: expression() calls term(), then unary(), power()
// and primary(), from loosest to tightest binding. It holds references to the tokens, workspace
// and path, so these must outlive it, and the range must not be empty because errors at its end
// are placed at its last token.
class Evaluator {
 public:
  Evaluator(const std::vector<Token>& t, std::size_t begin, std::size_t end, Workspace& w, const std::string& path)
      : t_(t), k_(begin), end_(end), w_(w), path_(path) {}

  bool at_end() const { return k_ >= end_; }
  const Token& peek() const { return t_[k_ < end_ ? k_ : end_ - 1]; }
  bool next_is(const char* p) const { return !at_end() && is_punct(t_[k_], p); }
  void expect(const char* p) {
    if (!next_is(p)) fail(std::string("expected ") + p + (at_end() ? " at the end" : " before " + shown(peek().text)));
    ++k_;
  }

  [[noreturn]] void fail(const std::string& message) const {
    case_error(path_, at_end() ? t_[end_ - 1].line : t_[k_].line, message + "; " + kSaveAsLiteral);
  }

  // Sums run left to right: 8 - 3 - 2 is 3. The Nesting guard counts this call as one level until
  // it returns, by any path.
  Operand expression() {
    const Nesting nested(*this);
    Operand a = term();
    while (next_is("+") || next_is("-")) {
      const bool minus = next_is("-");
      ++k_;
      const Operand b = term();
      if (a.block || b.block) fail("a column is only multiplied or divided by a number here, not added to");
      a.scalar = minus ? a.scalar - b.scalar : a.scalar + b.scalar;
    }
    return a;
  }

  // Rows and columns of mpc.NAME( : , COLUMNS ) for the left-hand side.
  std::vector<int> column_list(const Value& m, const std::string& name) {
    std::vector<int> columns;
    auto one = [&]() {
      // unary() stops before a binary operator, so [4 -1] stays two elements; expression() would
      // merge them into column 3.
      const Operand c = unary();
      if (c.block) fail("a column number must be a number");
      columns.push_back(index_of(c.scalar, m.columns, name + "'s column"));
    };
    if (next_is("[")) {
      ++k_;
      while (!next_is("]")) {
        if (at_end()) fail("a column list without its closing ]");
        // Commas are skipped wherever they stand, so [3, 4] and [3 4] give the same list.
        if (next_is(",")) {
          ++k_;
          continue;
        }
        one();
      }
      ++k_;
    } else {
      one();
    }
    return columns;
  }

  // Checks a 1-based index and returns it still 1-based; callers subtract 1 for Value::at(). The
  // range test is written negated so that NaN fails it too, and it comes before the cast, which is
  // undefined for a double out of range. With 13 columns, 13 passes while 0, 14 and 2.5 are
  // refused.
  std::size_t index_of(double value, std::size_t size, const std::string& what) const {
    if (!(value >= 1 && value <= static_cast<double>(size)) || value != std::floor(value))
      fail(what + " " + shortest_text(value) + " is not one of 1.." + std::to_string(size));
    return static_cast<std::size_t>(value);
  }

  // Up to 17 significant digits tell any two doubles apart, so an index just off a whole number is
  // not shown as that number. 2.5 prints as 2.5, but 0.1 as 0.10000000000000001.
  static std::string shortest_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
  }

  // mpc.NAME(ROW, COLUMN) or mpc.NAME(:, COLUMNS), after the name.
  Operand indexed(const std::string& name) {
    const auto it = w_.fields.find(name);
    if (it == w_.fields.end() || it->second.kind != Value::kMatrix)
      fail(name + " is not a matrix the file has defined by this line");
    const Value& m = it->second;
    expect("(");
    Operand out;
    if (next_is(":")) {
      ++k_;
      expect(",");
      out.block = true;
      out.matrix = name;
      // The values are copied out, in the order listed, so later arithmetic leaves the matrix
      // itself untouched.
      for (int col : column_list(m, name)) {
        std::vector<double> values;
        for (std::size_t r = 0; r < m.rows(); ++r) values.push_back(m.at(r, col - 1));
        out.columns.push_back(values);
      }
    } else {
      const Operand r = expression();
      if (r.block) fail("a row number must be a number");
      const std::size_t row = index_of(r.scalar, m.rows(), name + "'s row");
      expect(",");
      const std::vector<int> cols = column_list(m, name);
      // A bracketed list of one, as in mpc.bus(1, [10]), passes; two columns do not.
      if (cols.size() != 1) fail("one element of " + name + " is one column");
      out.scalar = m.at(row - 1, cols.front() - 1);
    }
    expect(")");
    return out;
  }

 private:
  Operand term() {
    Operand a = unary();
    while (next_is("*") || next_is("/")) {
      const bool divide = next_is("/");
      ++k_;
      Operand b = unary();
      if (a.block && b.block) fail("a column is only multiplied or divided by a number, not by a column");
      if (divide && b.block) fail("a number divided by a column is no unit conversion");
      if (!a.block && !b.block) {
        a.scalar = divide ? a.scalar / b.scalar : a.scalar * b.scalar;
        continue;
      }
      // Either order works for a product: in 2 * mpc.bus(:, PD) the column is b, scaled in place
      // and then moved into a with its matrix name. A quotient reaching this point has its column
      // on the left, as the check above refused the other case.
      Operand& column = a.block ? a : b;
      const double factor = a.block ? b.scalar : a.scalar;
      for (std::vector<double>& values : column.columns)
        for (double& v : values) v = divide ? v / factor : v * factor;
      if (!a.block) a = std::move(b);
    }
    return a;
  }

  Operand unary() {
    if (next_is("-") || next_is("+")) {
      const bool minus = next_is("-");
      ++k_;
      // Signs recurse without passing through expression(), so a long run such as - - - 1 needs
      // its own count.
      const Nesting nested(*this);
      Operand a = unary();
      if (minus) {
        a.scalar = -a.scalar;
        for (std::vector<double>& values : a.columns)
          for (double& v : values) v = -v;
      }
      return a;
    }
    return power();
  }

  // ^ binds tighter than a sign before it: -2^2 is -4, 2^-1 is 0.5.
  Operand power() {
    // Powers group from the left: 2^3^2 is (2^3)^2 = 64. One sign is taken after ^, and the
    // exponent is then a primary, so 2^-1^2 is (2^-1)^2 = 0.25.
    Operand a = primary();
    while (next_is("^")) {
      ++k_;
      bool minus = false;
      if (next_is("-") || next_is("+")) minus = is_punct(t_[k_++], "-");
      const Operand b = primary();
      if (a.block || b.block) fail("a column is only multiplied or divided by a number, not raised to a power");
      a.scalar = std::pow(a.scalar, minus ? -b.scalar : b.scalar);
    }
    return a;
  }

  Operand primary() {
    if (at_end()) fail("the statement ends where a value belongs");
    const Token& t = t_[k_];
    if (t.kind == Kind::kNumber) {
      ++k_;
      Operand a;
      if (!parse_decimal(t.text, a.scalar)) fail("not a number: " + shown(t.text));
      return a;
    }
    if (is_punct(t, "(")) {
      ++k_;
      Operand a = expression();
      expect(")");
      return a;
    }
    if (t.kind != Kind::kName) fail("not a value of a unit conversion: " + shown(t.text));
    ++k_;
    const std::string& name = t.text;
    if (name.rfind("mpc.", 0) == 0) {
      if (next_is("(")) return indexed(name);
      // Without a parenthesis only a number field will do; a matrix, string or cell array named
      // whole is refused.
      const auto it = w_.fields.find(name);
      if (it == w_.fields.end() || it->second.kind != Value::kNumber)
        fail(name + " is not a number the file has defined by this line");
      Operand a;
      a.scalar = it->second.number;
      return a;
    }
    if (next_is("(")) return function(name);
    Operand a;
    if (name == "pi") {
      a.scalar = std::acos(-1.0);
    } else if (const auto it = w_.variables.find(name); it != w_.variables.end()) {
      a.scalar = it->second;
    } else {
      fail("the file has not defined " + shown(name) + " by this line");
    }
    return a;
  }

  Operand function(const std::string& name) {
    // The pointer type selects the double overload of each function.
    static const struct {
      const char* name;
      double (*f)(double);
    } kFunctions[] = {{"sin", std::sin}, {"cos", std::cos}, {"tan", std::tan}, {"asin", std::asin},
                      {"acos", std::acos}, {"atan", std::atan}, {"sqrt", std::sqrt}, {"abs", std::fabs}};
    for (const auto& f : kFunctions) {
      if (name != f.name) continue;
      expect("(");
      Operand a = expression();
      expect(")");
      if (a.block) fail(name + " of a column is no unit conversion");
      a.scalar = f.f(a.scalar);
      return a;
    }
    // Steps back from the parenthesis to the name, so that the error carries the line of the name.
    --k_;
    fail("a call of " + shown(name) + " (only sin, cos, tan, asin, acos, atan, sqrt and abs of numbers are run)");
  }

  // One level of an expression within another, refused beyond the deepest.
  struct Nesting {
    // Depth is 0 in the outermost expression, so 100 levels within it pass and the next one
    // throws. This bounds the recursion, and with it the stack a file can use.
    explicit Nesting(Evaluator& e) : e_(e) {
      if (++e_.depth_ > kDeepestExpression)
        e_.fail("the expression nests deeper than " + std::to_string(kDeepestExpression) +
                " levels of parentheses, calls and signs");
    }
    ~Nesting() { --e_.depth_; }
    Evaluator& e_;
  };

  const std::vector<Token>& t_;
  std::size_t k_;
  std::size_t end_;
  Workspace& w_;
  const std::string& path_;
  int depth_ = -1;  // the levels within the outermost expression, which is none
};

// [A, B, ...] = idx_bus
bool bind_index_names(const std::vector<Token>& t, std::size_t begin, std::size_t end, Workspace& w,
                      const std::string& path) {
  std::vector<std::string> names;
  std::size_t k = begin + 1;
  for (; k < end && !is_punct(t[k], "]"); ++k) {
    if (is_punct(t[k], ",")) continue;
    if (t[k].kind != Kind::kName || t[k].text.find('.') != std::string::npos) return false;
    names.push_back(t[k].text);
  }
  // The bracket, the equals sign and the function name must be the last three tokens. In [PQ, PV]
  // = idx_bus the bracket is token 4 and end is 7. If no bracket was found, k equals end and the
  // first test fails before t is read past the range.
  if (k + 3 != end || !is_punct(t[k + 1], "=") || t[k + 2].kind != Kind::kName) return false;
  for (const matpower::IndexFunction& f : matpower::kIndexFunctions) {
    if (t[k + 2].text != f.name) continue;
    if (names.size() > f.count)
      case_error(path, t[begin].line,
                 std::string(f.name) + " gives " + std::to_string(f.count) + " column numbers, not " +
                     std::to_string(names.size()));
    // Fewer names than outputs is fine. Position decides the value: the twelfth name from idx_brch
    // gets 14, the column of PF, not 12.
    for (std::size_t n = 0; n < names.size(); ++n) w.variables[names[n]] = f.outputs[n].value;
    return true;
  }
  return false;
}

}  // namespace

bool run_statement(const std::vector<Token>& t, std::size_t begin, std::size_t end, Workspace& w,
                   const std::string& path) {
  if (end <= begin) return false;
  if (is_punct(t[begin], "[")) return bind_index_names(t, begin, end, w, path);
  if (t[begin].kind != Kind::kName) return false;
  const std::string& name = t[begin].text;
  const bool field = name.rfind("mpc.", 0) == 0;
  if (!field && begin + 1 < end && is_punct(t[begin + 1], "=")) {  // Vbase = ...
    if (name.find('.') != std::string::npos || name == "mpc") return false;
    Evaluator e(t, begin + 2, end, w, path);
    const Operand value = e.expression();
    if (!e.at_end()) e.fail("more after the value: " + shown(e.peek().text));
    if (value.block) e.fail(name + " would be a column; only numbers are defined here");
    // Division by zero is not stopped where it happens; an infinity or NaN in the result is caught
    // here, before it is stored.
    if (!std::isfinite(value.scalar)) e.fail(name + " is not a finite number");
    w.variables[name] = value.scalar;
    return true;
  }
  if (!field || begin + 1 >= end || !is_punct(t[begin + 1], "(")) return false;
  // mpc.NAME(:, COLUMNS) = column op number
  Evaluator e(t, begin + 1, end, w, path);
  const auto it = w.fields.find(name);
  if (it == w.fields.end() || it->second.kind != Value::kMatrix)
    e.fail(name + " is not a matrix the file has defined by this line");
  Value& m = it->second;
  e.expect("(");
  e.expect(":");
  e.expect(",");
  const std::vector<int> columns = e.column_list(m, name);
  e.expect(")");
  e.expect("=");
  // The right side is complete, in its own copies, before any element is written, so columns [3 4]
  // set from [4 3] swap correctly.
  const Operand value = e.expression();
  if (!e.at_end()) e.fail("more after the value: " + shown(e.peek().text));
  if (!value.block) e.fail("a column set to a number is no unit conversion");
  // The same matrix also means the same number of rows, which the copy loop relies on when it
  // indexes value.columns by the rows of m.
  if (value.matrix != name) e.fail("columns of " + value.matrix + " put in " + name);
  if (value.columns.size() != columns.size())
    e.fail(std::to_string(value.columns.size()) + " columns put in " + std::to_string(columns.size()));
  // Columns pair by position in the two lists, not by number. Values are stored as they are
  // checked, so those before a non-finite one are already in the matrix when the error is thrown.
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (std::size_t r = 0; r < m.rows(); ++r) {
      const double v = value.columns[c][r];
      if (!std::isfinite(v))
        case_error(path, t[begin].line,
                   "the conversion leaves column " + std::to_string(columns[c]) + " of " + name + " not finite in row " +
                       std::to_string(r + 1) + " (line " + std::to_string(m.row_lines[r]) + "); " + kSaveAsLiteral);
      m.at(r, columns[c] - 1) = v;
    }
  return true;
}

}  // namespace windflow
