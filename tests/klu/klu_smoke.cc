// Checks the KLU this build links (Debian's on Linux, the DLLs built from
// third_party/suitesparse on Windows) the way the Newton solver uses it: one
// symbolic analysis of a sparsity pattern, a numeric factorisation, a solve,
// then a refactorisation with new values on the same pattern and a solve
// again; and a singular matrix reported as such.  Each solution is checked
// against a vector chosen beforehand, the right-hand side being that vector
// multiplied by the matrix.  Runs for the int and the SuiteSparse_long
// functions, each with the AMD and the COLAMD ordering.
//
// Prints one line per case and "klu_smoke: N passed, M failed"; status 1 if
// any failed.

#include <klu.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A matrix in compressed sparse columns: rows and values of column j at
// column_start[j] .. column_start[j + 1] - 1.
struct SparseMatrix {
  int n;
  std::vector<int> column_start;
  std::vector<int> row;
  std::vector<double> value;
};

// 5 x 5, unsymmetric.  Its block triangular form has two diagonal blocks:
// rows and columns {0,1,2}, whose zero at (0,0) the permutation to a zero-free
// diagonal must move, and {3,4}, whose tiny (3,3) makes the factorisation
// pivot off the diagonal.  Rows 3 and 4 reach back into the first block.
//
//   [ 0  4  1  0      0 ]
//   [ 2  1  0  0      0 ]
//   [ 1  0  5  0      0 ]
//   [ 0  1  0  2^-10  4 ]
//   [ 0  0 -1  3      1 ]
constexpr double kTiny = 1.0 / 1024;
const SparseMatrix kFirstValues{5, {0, 2, 5, 8, 10, 12}, {1, 2, 0, 1, 3, 0, 2, 4, 3, 4, 3, 4},
                                {2, 1, 4, 1, 1, 1, 5, -1, kTiny, 3, 4, 1}};
// The same pattern with other values, as the next Newton iteration brings:
//
//   [ 0 -3  2  0      0 ]
//   [ 5  2  0  0      0 ]
//   [-2  0  4  0      0 ]
//   [ 0  3  0  2^-9  -2 ]
//   [ 0  0  2  7      1 ]
const SparseMatrix kSecondValues{5, {0, 2, 5, 8, 10, 12}, {1, 2, 0, 1, 3, 0, 2, 4, 3, 4, 3, 4},
                                 {5, -2, -3, 2, 3, 2, 4, 2, 2 * kTiny, 7, -2, 1}};
constexpr int kBlocks = 2;
const std::vector<double> kFirstSolution{1, -2, 3, 0.5, -1};
const std::vector<double> kSecondSolution{-4, 0.25, 2, 7, -3};

// Row 2 is the sum of rows 0 and 1.  Every value, and every value scaled by
// its row's largest, is exact in binary, so the elimination meets an exact
// zero pivot and not a rounding error in its place.
//
//   [ 2  1  0 ]
//   [ 0  1  2 ]
//   [ 2  2  2 ]
const SparseMatrix kSingular{3, {0, 2, 5, 7}, {0, 2, 0, 1, 2, 1, 2}, {2, 2, 1, 1, 2, 2, 2}};

// A solution is right to this much relative to its largest component: the
// matrices are well conditioned.
constexpr double kTolerance = 1e-12;

std::vector<double> multiply(const SparseMatrix& a, const std::vector<double>& x) {
  std::vector<double> b(a.n, 0.0);
  for (int j = 0; j < a.n; ++j)
    for (int k = a.column_start[j]; k < a.column_start[j + 1]; ++k) b[a.row[k]] += a.value[k] * x[j];
  return b;
}

bool close(const std::vector<double>& computed, const std::vector<double>& expected) {
  double largest = 0.0;
  for (double e : expected) largest = std::fmax(largest, std::fabs(e));
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (!(std::fabs(computed[i] - expected[i]) <= kTolerance * largest)) return false;
  return true;
}

// The int and the SuiteSparse_long functions of KLU under one name.
struct IntKlu {
  using Index = int;
  using Common = klu_common;
  using Symbolic = klu_symbolic;
  using Numeric = klu_numeric;
  static constexpr const char* name = "int";
  static void defaults(Common* c) { klu_defaults(c); }
  static Symbolic* analyze(Index n, Index* ap, Index* ai, Common* c) { return klu_analyze(n, ap, ai, c); }
  static Numeric* factor(Index* ap, Index* ai, double* ax, Symbolic* s, Common* c) {
    return klu_factor(ap, ai, ax, s, c);
  }
  static bool refactor(Index* ap, Index* ai, double* ax, Symbolic* s, Numeric* f, Common* c) {
    return klu_refactor(ap, ai, ax, s, f, c);
  }
  static bool solve(Symbolic* s, Numeric* f, Index n, double* b, Common* c) { return klu_solve(s, f, n, 1, b, c); }
  static void free_numeric(Numeric** f, Common* c) { klu_free_numeric(f, c); }
  static void free_symbolic(Symbolic** s, Common* c) { klu_free_symbolic(s, c); }
};

