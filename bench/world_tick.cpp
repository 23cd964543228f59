// The whole world tick over a busy world: 10,000 entities on a static floor
// with mixed components: 1,000 dynamic bodies, 2,500 motion clips, 200 (or
// 1,000) skinned models run by animation graphs (a 3-joint model of 240
// vertices, posed and baked every tick; in ten groups walking in step, or
// each in a pose of its own), 500 chains of four attachments
// riding on moving entities, 300 wandering AIs with navigation agents,
// 1,000 entities with stats and a ticking effect, 200 particle emitters (50
// live particles each), and plain entities. The world is warmed up for two seconds of ticks first, so
// the bodies rest on the floor. Reported: milliseconds per tick (goal: below
// 4), the processor time of all threads per tick, and per phase: the four
// times the tick returns, and, from a second run with a phase recorder, the
// time from each phase's start to the next one.


#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "asset/load/imported_model.h"
#include "engine/anim/anim_def.h"
#include "engine/ai/ai_read.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/motion.h"
#include "engine/particles/particles.h"
#include "engine/stats/stat_defs.h"
#include "engine/anim/motion_def.h"
#include "engine/commands/spawn_set.h"
#include "engine/core/engine.h"
#include "engine/core/imported_models.h"
#include "engine/core/world_tick.h"
#include "json/text/reader.h"
#include "bench/bench_size.h"

