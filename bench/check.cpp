// The game check as `check <folder>` runs it (120 frames) on a project
// holding the files `new` writes for the 3d starter. Goal on the reference
// machine: under 1 s of wall time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "play/game/check_game.h"
#include "play/templates/starter_files.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;

const fs::path& project() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("hv_bench_check_" + std::to_string(::getpid()));
    fs::remove_all(r);
    for (const hv::play::StarterFile& file : hv::play::starter_files(hv::play::StarterTemplate::Flat3d, "Bench")) {
      const fs::path path = r / file.path;
      fs::create_directories(path.parent_path());
      if (!hv::write_file_atomic(path, file.text + "\n")) std::abort();
    }
    return r;
  }();
  return root;
}

void BM_CheckStarter(benchmark::State& state) {
  const fs::path& root = project();
  std::size_t errors = 0;
  for (auto _ : state) {
    hv::Result<hv::play::CheckReport> report = hv::play::check_game(root, hv::play::kCheckFrames);
    if (!report) std::abort();
    errors = report->errors.size();
    benchmark::DoNotOptimize(report->text);
  }
  state.counters["frames"] = hv::play::kCheckFrames;
  // What the starter still reports while parts of the script API are missing.
  state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_CheckStarter)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The check prints each error it meets on standard error, every run;
  // the benchmark's own report is on standard output.
  const int kept = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  benchmark::RunSpecifiedBenchmarks();
  if (kept >= 0) ::dup2(kept, STDERR_FILENO);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(project(), ec);
  return 0;
}
