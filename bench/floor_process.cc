// Floors for whole-process timings of windflow, each doing only the work no
// implementation can avoid:
//
//   windflow_floor io CONSOLE RESULT
//       reads windfarm.txt and windsystem.txt token by token and the wind
//       speed from standard input, and writes the bytes of CONSOLE to standard
//       output and those of RESULT to result.txt: a run's input and output
//       without its computation.
//   windflow_floor iterate COUNT
//       COUNT iterations on windsystem.txt (with windfarm.txt for its wind
//       bus), each the sine/cosine pairs of the angle differences, a Jacobian
//       fill of the joint order, a tight elimination and one log line.  Its
//       angles stay those of a network in operation: compare it with a run
//       whose iteration stays bounded (net20 with 200 turbines at 17 m/s takes
//       1000 iterations), since the sine of a diverged angle costs more.
//
// Compare `windflow` against them side by side, e.g. on examples/net20.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "input/network_file.h"
#include "input/wind_farm_file.h"
#include "network/admittance.h"
#include "network/matrix.h"

namespace {

using namespace windflow;

std::string bytes_of(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int io_floor(const char* console_path, const char* result_path) {
  std::size_t tokens = 0;
  for (const char* name : {"windfarm.txt", "windsystem.txt"}) {
    std::ifstream in(name);
    for (std::string token; in >> token;) ++tokens;
  }
  int speed = 0;
  std::cin >> speed;
  const std::string console = bytes_of(console_path);
  const std::string result = bytes_of(result_path);
  std::fwrite(console.data(), 1, console.size(), stdout);
  std::FILE* out = std::fopen("result.txt", "wb");
  if (out == nullptr) return 1;
  std::fwrite(result.data(), 1, result.size(), out);
  std::fclose(out);
  return tokens > 0 && speed >= 0 ? 0 : 1;
}

int iterate_floor(int count) {
  std::ifstream farm_file("windfarm.txt");
  const WindFarm farm = read_wind_farm(farm_file, "windfarm.txt");
  std::ifstream network_file("windsystem.txt");
  const Network net = read_network(network_file, "windsystem.txt", farm);
  const Admittance Y = build_admittance(net);
  const int n = net.bus_count();
  const int order = n + net.count(BusType::kPQ);
  Matrix c(n), s(n), J(order);
  std::vector<double> theta(n, 0.0);
  std::vector<double> x(order, 0.0);
  for (int it = 1; it <= count; ++it) {
    // Angles of a network in operation (a few tenths of a radian apart) that
    // move from one iteration to the next, as the iteration's own do.
    for (int i = 0; i < n; ++i) theta[i] = 0.03 * ((i + 1) % 7 - 3) + 1e-4 * it;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (j != i) {
          const double t = theta[i] - theta[j];
          c(i, j) = std::cos(t);
          s(i, j) = std::sin(t);
        }
    // One product of the admittance and the angle terms per entry.
    for (int r = 0; r < order; ++r) {
      const int i = r < n - 1 ? r : r - n + 1;
      double* row = J.row(r);
      for (int col = 0; col < order; ++col) {
        const int j = col < n - 1 ? col : col - n + 1;
        row[col] = (r == col ? 10.0 : 0.0) + net.buses[j].V * (Y.G(i, j) * c(i, j) + Y.B(i, j) * s(i, j));
      }
      x[r] = 0.01;
    }
    for (int i = 0; i < order; ++i) {
      double* __restrict pivot_row = J.row(i);
      const double pivot = 1.0 / pivot_row[i];
      for (int j = i + 1; j < order; ++j) pivot_row[j] *= pivot;
      x[i] *= pivot;
      for (int k = i + 1; k < order; ++k) {
        double* __restrict row = J.row(k);
        const double f = row[i];
        for (int l = i + 1; l < order; ++l) row[l] -= f * pivot_row[l];
        x[k] -= f * x[i];
      }
    }
    for (int col = order - 1; col >= 1; --col)
      for (int r = col - 1; r >= 0; --r) x[r] -= J(r, col) * x[col];
    std::printf("%4d%10.6f%18.6f\n", it, x[order - 1], x[0]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "io" && argc == 4) return io_floor(argv[2], argv[3]);
  if (mode == "iterate" && argc == 3) return iterate_floor(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: windflow_floor io CONSOLE RESULT | iterate COUNT\n");
  return 2;
}
