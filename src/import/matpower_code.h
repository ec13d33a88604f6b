// The statements some published MATPOWER files run after their data, mostly
// the distribution feeders that give ohms and kW and convert them:
//
//   [PQ, PV, REF, NONE, BUS_I, ...] = idx_bus;      column names (idx_brch, idx_gen too)
//   Vbase = mpc.bus(1, BASE_KV) * 1e3;              a scalar of numbers, scalars, elements
//   mpc.branch(:, [BR_R BR_X]) = mpc.branch(:, [BR_R BR_X]) / (Vbase^2 / Sbase);
//   mpc.bus(:, QD) = mpc.bus(:, PD) * sin(acos(pf));
//
// Each is run in the file's order on the matrices read so far, as MATLAB runs
// it: a column of a matrix is multiplied or divided by a number.  Anything
// else is refused, since skipping it would leave wrong values without an error.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "import/matpower_lexer.h"

namespace windflow {

// A literal value: a number, a string, a matrix of numbers or a cell array.
struct Value {
  enum { kNumber, kString, kMatrix, kCells } kind = kNumber;
  double number = 0.0;
  std::string text;
  // A matrix: its rows one after another, `columns` values each, and the
  // line each row starts on.
  std::vector<double> values;
  std::size_t columns = 0;
  std::vector<long long> row_lines;
  std::vector<std::string> cells;
  long long line = 0;

  std::size_t rows() const { return row_lines.size(); }
  // Row and column from 0.
  double& at(std::size_t row, std::size_t column) { return values[row * columns + column]; }
  double at(std::size_t row, std::size_t column) const { return values[row * columns + column]; }
};

struct Workspace {
  std::map<std::string, Value> fields;       // mpc.bus, mpc.baseMVA, ...
  std::map<std::string, double> variables;   // BR_R, Vbase, pf, ...
};

// What a refused statement is told: the way to a file of literal data.
extern const char* const kSaveAsLiteral;

// Expressions nest at most this deep (parentheses, calls and signs
// together): the feeders' conversions take a few levels.
constexpr int kDeepestExpression = 100;

// Runs the statement of tokens [begin, end) (its closing ; excluded) if it
// is one of the forms above, and returns false if it is none of them.
// Throws the bad-input Error for a statement of these forms that cannot be run (an
// unknown name, a column beyond the matrix, a division of a column by a column,
// an expression nested deeper than kDeepestExpression).
bool run_statement(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, Workspace& workspace,
                   const std::string& path);


}  // namespace windflow