namespace {

using namespace hv::engine;
using hv::Result;
using Clock = std::chrono::steady_clock;

const int kEntities = hv::bench::size(10000, 300);
const int kBodies = hv::bench::size(1000, 30);
const int kMotion = hv::bench::size(2500, 60);
const int kAis = hv::bench::size(300, 10);
const int kStats = hv::bench::size(1000, 30);
const int kEmitters = hv::bench::size(200, 5);
const int kChains = hv::bench::size(500, 10);  // of four followers each
constexpr int kChainLength = 4;

// A strip of quads up a chain of three joints, 240 vertices.
std::shared_ptr<hv::asset::ImportedModel> strip_model() {
  using namespace hv::asset;
  auto m = std::make_shared<ImportedModel>();
  m->nodes = {{std::nullopt, "root", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
              {0u, "spine", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}},
              {1u, "head", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
  ImportedSkin skin;
  skin.joints = {0, 1, 2};
  skin.inverse_bind_matrices = {kIdentity4, trs_matrix({0, -1, 0}, {0, 0, 0, 1}, {1, 1, 1}),
                                trs_matrix({0, -2, 0}, {0, 0, 0, 1}, {1, 1, 1})};
  m->skins.push_back(skin);
  ImportedMesh mesh;
  mesh.skin = 0;
  constexpr int kRows = 60;
  for (int r = 0; r < kRows; ++r) {
    const float y = 3.0f * static_cast<float>(r) / (kRows - 1);
    for (int c = 0; c < 4; ++c) {
      mesh.positions.push_back({static_cast<float>(c) * 0.2f, y, 0});
      mesh.normals.push_back({0, 0, 1});
      mesh.uvs.push_back({static_cast<float>(c) / 3, y / 3});
      const auto j = static_cast<std::uint16_t>(std::min(2, static_cast<int>(y)));
      const std::uint16_t k = j < 2 ? static_cast<std::uint16_t>(j + 1) : j;
      const float f = y - static_cast<float>(j);
      mesh.joints.push_back({j, k, 0, 0});
      mesh.weights.push_back({1 - f, f, 0, 0});
    }
  }
  for (std::uint32_t r = 0; r + 1 < kRows; ++r)
    for (std::uint32_t c = 0; c < 3; ++c) {
      const std::uint32_t a = r * 4 + c, b = a + 1, d = a + 4, e = d + 1;
      mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
    }
  m->meshes.push_back(mesh);
  for (const auto& [name, length] : {std::pair{"idle", 2.0f}, std::pair{"walk", 1.0f}}) {
    AnimClip clip;
    clip.name = name;
    clip.duration = length;
    AnimChannel turn;
    turn.times = {0, length / 2, length};
    turn.values = {{0, 0, 0, 1}, {0, 0.3826834f, 0, 0.9238795f}, {0, 0, 0, 1}};
    turn.node = 1;
    turn.path = ChannelPath::Rotation;
    clip.channels.push_back(turn);
    m->clips.push_back(clip);
  }
  return m;
}

void spawn(Engine& e, const std::string& json) {
  auto r = run_spawn_command(e, *hv::json::parse(json));
  if (!r) std::abort();
}

std::string at(float x, float y, float z) {
  return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
}

// `skinned_apart`: every skinned entity gets its own blend, so no two stand
// in the same pose; otherwise they walk in ten groups in step.
std::unique_ptr<Engine> busy_world(int skinned, bool skinned_apart) {
  auto e = std::make_unique<Engine>();
  e->seconds_per_tick = 1.0f / 60.0f;
  e->entities.reserve(kEntities);
  if (!register_imported_model(*e, "walker", strip_model(), {0})) std::abort();
  auto graph = load_anim_defs("walker", R"({"start":"walk","params":{"pace":{"type":"float","default":0.5}},
      "states":{"walk":{"blend":{"param":"pace","clips":[{"clip":"idle","at":0},{"clip":"walk","at":1}]}}},
      "events":[{"clip":"walk","at":0.5,"name":"step"}]})");
  e->anim.graphs["walker"] = std::make_shared<const AnimDef>(*graph);
  auto bob = parse_motion_def("bob.json", R"({"channels":[
      {"path":"position","keys":[[0,[0,0,0]],[1,[0,0.5,0]],[2,[0,0,0]]]},
      {"path":"rotation","keys":[[0,[0,0,0]],[2,[0,360,0]]]}]})");
  e->motion.clips["bob"] = std::make_shared<const MotionDef>(*bob);

  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kEntities))));
  auto x = [&](int i) { return static_cast<float>(i % side - side / 2) * 2.0f; };
  auto z = [&](int i) { return static_cast<float>(i / side - side / 2) * 2.0f; };
  spawn(*e, R"({"name":"floor","mesh":"plane","body":"static","scale":[400,1,400]})");
  int i = 1;
  for (int n = 0; n < kBodies; ++n, ++i) spawn(*e, R"({"body":"dynamic","position":)" + at(x(i), 0.6f, z(i)) + "}");
  for (int n = 0; n < kMotion; ++n, ++i) {
    const std::string name = n < kChains ? "carrier" + std::to_string(n) : "";
    spawn(*e, R"({"name":")" + name + R"(","motion":{"clip":"bob","speed":1,"time":)" +
                  std::to_string((n % 20) * 0.1) + R"(},"position":)" + at(x(i), 1, z(i)) + "}");
  }
  auto wanderer = read_ai_defs("ai/wanderer.json", R"({"start":"roam","states":{"roam":{"do":{"wander":{"radius":6}}}}})");
  if (!wanderer) std::abort();
  e->ai.defs["wanderer"] = std::make_shared<const AiDef>(std::move(*wanderer));
  Result<StatsFile> stats = read_stats_file("stats.json", R"({"stats": {"hp": {"base": 100, "min": 0, "max": 200}}})");
  Result<EffectDef> regen = read_effect_defs("regen", R"({"tick": {"every": 0.5, "stat": "hp", "add": 1}})");
  if (!stats || !regen) std::abort();
  e->effects.replace_definitions(stats->stats, {{"regen", *regen}});
  auto torch = read_emitter_def("torch.json", R"({"rate": 50, "max": 50, "duration": 5, "loop": true,
      "lifetime": [1, 1], "speed": [0.5, 2], "shape": {"type": "cone", "angle": 25, "radius": 0.2}, "gravity": 0.3})");
  if (!torch) std::abort();
  e->particles.defs["torch"] = std::make_shared<const EmitterDef>(*torch);
  for (int n = 0; n < kStats; ++n, ++i) {
    spawn(*e, R"({"stats":{"hp":50},"effects":[{"name":"regen"}],"position":)" + at(x(i), 0.5f, z(i)) + "}");
  }
  for (int n = 0; n < kEmitters; ++n, ++i) {
    spawn(*e, R"({"particles":"torch","position":)" + at(x(i), 0.5f, z(i)) + "}");
  }
  for (int n = 0; n < kAis; ++n, ++i) {
    spawn(*e, R"({"ai":"wanderer","nav":{"speed":2},"position":)" + at(x(i), 0.5f, z(i)) + "}");
  }
  for (int n = 0; n < skinned; ++n, ++i) {
    const double pace = skinned_apart ? static_cast<double>(n) / skinned : (n % 10) * 0.1;
    spawn(*e, R"({"mesh":"walker","anim":{"def":"walker","params":{"pace":)" + std::to_string(pace) +
                  R"(}},"position":)" + at(x(i), 0, z(i)) + "}");
  }
  for (int c = 0; c < kChains; ++c) {
    std::string parent = "carrier" + std::to_string(c);
    for (int k = 0; k < kChainLength; ++k, ++i) {
      const std::string name = "link" + std::to_string(c) + "_" + std::to_string(k);
      spawn(*e, R"({"name":")" + name + R"(","attach":{"to":")" + parent + R"(","offset":[0,0.5,0]}})");
      parent = name;
    }
  }
  for (; i < kEntities; ++i) spawn(*e, R"({"mesh":"sphere","position":)" + at(x(i), 0.5f, z(i)) + "}");
  // Two seconds: bodies come to rest, every skinned entity has its mesh.
  for (int t = 0; t < 120; ++t) {
    tick_world(*e);
    e->mesh_uploads.clear();
  }
  return e;
}

