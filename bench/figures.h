#pragma once
// Benchmarks whose figures compare runs (a ratio to a baseline, a time
// against its goal) print them after every run has reported. The reporter
// keeps each run by the name it was registered with and hands the lot to
// the benchmark's own printer at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv::bench {

// What one benchmark measured: milliseconds per iteration of real (or
// manual) time and of processor time, and its counters as reported.
struct Figure {
  double ms = 0;
  double cpu_ms = 0;
  std::map<std::string, double> counters;
};

// The runs of this program by registered name, without the run options
// ("/min_time:…", "/iterations:…", "/manual_time"). A run that failed,
// skipped or did no iteration is not kept, so its figure reads 0.
class Figures {
 public:
  const Figure* find(std::string_view name) const {
    auto it = figures_.find(std::string(name));
    return it == figures_.end() ? nullptr : &it->second;
  }
  double ms(std::string_view name) const { return find(name) ? find(name)->ms : 0; }
  double cpu_ms(std::string_view name) const { return find(name) ? find(name)->cpu_ms : 0; }
  double counter(std::string_view name, const std::string& key) const {
    const Figure* figure = find(name);
    if (!figure) return 0;
    auto it = figure->counters.find(key);
    return it == figure->counters.end() ? 0 : it->second;
  }
  const std::map<std::string, Figure>& all() const { return figures_; }

  void keep(const benchmark::BenchmarkReporter::Run& run) {
    if (run.error_occurred || run.iterations == 0 || run.report_label.starts_with("skipped")) return;
    std::string name = run.benchmark_name();
    for (const char* option : {"/min_time:", "/iterations:", "/repeats:", "/manual_time", "/real_time", "/threads:"})
      name.resize(std::min(name.size(), name.find(option)));
    const double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    Figure& figure = figures_[name];
    figure.ms = run.GetAdjustedRealTime() * to_ms;
    figure.cpu_ms = run.GetAdjustedCPUTime() * to_ms;
    for (const auto& [key, counter] : run.counters) figure.counters[key] = counter.value;
  }

 private:
  std::map<std::string, Figure> figures_;
};

// The console's report, then the benchmark's figures.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  explicit FigureReporter(std::function<void(const Figures&)> print) : print_(std::move(print)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) figures_.keep(run);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    print_(figures_);
  }

 private:
  std::function<void(const Figures&)> print_;
  Figures figures_;
};

// A benchmark program's main: runs what the command line selects and
// prints the figures after the report.
inline int run_with_figures(int argc, char** argv, std::function<void(const Figures&)> print) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter(std::move(print));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace hv::bench
