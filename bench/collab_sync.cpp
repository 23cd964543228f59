// Project file sync as two editors run it, through the real halvern-collab
// on 127.0.0.1: an owner hosts a project of 100 files of 1 MB, a friend
// joins with a code and is copied the project at the owner's pace of a
// megabyte a second, then an editor opened on the copy resumes it with
// nothing to change. Reports the copy's time against the 100 s its pace
// allows (goal: at most 1.05x), the joiner's frame times of collaboration
// work, paced at 60 frames a second (goal: every frame under 2 ms; also
// as the main thread's own CPU time, which a busy machine does not swell)
// and the resume's time (goal: under 3 s) with its longest frame, and how
// long a script saved on either side takes to reach the other (goal: under
// 3 s). Then a walk of 20,000 project files (goal: under 50 ms), and the
// strict decoding of file parts against libsodium's decoder (goal: at most
// 1.5x its time).

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "bench/collab_room.h"
#include "bench/cpu_clock.h"
#include "editor/collab/collab_client.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/collab/sync_paths.h"
#include "platform/fs/files.h"
#include "platform/text/base64.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::editor;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(16'667);

struct Editor {
  CollabClient client;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::optional<fs::path> opened;
  std::vector<double> frame_ms;
  std::vector<double> frame_cpu_ms;  // the main thread's own time, without what a busy machine takes
  long frame_faults_max = 0;         // page faults of the main thread in one frame (memory it touched first)
  bool timed = false;

  static long thread_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
  }

  void frame() {
    const auto start = Clock::now();
    const double cpu_start = hv::bench::thread_cpu_seconds();
    const long faults_start = thread_faults();
    poll_collab_client(client, game, resume_checked, [this](const fs::path& folder) -> hv::Status {
      opened = folder;
      return {};
    });
    if (!timed) return;
    frame_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    frame_cpu_ms.push_back((hv::bench::thread_cpu_seconds() - cpu_start) * 1e3);
    frame_faults_max = std::max(frame_faults_max, thread_faults() - faults_start);
  }
};

// Frames of every editor at 60 a second until `done`; false after `limit`.
bool frames_until(std::initializer_list<Editor*> editors, const std::function<bool()>& done,
                  std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  auto next = Clock::now();
  while (Clock::now() < deadline) {
    for (Editor* e : editors) e->frame();
    if (done()) return true;
    next += kFrame;
    std::this_thread::sleep_until(next);
  }
  return false;
}

class Session : public hv::bench::CollabRoom {
 public:
  Session() : CollabRoom("hv-bench-collab-") {}
  void configure(CollabClient& c, const std::string& store) const { CollabRoom::configure(c, store, "Halvern Projects"); }
};

std::string error_of(const CollabClient& c, std::string_view what) {
  return std::string(what) + (c.failure.empty() ? "" : ": " + c.failure);
}

