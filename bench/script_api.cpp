// The cost of the script API's frame as scripts meet it: V3 arithmetic
// (add, scale, dot) through the V3 metamethods and the `dot` global, and an
// entity's `position` read and write through the Ent metamethods, each
// against the same work on plain {x, y, z} tables in the same run. Every
// benchmark runs one Luau loop of 10,000 operations per call; the counter
// `per_op` is the time of one operation (loop included). Goals: V3 maths
// within 5x of plain tables, entity property access under 300 ns.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "play/api/api_registry.h"
#include "play/script/hook_calls.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"
#include "play/script/world_lending.h"
#include "bench/bench_size.h"

namespace {

using hv::luau::Value;

const int kOps = hv::bench::size(10'000, 10);

constexpr const char* kSource = R"(
function v3_add(n)
  local a, b = vec3(0, 0, 0), vec3(1, 2, 3)
  for i = 1, n do a = a + b end
  return a.x
end
function table_add(n)
  local a, b = {x = 0, y = 0, z = 0}, {x = 1, y = 2, z = 3}
  for i = 1, n do a = {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end
  return a.x
end
function v3_scale(n)
  local a = vec3(1, 2, 3)
  local r
  for i = 1, n do r = a * 0.5 end
  return r.x
end
function table_scale(n)
  local a = {x = 1, y = 2, z = 3}
  local r
  for i = 1, n do r = {x = a.x * 0.5, y = a.y * 0.5, z = a.z * 0.5} end
  return r.x
end
function v3_dot(n)
  local a, b, s = vec3(1, 2, 3), vec3(4, 5, 6), 0
  for i = 1, n do s += dot(a, b) end
  return s
end
function table_dot(n)
  local a, b, s = {x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6}, 0
  for i = 1, n do s += a.x * b.x + a.y * b.y + a.z * b.z end
  return s
end
function position_read(n)
  local e = find("crate")
  local p
  for i = 1, n do p = e.position end
  return p.x
end
function table_position_read(n)
  local e = {position = {x = 1, y = 2, z = 3}}
  local p
  for i = 1, n do p = e.position end
  return p.x
end
function position_write(n)
  local e = find("crate")
  local p = vec3(1, 2, 3)
  for i = 1, n do e.position = p end
  return 0
end
function table_position_write(n)
  local e = {position = {x = 1, y = 2, z = 3}}
  local p = {x = 1, y = 2, z = 3}
  for i = 1, n do e.position = p end
  return 0
end
)";

struct World {
  hv::engine::Engine engine;
  hv::play::ScriptHost host{hv::play::api::script_api()};
  World() {
    engine.entities.insert("crate", {});
    if (!hv::play::instrument_chunk(host, "scripts/bench.luau", kSource)) std::abort();
  }
};

World& world() {
  static World w;
  return w;
}

void run(benchmark::State& state, const char* fn) {
  World& w = world();
  hv::play::WorldLoan loan(*w.host.state, w.engine);
  Value args[] = {Value::number(kOps)};
  for (auto _ : state) {
    auto r = hv::play::run_hook_with_debug(w.host, "scripts/bench.luau", fn, Value(), args);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * kOps,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define HV_PAIR(name)                                                   \
  void BM_V3_##name(benchmark::State& s) { run(s, "v3_" #name); }       \
  void BM_Table_##name(benchmark::State& s) { run(s, "table_" #name); } \
  BENCHMARK(BM_V3_##name);                                              \
  BENCHMARK(BM_Table_##name);

HV_PAIR(add)
HV_PAIR(scale)
HV_PAIR(dot)

void BM_Entity_position_read(benchmark::State& s) { run(s, "position_read"); }
void BM_Table_position_read(benchmark::State& s) { run(s, "table_position_read"); }
void BM_Entity_position_write(benchmark::State& s) { run(s, "position_write"); }
void BM_Table_position_write(benchmark::State& s) { run(s, "table_position_write"); }
BENCHMARK(BM_Entity_position_read);
BENCHMARK(BM_Table_position_read);
BENCHMARK(BM_Entity_position_write);
BENCHMARK(BM_Table_position_write);

}  // namespace

BENCHMARK_MAIN();
