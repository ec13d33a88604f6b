// windflow_flow_floor CASE.m FARM.txt PREP OUT_DIR
//
// The least work of one run of windflow-flow (PREP from
// windflow_flow_floor_prepare, flow_floor.h), as one process to time beside
// the program: the case and the farm file read whole and every number
// converted (std::from_chars); the run's KLU work in the engine's settings
// (one analysis, one factorisation choosing the pivots, the run's other
// factorisations as refactorisations in them, a solve after each); every
// number of the four CSV files formatted (std::to_chars, 12 significant
// digits, no zero with a sign) and each file written whole, to a temporary
// file renamed into place; the summary on standard output.  Nothing is
// checked and nothing kept that the output does not need.  The files it
// writes are windflow-flow's, byte for byte (compare them).
#include <fcntl.h>
#include <klu.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flow_floor.h"
#include "number_floor.h"
#include "sparse/klu_solver.h"

namespace {

using windflow_floor::kNumberMark;

std::string read_whole(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : first_(bytes.data()), p_(bytes.data()) {}
  template <typename T>
  T get() {
    T value;
    std::memcpy(&value, p_, sizeof value);
    p_ += sizeof value;
    return value;
  }
  // Arrays of doubles start at a multiple of 8 bytes from the file's start.
  template <typename T>
  T* array(std::size_t count) {
    while ((p_ - first_) % static_cast<std::ptrdiff_t>(sizeof(T)) != 0) ++p_;
    T* first = reinterpret_cast<T*>(const_cast<char*>(p_));
    p_ += count * sizeof(T);
    return first;
  }
  std::pair<const char*, std::size_t> text() {
    const auto length = static_cast<std::size_t>(get<std::int32_t>());
    const char* first = p_;
    p_ += length;
    return {first, length};
  }

 private:
  const char* first_;
  const char* p_;
};

// 12 significant digits, as %.12g, with no minus sign before a zero.
char* put_significant(char* out, double value) {
  char* const end = std::to_chars(out, out + 32, value, std::chars_format::general, 12).ptr;
  if (*out != '-') return end;
  for (const char* c = out + 1; c < end && *c != 'e'; ++c)
    if (*c >= '1' && *c <= '9') return end;
  std::memmove(out, out + 1, static_cast<std::size_t>(end - out - 1));
  return end - 1;
}

int run(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: windflow_flow_floor CASE.m FARM.txt PREP OUT_DIR\n", stderr);
    return 2;
  }
  double sum = 0.0;
  long long numbers = 0;
  for (int k = 1; k <= 2; ++k) {
    const std::string text = read_whole(argv[k]);
    sum += windflow_floor::sum_of_numbers(text.data(), text.data() + text.size(), numbers);
  }
  std::string prep = read_whole(argv[3]);
  if (prep.size() < 16) return 1;
  Reader in(prep);
  if (in.get<std::int32_t>() != windflow_floor::kFileVersion) return 1;
  const int k = in.get<std::int32_t>();
  const int n = in.get<std::int32_t>();
  const int nonzeros = in.get<std::int32_t>();
  int* start = in.array<int>(static_cast<std::size_t>(n) + 1);
  int* row = in.array<int>(static_cast<std::size_t>(nonzeros));
  double* first = in.array<double>(static_cast<std::size_t>(nonzeros));
  double* at_solution = in.array<double>(static_cast<std::size_t>(nonzeros));
  const double* rhs = in.array<double>(static_cast<std::size_t>(n));

  klu_common common;
  windflow::set_klu_settings(common);
  klu_symbolic* symbolic = klu_analyze(n, start, row, &common);
  klu_numeric* numeric = symbolic ? klu_factor(start, row, first, symbolic, &common) : nullptr;
  if (!numeric) return 1;
  std::vector<double> x(rhs, rhs + n);
  klu_solve(symbolic, numeric, n, 1, x.data(), &common);
  for (int f = 1; f < k; ++f) {
    klu_refactor(start, row, at_solution, symbolic, numeric, &common);
    x.assign(rhs, rhs + n);
    klu_solve(symbolic, numeric, n, 1, x.data(), &common);
  }
  sum += x[0];

  const int files = in.get<std::int32_t>();
  const std::string out_dir = argv[4];
  std::vector<std::string> names;
  for (int f = 0; f < files; ++f) {
    const auto [name, name_length] = in.text();
    const auto [shape, shape_length] = in.text();
    const int count = in.get<std::int32_t>();
    std::string out(shape_length + static_cast<std::size_t>(count) * 24, '\0');
    char* o = out.data();
    for (std::size_t c = 0; c < shape_length; ++c) {
      if (shape[c] != kNumberMark) {
        *o++ = shape[c];
        continue;
      }
      if (in.get<std::int8_t>() == 0)
        o = put_significant(o, in.get<double>());
      else
        o = std::to_chars(o, o + 24, in.get<std::int64_t>()).ptr;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    const std::string path = out_dir + "/" + std::string(name, name_length);
    const std::string temporary = out_dir + "/." + std::string(name, name_length) + ".floor";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 1;
    ::close(fd);
    names.push_back(path);
  }
  for (const std::string& path : names) {
    const std::size_t slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".floor";
    if (::rename(temporary.c_str(), path.c_str()) != 0) return 1;
  }
  const auto [console, console_length] = in.text();
  if (::write(1, console, console_length) < 0) return 1;
  klu_free_numeric(&numeric, &common);
  klu_free_symbolic(&symbolic, &common);
  return std::isnan(sum) && numbers < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