// Processor time of every thread of the process, in milliseconds: on a
// loaded machine the wall time of the pool's work says little.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_WorldTick(benchmark::State& state) {
  std::unique_ptr<Engine> e = busy_world(static_cast<int>(state.range(0)), state.range(1) != 0);
  TickTimes sum{};
  double wall = 0;
  int64_t ticks = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    const auto start = Clock::now();
    const TickTimes t = tick_world(*e);
    wall += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The simulation thread hands the meshes to the renderer every tick.
    e->mesh_uploads.clear();
    sum.physics_ms += t.physics_ms;
    sum.ai_ms += t.ai_ms;
    sum.nav_ms += t.nav_ms;
    sum.animation_ms += t.animation_ms;
    ++ticks;
  }
  const double n = static_cast<double>(ticks);
  state.counters["cpu_ms"] = (process_cpu_ms() - cpu_start) / n;
  state.counters["tick_ms"] = wall / n;
  state.counters["physics_ms"] = sum.physics_ms / n;
  state.counters["ai_ms"] = sum.ai_ms / n;
  state.counters["nav_ms"] = sum.nav_ms / n;
  state.counters["animation_ms"] = sum.animation_ms / n;
  state.counters["entities"] = static_cast<double>(e->entities.size());
}
// 200 or 1,000 skinned entities in step, and 1,000 each in a pose of its own.
void skinned_cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"skinned", "apart"})->Args({hv::bench::size(200, 5), 0})->Args({hv::bench::size(1000, 10), 0})->Args({hv::bench::size(1000, 10), 1});
  b->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(300));
}

BENCHMARK(BM_WorldTick)->Apply(skinned_cases);

// Time from each phase's start to the next phase's start (the last phase
// up to the end of the tick).
class PhaseClock final : public TickRecorder {
 public:
  void enter(TickPhase phase, const Engine&) override {
    const auto now = Clock::now();
    close(now);
    open_ = phase;
    since_ = now;
    has_open_ = true;
  }
  void close(Clock::time_point now) {
    if (has_open_) totals_[open_] += std::chrono::duration<double, std::milli>(now - since_).count();
    has_open_ = false;
  }
  const std::map<TickPhase, double>& totals() const { return totals_; }

 private:
  std::map<TickPhase, double> totals_;
  TickPhase open_ = TickPhase::RecordEvents;
  Clock::time_point since_;
  bool has_open_ = false;
};

void BM_WorldTickPhases(benchmark::State& state) {
  std::unique_ptr<Engine> e = busy_world(static_cast<int>(state.range(0)), state.range(1) != 0);
  PhaseClock clock;
  int64_t ticks = 0;
  for (auto _ : state) {
    tick_world(*e, clock);
    clock.close(Clock::now());
    e->mesh_uploads.clear();
    ++ticks;
  }
  static const std::map<TickPhase, const char*> kNames = {
      {TickPhase::RecordEvents, "events_ms"}, {TickPhase::ClearLists, "clear_ms"}, {TickPhase::Sky, "sky_ms"},
      {TickPhase::Weather, "weather_ms"},     {TickPhase::Stats, "stats_ms"},      {TickPhase::Particles, "particles_ms"},
      {TickPhase::Physics, "physics_ms"},     {TickPhase::Ai, "ai_ms"},            {TickPhase::Nav, "nav_ms"},
      {TickPhase::Motion, "motion_ms"},       {TickPhase::Animation, "graphs_ms"}, {TickPhase::Skinning, "skinning_ms"},
      {TickPhase::Attachments, "attachments_ms"}, {TickPhase::FinalEvents, "final_events_ms"}};
  for (const auto& [phase, total] : clock.totals()) state.counters[kNames.at(phase)] = total / static_cast<double>(ticks);
}
BENCHMARK(BM_WorldTickPhases)->Apply(skinned_cases);

}  // namespace

BENCHMARK_MAIN();
