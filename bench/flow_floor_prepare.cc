// windflow_flow_floor_prepare CASE.m FARM.txt RUN_DIR PREP
//
// From one run of windflow-flow on CASE.m and FARM.txt (its four CSV files
// in RUN_DIR, its standard output in RUN_DIR/console.txt) writes PREP, what
// windflow_flow_floor needs to do the least work of that run
// (flow_floor.h): the run's Jacobians and its count of factorisations from
// the engine, and the files' bytes with their numbers.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow_floor.h"
#include "network/admittance.h"
#include "platform/number_text.h"
#include "solver/flow_equations.h"
#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "study/plant_input.h"

namespace {

using namespace windflow;
using windflow_floor::kNumberMark;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Writer {
 public:
  template <typename T>
  void put(T value) {
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // An array starts at a multiple of its element's size from the start.
  template <typename T>
  void put(const std::vector<T>& values) {
    while (out_.size() % sizeof(T) != 0) out_ += '\0';
    out_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  void text(const std::string& s) {
    put(static_cast<std::int32_t>(s.size()));
    out_ += s;
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

bool is_integer(const std::string& field) {
  std::size_t k = field[0] == '-' ? 1 : 0;
  if (k == field.size() || field.size() > 18) return false;
  for (; k < field.size(); ++k)
    if (field[k] < '0' || field[k] > '9') return false;
  return true;
}

// A CSV file's bytes, each field that is a number the programs format (an
// integer, or a double as significant() writes it) a mark, the numbers apart.
void add_file(Writer& w, const std::string& name, const std::string& text) {
  std::string shape;
  Writer numbers;
  std::int32_t count = 0;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size() && text[k] != ',' && text[k] != '\n') continue;
    const std::string field = text.substr(start, k - start);
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(field.data(), field.data() + field.size(), value);
    if (!field.empty() && is_integer(field)) {
      numbers.put(static_cast<std::int8_t>(1));
      numbers.put(static_cast<std::int64_t>(std::stoll(field)));
      shape += kNumberMark;
      ++count;
    } else if (!field.empty() && read.ec == std::errc() && read.ptr == field.data() + field.size() &&
               significant(value) == field) {
      numbers.put(static_cast<std::int8_t>(0));
      numbers.put(value);
      shape += kNumberMark;
      ++count;
    } else {
      shape += field;
    }
    if (k < text.size()) shape += text[k];
    start = k + 1;
  }
  w.text(name);
  w.text(shape);
  w.put(count);
  w.put(std::vector<char>(numbers.bytes().begin(), numbers.bytes().end()));  // chars: no padding
}

std::vector<std::int32_t> ints(const std::vector<int>& v) { return std::vector<std::int32_t>(v.begin(), v.end()); }

int prepare(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: windflow_flow_floor_prepare CASE.m FARM.txt RUN_DIR PREP\n";
    return 2;
  }
  PlantSources sources;
  sources.case_path = argv[1];
  sources.farm_paths = {argv[2]};
  const std::string run_dir = argv[3];
  const Plant plant = read_plant(sources);
  const FlowOptions options;
  const FlowStudy study = solve_flow(plant, options, best_solvers());
  if (!study.solved) throw std::runtime_error("no operating point");
  const Admittance Y = build_admittance(plant.net);
  FlowEquations eq(plant.net, Y, place_farms(plant, options.speed_code));
  // The run's first factorisation is of the Jacobian at the case's own
  // state; its pivots serve every refactorisation after it.
  SparseMatrix first = eq.jacobian_pattern();
  eq.jacobian(eq.start_state(), 0.0, first);
  SparseMatrix at_solution = eq.jacobian_pattern();
  eq.jacobian(study.x, 1.0, at_solution);
  std::vector<double> rhs(eq.order());
  eq.residual(eq.start_state(), 1.0, rhs);

  Writer w;
  w.put(static_cast<std::int32_t>(windflow_floor::kFileVersion));
  w.put(static_cast<std::int32_t>(study.iterations));
  w.put(static_cast<std::int32_t>(first.order()));
  w.put(static_cast<std::int32_t>(first.values().size()));
  w.put(ints(first.column_start()));
  w.put(ints(first.row()));
  w.put(first.values());
  w.put(at_solution.values());
  w.put(rhs);
  const char* const names[] = {"buses.csv", "branches.csv", "farms.csv", "summary.csv"};
  w.put(static_cast<std::int32_t>(4));
  for (const char* name : names) add_file(w, name, file_text(run_dir + "/" + name));
  w.text(file_text(run_dir + "/console.txt"));
  std::ofstream out(argv[4], std::ios::binary);
  out << w.bytes();
  std::cout << argv[4] << ": " << study.iterations << " factorisations, order " << first.order() << ", "
            << first.values().size() << " nonzeros\n";
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return prepare(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
