// The case model of a MATPOWER file from its matrices' rows: the buses of
// mpc.bus, the generators of mpc.gen and the branches of mpc.branch, each
// row checked as it is taken, and the checks of the whole case after the
// file (its version, its base, the columns, the names).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "import/matpower_code.h"
#include "import/power_case.h"

namespace windflow {

// The three matrices the case model is made of.
enum class Matrix { kBus, kGen, kBranch, kOther };

Matrix matrix_of(const std::string& name);

// The first fault of each matrix's rows is kept, to be told where the checks
// of the whole case reach it (finish_case): rows taken as the file passes
// then give the message they give when taken after the whole file, where a
// fault of the file's syntax further on is told first.  A bus's shunt stays
// in MW and Mvar until the base is known.
class ModelRows {
 public:
  ModelRows(PowerCase& c, const std::string& path) : c_(c), path_(path) {}

  void reserve(Matrix m, std::size_t rows);

  // A row of `columns` values; rows narrower than the model reads are left
  // to the check of the matrix's columns.
  void take(Matrix m, const double* values, std::size_t columns, long long line);

  // The rows of the matrices of a whole workspace.
  void take_all(const std::map<std::string, Value>& fields);

  // Throws the first fault of the matrix's rows, if any.
  void tell(Matrix m) const;

 private:
  struct Row;
  struct Fault {
    long long line = 0;
    std::string message;
  };

  bool fault(Matrix m, long long line, const std::string& message);
  bool bus_number(Matrix m, double value, const char* what, long long line, long long& number);
  bool finite(Matrix m, const Row& row, std::initializer_list<int> columns, const char* matrix, long long line);
  bool bus(const Row& row, long long line, CaseBus& b);
  bool generator(const Row& row, long long line, CaseGenerator& g);
  bool branch(const Row& row, long long line, CaseBranch& br);

  PowerCase& c_;
  const std::string& path_;
  Fault faults_[3];
};

// The checks of the whole case in their order, each matrix's rows' faults
// where the matrix is checked; fills the rest of the case (its base, the
// shunts on it, the names, the notes of the conversions run).
void finish_case(PowerCase& c, const std::map<std::string, Value>& fields, const std::vector<long long>& applied,
                 const ModelRows& rows, const std::string& path);

}  // namespace windflow
