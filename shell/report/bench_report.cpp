/*
 * Turns a finished benchmark's records into aligned text lines and prints them. Averages and the
 * worst frame are worked out here from the per-frame samples, while the frame summary and the
 * simulation's figures arrive already computed. The summary must therefore come from the same
 * samples, or the lines would disagree. Lines whose facts are absent are left out, and an empty
 * run still gives a report.
 */
#include "shell/report/bench_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "shell/ui_root/stat_rows.h"

namespace hv::shell {

namespace {

std::string gigabytes(uint64_t bytes) {
  // Units of 2^30 bytes, rounded to the nearest whole: 15.6 prints as 16 GB, and anything under
  // half a unit as 0 GB.
  return std::to_string(static_cast<uint64_t>(std::llround(static_cast<double>(bytes) / double(1ull << 30)))) + " GB";
}

// The shortest decimal form that reads back as the same float.
std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the end of the text must come from r.ptr; 32 chars
  // hold the shortest form of any float.
  return std::string(buf, r.ptr);
}

std::string hardware_line(const render::GpuInfo& info) {
  const render::HardwareInfo& hw = info.hardware;
  const std::string memory =
      hw.ram_known ? gigabytes(hw.ram_total) + " RAM (" + gigabytes(hw.ram_available) + " free)" : "RAM unknown";
  const std::string gpu = hw.gpu ? hw.gpu->name + " " + gigabytes(hw.gpu->vram) : "no GPU";
  const auto tier = static_cast<uint8_t>(info.tier);
  // The name is looked up only for tiers 0 to 3; a higher value leaves it blank and the rest of
  // the line still prints.
  const std::string tier_name = tier <= 3 ? std::string(render::quality_tier_name(info.tier)) : "";
  return "  Hardware     " + std::to_string(hw.processors) + " threads, " + memory + ", " + gpu + "; tier " +
         tier_name + (info.forced ? " (forced)" : "") + ": MSAA " + std::to_string(info.msaa) + "x, shadows " +
         std::to_string(info.shadow_size) + ", textures up to " + std::to_string(info.texture_limit) + ", uploads " +
         std::to_string(info.uploads_per_frame >> 20) + " MB/frame, view " + fixed(info.view_scale * 100.0, 0) + "%";
}

}  // namespace

