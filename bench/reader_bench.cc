// The case reader beside its floor, on the published cases of bench/cases
// (or the case files named on the command line):
//
//   BM_ReaderFloor/<case>         the least a reader does: the file's bytes
//                                 read at once into a string of its size, and
//                                 std::from_chars on every number in them
//                                 (comments skipped), nothing kept
//   BM_ReadCase/<case>            read_power_case_file: the file to the case
//                                 model, every value checked
//   BM_ReaderAgainstFloor/<case>  the two in one loop, for their ratio
//
// The counters: numbers the values the floor converted, ratio the reader's
// time over the floor's.  Run pinned to one core with
// --benchmark_repetitions=9 and take the medians:
//
//   taskset -c 2 build/bench/windflow_reader_bench --benchmark_repetitions=9 [CASE.m ...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/power_case.h"
#include "number_floor.h"

namespace {

using namespace windflow;
using Clock = std::chrono::steady_clock;

// The file read at once into a string of its size, every number converted.
double floor_read(const std::string& path, long long& numbers) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(&text[0], static_cast<std::streamsize>(text.size()));
  return windflow_floor::sum_of_numbers(text.data(), text.data() + text.size(), numbers);
}

double per_iteration_ms(benchmark::State& state, Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
}

void BM_ReaderFloor(benchmark::State& state, const std::string& path) {
  long long numbers = 0;
  for (auto _ : state) benchmark::DoNotOptimize(floor_read(path, numbers));
  state.counters["numbers"] = static_cast<double>(numbers);
}

void BM_ReadCase(benchmark::State& state, const std::string& path) {
  std::size_t buses = 0;
  for (auto _ : state) {
    const PowerCase c = read_power_case_file(path);
    buses = c.buses.size();
    benchmark::DoNotOptimize(c.branches.data());
  }
  state.SetLabel(std::to_string(buses) + " buses");
}

void BM_ReaderAgainstFloor(benchmark::State& state, const std::string& path) {
  Clock::duration reader_time{}, floor_time{};
  long long numbers = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    const PowerCase c = read_power_case_file(path);
    benchmark::DoNotOptimize(c.branches.data());
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(floor_read(path, numbers));
    const Clock::time_point t2 = Clock::now();
    reader_time += t1 - t0;
    floor_time += t2 - t1;
  }
  state.counters["reader_ms"] = per_iteration_ms(state, reader_time);
  state.counters["floor_ms"] = per_iteration_ms(state, floor_time);
  state.counters["ratio"] = static_cast<double>(reader_time.count()) / static_cast<double>(floor_time.count());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> cases(argv + 1, argv + argc);
  if (cases.empty())
    for (const char* name : {"case118", "case300", "case2383wp", "case9241pegase"})
      cases.push_back(std::string(WINDFLOW_SOURCE_DIR) + "/bench/cases/" + name + ".m");
  using Bench = void (*)(benchmark::State&, const std::string&);
  const std::pair<const char*, Bench> benches[] = {
      {"BM_ReaderFloor", BM_ReaderFloor}, {"BM_ReadCase", BM_ReadCase}, {"BM_ReaderAgainstFloor", BM_ReaderAgainstFloor}};
  for (const auto& [bench_name, bench] : benches)
    for (const std::string& path : cases)
      benchmark::RegisterBenchmark((std::string(bench_name) + "/" + std::filesystem::path(path).stem().string()).c_str(),
                                   bench, path)
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
