// The per-tick cost of entity scripts: 1,000 scripted entities' update(dt)
// called through run_hook_with_debug (budget reset, debugger location,
// `this`, raw lookup, protected call with a traceback handler), against the
// same functions called from one loop inside the VM (the scripts' own work)
// and through a bare protected call. The argument is the number of distinct
// script files the entities use: 10 (entities share their scripts, as in
// most games) or 1,000 (every entity a script of its own). The goal: under
// 1 µs per call above the scripts' own work.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "play/api/api_registry.h"
#include "play/script/call_budget.h"
#include "play/script/hook_calls.h"
#include "play/script/host_records.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"

namespace {

using hv::luau::Value;
using hv::play::ScriptHost;

constexpr int kEntities = 1000;
constexpr const char* kSource =
    "local t = 0\n"
    "function update(dt)\n"
    "  t += dt\n"
    "  if t > 1 then t -= 1 end\n"
    "end\n";

struct Scripts {
  ScriptHost host{hv::play::api::script_api()};
  std::vector<std::string> names;  // each entity's script
  std::vector<Value> self;         // each entity's Ent value
  std::vector<Value> updates;      // each entity's update function

  explicit Scripts(int distinct) {
    for (int i = 0; i < kEntities; ++i) {
      names.push_back("scripts/entity_" + std::to_string(i % distinct) + ".luau");
      if (i < distinct && !hv::play::instrument_chunk(host, names.back(), kSource)) std::abort();
      self.push_back(*hv::play::entity_value(host.vm, hv::engine::EntityId(i + 1)));
      updates.push_back(host.vm.raw_get(host.find_script(names.back())->env, Value::string("update")));
    }
  }
};

Scripts& scripts(int distinct) {
  static std::map<int, std::unique_ptr<Scripts>> made;
  auto& s = made[distinct];
  if (!s) s = std::make_unique<Scripts>(distinct);
  return *s;
}

// Reported as the time of one entity's call.
void per_call(benchmark::State& state) {
  state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kEntities,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The scripts' own work: one VM loop calls every update.
void BM_UpdatesInsideTheVm(benchmark::State& state) {
  Scripts& s = scripts(int(state.range(0)));
  Value list = s.host.vm.new_table(kEntities, 0);
  for (int i = 0; i < kEntities; ++i) (void)s.host.vm.raw_set(list, Value::number(i + 1), s.updates[size_t(i)]);
  auto chunk = s.host.vm.load("bench", "return function(fns, dt) for i = 1, #fns do fns[i](dt) end end");
  Value loop = (*s.host.vm.call(*chunk))[0];
  Value args[] = {list, Value::number(1.0 / 60)};
  for (auto _ : state) {
    hv::play::reset_call_budget(s.host.vm);
    auto r = s.host.vm.call(loop, args);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  per_call(state);
}
BENCHMARK(BM_UpdatesInsideTheVm)->Arg(10)->Arg(1000);

// A bare protected call of each update from native code.
void BM_UpdatesByVmCall(benchmark::State& state) {
  Scripts& s = scripts(int(state.range(0)));
  Value dt[] = {Value::number(1.0 / 60)};
  for (auto _ : state) {
    for (int i = 0; i < kEntities; ++i) {
      hv::play::reset_call_budget(s.host.vm);
      auto r = s.host.vm.call(s.updates[size_t(i)], dt);
      benchmark::DoNotOptimize(r);
    }
  }
  per_call(state);
}
BENCHMARK(BM_UpdatesByVmCall)->Arg(10)->Arg(1000);

// What the tick does for each scripted entity.
void BM_UpdatesThroughRunHook(benchmark::State& state) {
  Scripts& s = scripts(int(state.range(0)));
  Value dt[] = {Value::number(1.0 / 60)};
  for (auto _ : state) {
    for (int i = 0; i < kEntities; ++i) {
      auto r = hv::play::run_hook_with_debug(s.host, s.names[size_t(i)], "update", s.self[size_t(i)], dt);
      if (!r || !r->has_value()) state.SkipWithError("update did not run");
    }
  }
  per_call(state);
}
BENCHMARK(BM_UpdatesThroughRunHook)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