void BM_CopyAndResume(benchmark::State& state) {
  const int files = hv::bench::size(100, 2);
  const std::size_t file_bytes = hv::bench::size<std::size_t>(1'000'000, 100'000);
  Session session;
  if (!session.has_ports()) return state.SkipWithError("no free pair of ports on 127.0.0.1");
  const fs::path game = session.root() / "owner" / "Demo";
  std::string bytes(file_bytes, '\0');
  for (int f = 0; f < files; ++f) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(f)) >> 3);
    fs::create_directories(game / "assets");
    std::ofstream(game / "assets" / ("part" + std::to_string(f) + ".bin"), std::ios::binary) << bytes;
  }
  const double allowed_s = static_cast<double>(files) * static_cast<double>(file_bytes) / 1e6;

  for (auto _ : state) {
    Editor owner;
    session.configure(owner.client, "owner-store");
    owner.client.display_name = "Ann";
    owner.game = game;
    start_hosting(owner.client, game, "Demo");
    if (!frames_until({&owner}, [&] { return owner.client.phase != CollabPhase::Connecting; }, std::chrono::seconds(20)) ||
        owner.client.phase != CollabPhase::Live) {
      return state.SkipWithError(error_of(owner.client, "the owner did not host").c_str());
    }
    owner.client.public_address = "127.0.0.1";
    make_code(owner.client);
    if (!frames_until({&owner}, [&] { return owner.client.invite.has_value(); }, std::chrono::seconds(20))) {
      return state.SkipWithError("no invite code came");
    }

    Editor joiner;
    session.configure(joiner.client, "member-store");
    joiner.timed = true;
    const auto copy_start = Clock::now();
    join_with_code(joiner.client, owner.client.invite->code, "Bo");
    const auto copy_limit = std::chrono::seconds(static_cast<int>(allowed_s * 2) + 30);
    if (!frames_until({&owner, &joiner}, [&] { return joiner.opened.has_value() || joiner.client.phase == CollabPhase::Failed; },
                      copy_limit) ||
        !joiner.opened) {
      return state.SkipWithError(error_of(joiner.client, "the copy did not finish").c_str());
    }
    const double copy_s = std::chrono::duration<double>(Clock::now() - copy_start).count();

    Editor member;
    session.configure(member.client, "member-store");
    member.game = *joiner.opened;
    member.timed = true;
    const auto resume_start = Clock::now();
    if (!frames_until({&owner, &member}, [&] { return member.client.phase == CollabPhase::Live || member.client.phase == CollabPhase::Failed; },
                      std::chrono::seconds(60)) ||
        member.client.phase != CollabPhase::Live) {
      return state.SkipWithError(error_of(member.client, "the copy did not resume").c_str());
    }
    const double resume_s = std::chrono::duration<double>(Clock::now() - resume_start).count();

    // A script saved on either side, until it is on the other: the owner
    // takes the member's because it allows code edits.
    owner.client.set_allow_code_edits(true);
    double save_s[2] = {0, 0};
    const fs::path sides[2] = {game, *member.game};
    for (int from = 0; from < 2; ++from) {
      const std::string name = "scripts/saved" + std::to_string(from) + ".luau";
      const std::string text = "print('saved on side " + std::to_string(from) + "')\n";
      const auto save_start = Clock::now();
      if (!hv::write_file_atomic(sides[from] / name, text))
        return state.SkipWithError(("could not write " + name).c_str());
      if (!frames_until({&owner, &member}, [&] { return hv::read_file(sides[1 - from] / name).value_or("") == text; },
                        std::chrono::seconds(30)))
        return state.SkipWithError((name + " never reached the other side").c_str());
      save_s[from] = std::chrono::duration<double>(Clock::now() - save_start).count();
    }

    std::vector<double>& f = joiner.frame_ms;
    std::vector<double>& cpu = joiner.frame_cpu_ms;
    std::sort(f.begin(), f.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["copy_s"] = copy_s;
    state.counters["copy_ratio_to_pace"] = copy_s / allowed_s;
    state.counters["joiner_frame_max_ms"] = f.empty() ? 0 : f.back();
    state.counters["joiner_frame_p99_ms"] = f.empty() ? 0 : f[f.size() * 99 / 100];
    state.counters["joiner_frame_p50_ms"] = f.empty() ? 0 : f[f.size() / 2];
    state.counters["joiner_frames_over_2ms"] = static_cast<double>(f.end() - std::upper_bound(f.begin(), f.end(), 2.0));
    state.counters["joiner_frame_cpu_max_ms"] = cpu.empty() ? 0 : cpu.back();
    state.counters["joiner_frame_cpu_p99_ms"] = cpu.empty() ? 0 : cpu[cpu.size() * 99 / 100];
    state.counters["joiner_frame_cpu_p50_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2];
    state.counters["joiner_frames_over_2ms_cpu"] =
        static_cast<double>(cpu.end() - std::upper_bound(cpu.begin(), cpu.end(), 2.0));
    state.counters["joiner_frame_faults_max"] = static_cast<double>(joiner.frame_faults_max);
    state.counters["joiner_frames"] = static_cast<double>(f.size());
    state.counters["resume_s"] = resume_s;
    const auto& m = member.frame_cpu_ms;
    state.counters["resume_frame_cpu_max_ms"] = m.empty() ? 0 : *std::max_element(m.begin(), m.end());
    state.counters["save_to_member_s"] = save_s[0];
    state.counters["save_to_owner_s"] = save_s[1];
    state.counters["resume_files_changed"] = member.client.file_sync ? static_cast<double>(member.client.file_sync->files_written()) : -1;
  }
}

void BM_ScanProject(benchmark::State& state) {
  const int files = hv::bench::size(20'000, 200);
  const fs::path root = fs::temp_directory_path() / ("hv-bench-scan-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (int f = 0; f < files; ++f) {
    const fs::path folder = root / ("level" + std::to_string(f / 500)) / ("area" + std::to_string(f / 50 % 10));
    if (f % 50 == 0) fs::create_directories(folder);
    std::ofstream(folder / ("thing" + std::to_string(f) + ".json")) << "{}";
  }
  std::size_t found = 0;
  for (auto _ : state) found = collect_sync_files(root).size();
  state.counters["files"] = static_cast<double>(found);
  fs::remove_all(root);
}

// Decoding the data of file parts of 512 KiB, ours and libsodium's, in
// turns; ours is reported as a ratio of libsodium's time.
std::vector<std::string> part_texts() {
  std::vector<std::string> texts;
  std::string bytes(524'288, '\0');
  for (int p = 0; p < hv::bench::size(16, 2); ++p) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> (p % 24));
    texts.push_back(hv::base64_encode(bytes.substr(0, bytes.size() - static_cast<std::size_t>(p % 3))));
  }
  return texts;
}

double sodium_ns_per_byte = 0;

void BM_DecodeSodium(benchmark::State& state) {
  const auto texts = part_texts();
  std::string out(524'288, '\0');
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      size_t n = 0;
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), t.data(), t.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL);
      benchmark::DoNotOptimize(out.data());
      bytes += t.size();
    }
  }
  sodium_ns_per_byte = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_DecodeOurs(benchmark::State& state) {
  const auto texts = part_texts();
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      auto decoded = hv::decode_base64(t);
      benchmark::DoNotOptimize(decoded);
      bytes += t.size();
    }
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  if (sodium_ns_per_byte > 0) state.counters["ratio_to_sodium"] = ns / sodium_ns_per_byte;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_CopyAndResume", BM_CopyAndResume)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_ScanProject", BM_ScanProject)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(0.5));
  benchmark::RegisterBenchmark("BM_DecodeSodium", BM_DecodeSodium)->MinTime(hv::bench::min_time(0.5));
  benchmark::RegisterBenchmark("BM_DecodeOurs", BM_DecodeOurs)->MinTime(hv::bench::min_time(0.5));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