struct LongKlu {
  using Index = SuiteSparse_long;
  using Common = klu_l_common;
  using Symbolic = klu_l_symbolic;
  using Numeric = klu_l_numeric;
  static constexpr const char* name = "long";
  static void defaults(Common* c) { klu_l_defaults(c); }
  static Symbolic* analyze(Index n, Index* ap, Index* ai, Common* c) { return klu_l_analyze(n, ap, ai, c); }
  static Numeric* factor(Index* ap, Index* ai, double* ax, Symbolic* s, Common* c) {
    return klu_l_factor(ap, ai, ax, s, c);
  }
  static bool refactor(Index* ap, Index* ai, double* ax, Symbolic* s, Numeric* f, Common* c) {
    return klu_l_refactor(ap, ai, ax, s, f, c);
  }
  static bool solve(Symbolic* s, Numeric* f, Index n, double* b, Common* c) {
    return klu_l_solve(s, f, n, 1, b, c);
  }
  static void free_numeric(Numeric** f, Common* c) { klu_l_free_numeric(f, c); }
  static void free_symbolic(Symbolic** s, Common* c) { klu_l_free_symbolic(s, c); }
};

// The analysis and factors of one pattern, freed on every way out.
template <class Klu>
struct Factorisation {
  typename Klu::Common common;
  typename Klu::Symbolic* symbolic = nullptr;
  typename Klu::Numeric* numeric = nullptr;
  std::vector<typename Klu::Index> column_start, row;

  Factorisation(const SparseMatrix& a, int ordering)
      : column_start(a.column_start.begin(), a.column_start.end()), row(a.row.begin(), a.row.end()) {
    Klu::defaults(&common);
    common.ordering = ordering;
    symbolic = Klu::analyze(a.n, column_start.data(), row.data(), &common);
  }
  ~Factorisation() {
    if (numeric) Klu::free_numeric(&numeric, &common);
    if (symbolic) Klu::free_symbolic(&symbolic, &common);
  }
  Factorisation(const Factorisation&) = delete;
  Factorisation& operator=(const Factorisation&) = delete;
};

// The problems of one case, empty if none.
template <class Klu>
std::string check(int ordering) {
  Factorisation<Klu> lu(kFirstValues, ordering);
  if (!lu.symbolic) return "analysis failed, status " + std::to_string(lu.common.status);
  if (lu.symbolic->nblocks != kBlocks)
    return std::to_string(lu.symbolic->nblocks) + " diagonal blocks, not " + std::to_string(kBlocks);

  std::vector<double> values = kFirstValues.value;
  lu.numeric = Klu::factor(lu.column_start.data(), lu.row.data(), values.data(), lu.symbolic, &lu.common);
  if (!lu.numeric) return "factorisation failed, status " + std::to_string(lu.common.status);
  if (lu.common.noffdiag == 0) return "no pivot off the diagonal";
  std::vector<double> x = multiply(kFirstValues, kFirstSolution);
  if (!Klu::solve(lu.symbolic, lu.numeric, kFirstValues.n, x.data(), &lu.common)) return "first solve failed";
  if (!close(x, kFirstSolution)) return "first solution wrong";

  values = kSecondValues.value;
  if (!Klu::refactor(lu.column_start.data(), lu.row.data(), values.data(), lu.symbolic, lu.numeric, &lu.common))
    return "refactorisation failed, status " + std::to_string(lu.common.status);
  x = multiply(kSecondValues, kSecondSolution);
  if (!Klu::solve(lu.symbolic, lu.numeric, kSecondValues.n, x.data(), &lu.common)) return "second solve failed";
  if (!close(x, kSecondSolution)) return "solution after refactorisation wrong";

  Factorisation<Klu> singular(kSingular, ordering);
  if (!singular.symbolic) return "analysis of the singular matrix failed";
  values = kSingular.value;
  singular.numeric = Klu::factor(singular.column_start.data(), singular.row.data(), values.data(),
                                 singular.symbolic, &singular.common);
  if (singular.numeric || singular.common.status != KLU_SINGULAR)
    return "singular matrix not reported, status " + std::to_string(singular.common.status);
  return "";
}

}  // namespace

int main() {
  struct Ordering {
    int code;  // klu_common::ordering
    const char* name;
  };
  const Ordering orderings[] = {{0, "AMD"}, {1, "COLAMD"}};
  int passed = 0, failed = 0;
  auto report = [&](const char* index, const char* ordering, const std::string& problem) {
    std::printf("%-5s %-7s %s\n", index, ordering, problem.empty() ? "ok" : problem.c_str());
    (problem.empty() ? passed : failed)++;
  };
  for (const Ordering& o : orderings) {
    report(IntKlu::name, o.name, check<IntKlu>(o.code));
    report(LongKlu::name, o.name, check<LongKlu>(o.code));
  }
  std::printf("klu_smoke: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