std::vector<std::string> bench_report_lines(const BenchRecord& bench, const BenchFacts& f) {
  const size_t n = bench.samples.size();
  // The divisor for every per-frame average below. At least 1, so a run without samples prints
  // zeros instead of dividing by zero.
  const double d = static_cast<double>(std::max<size_t>(n, 1));
  const FrameSummaryNumbers& s = f.summary;
  std::vector<std::string> out;
  out.push_back("Halvern Engine benchmark: " + f.title);
  out.push_back("  GPU          " + f.gpu_name);
  if (f.gpu_info) out.push_back(hardware_line(*f.gpu_info));
  const BenchThreads& t = f.threads;
  out.push_back("  Threads      " + std::to_string(t.cores) + " cores: " + std::to_string(t.foreground) +
                " foreground, " + std::to_string(t.background) + " background, " + std::to_string(t.gi) + " GI, " +
                std::to_string(t.render) + " render");
  out.push_back("  Display      " + std::to_string(f.width) + "x" + std::to_string(f.height) + ", MSAA " +
                std::to_string(f.msaa) + "x" + (f.smaa ? " + SMAA" : "") + ", present " + f.present_mode);

  // Summed over draws but divided by the number of samples, so the two vectors need one entry each
  // per frame for these averages to hold.
  double drawn = 0, calls = 0, triangles = 0;
  for (const DrawCounts& c : bench.draws) {
    drawn += c.drawn;
    calls += c.draw_calls;
    triangles += static_cast<double>(c.triangles);
  }
  out.push_back("  Scene        " + std::to_string(f.entities) + " entities, " + fixed(drawn / d, 0) + " drawn, " +
                fixed(calls / d, 0) + " draw calls, " + fixed(triangles / d / 1000000.0, 2) + " M triangles");
  out.push_back("  Frames       " + std::to_string(s.count) + " in " + fixed(bench.seconds, 1) + " s");
  out.push_back("  FPS          " + fixed(s.fps, 1));
  out.push_back("  Frame time   avg " + fixed(s.mean, 2) + " ms, p50 " + fixed(s.p50, 2) + ", p99 " + fixed(s.p99, 2) +
                ", max " + fixed(s.max, 2));

  // Covers only the phases the averages line prints; events and receive appear in the worst
  // frame's line alone.
  FrameSampleNumbers sum;
  for (const FrameSampleNumbers& x : bench.samples) {
    sum.blend += x.blend, sum.scene_build += x.scene_build, sum.overlay += x.overlay;
    sum.record += x.record, sum.submit += x.submit, sum.gpu_wait += x.gpu_wait;
  }
  out.push_back("  Render CPU   blend " + fixed(sum.blend / d, 2) + " ms, scene " + fixed(sum.scene_build / d, 2) +
                ", overlay " + fixed(sum.overlay / d, 2) + ", record " + fixed(sum.record / d, 2) + ", submit " +
                fixed(sum.submit / d, 2) + ", GPU wait " + fixed(sum.gpu_wait / d, 2));

  // The search starts from sample 0, which an empty run does not have.
  if (n > 0) {
    // The last of equal largest frame times; "at" counts the frames before it.
    size_t worst = 0;
    // With frame times 10, 30 and 30 ms the >= picks index 2, and the sum below gives 40 ms,
    // printed as 0.04 s.
    for (size_t i = 1; i < n; ++i)
      if (bench.samples[i].frame >= bench.samples[worst].frame) worst = i;
    double at = 0;
    for (size_t i = 0; i < worst; ++i) at += bench.samples[i].frame;
    const FrameSampleNumbers& w = bench.samples[worst];
    // What the phases leave of the frame time is printed as untimed: a 20 ms frame with 18.5 ms of
    // phases shows 1.50. It is held at 0 in case the phases add up to slightly more than the
    // frame.
    const double phases = double(w.events) + w.receive + w.blend + w.scene_build + w.overlay + w.record + w.submit +
                          w.gpu_wait;
    out.push_back("  Worst frame  " + fixed(w.frame, 2) + " ms at " + fixed(at / 1000.0, 2) + " s: events " +
                  fixed(w.events, 2) + ", receive " + fixed(w.receive, 2) + ", blend " + fixed(w.blend, 2) +
                  ", scene " + fixed(w.scene_build, 2) + ", overlay " + fixed(w.overlay, 2) + ", record " +
                  fixed(w.record, 2) + ", submit " + fixed(w.submit, 2) + ", GPU wait " + fixed(w.gpu_wait, 2) +
                  ", untimed " + fixed(std::max(0.0, double(w.frame) - phases), 2));
  }

  if (f.sim) {
    const engine::SimStats& sim = *f.sim;
    // The target rate follows the game's speed: 60 ticks a second at speed 0.5 prints as "of 30".
    // The speed goes through shortest, so 0.5 is not padded with zeros or rounded to a fixed
    // number of places.
    out.push_back("  Simulation   " + fixed(sim.ticks_per_second, 0) + " of " +
                  fixed(double(sim.tick_rate) * sim.time_scale, 0) + " ticks/s (speed " + shortest(sim.time_scale) +
                  "), tick avg " + fixed(sim.tick_mean, 2) + " ms, max " + fixed(sim.tick_max, 2) + ", update " +
                  fixed(sim.means[1], 2) + ", physics " + fixed(sim.means[2], 2) + ", ai " + fixed(sim.means[3], 2) +
                  ", nav " + fixed(sim.means[4], 2) + ", dropped " + std::to_string(sim.dropped_ticks));
    const engine::TickSample& w = sim.worst;
    double parts = 0;
    // Entry 0 is the whole tick and the others are its parts, so the sum starts at 1. It runs to
    // the array's end, while the line below names entries 1 to 7 by hand; a change to TickSample's
    // order or length must be matched there.
    for (size_t i = 1; i < w.size(); ++i) parts += w[i];
    out.push_back("  Worst tick   " + fixed(w[0], 2) + " ms at " + fixed(sim.worst_at, 2) + " s: commands " +
                  fixed(w[1], 2) + ", update " + fixed(w[2], 2) + ", physics " + fixed(w[3], 2) + ", ai " +
                  fixed(w[4], 2) + ", nav " + fixed(w[5], 2) + ", animation " + fixed(w[6], 2) + ", audio " +
                  fixed(w[7], 2) + ", untimed " + fixed(std::max(0.0, double(w[0]) - parts), 2));
  }
  return out;
}

void write_bench_report(const BenchRecord& bench, const BenchFacts& facts) {
  std::string text;
  for (const std::string& line : bench_report_lines(bench, facts)) text += line + '\n';
  // Written in one call by length, then flushed so that the report does not wait in stdout's
  // buffer when output goes to a file or pipe.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace hv::shell
