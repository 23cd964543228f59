// Entity table operations on a world of 100,000 entities: insertion, lookup
// by id and by name, removal of every other entity, and writing every entity
// in its JSON form. Each benchmark also reports heap allocations per
// operation, counted by replacing the global allocator in this program.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/assets/asset_names.h"
#include "engine/world/entity_json.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"
#include "bench/bench_size.h"

// The replaced allocator pairs malloc with free; GCC cannot see that pairing
// through operator new and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using hv::engine::EntityId;
using hv::engine::EntityRecord;
using hv::engine::EntityTable;

const size_t kEntities = hv::bench::size<size_t>(100000, 100);

std::vector<std::string> entity_names() {
  std::vector<std::string> names;
  names.reserve(kEntities);
  for (size_t i = 0; i < kEntities; ++i) names.push_back("crate_" + std::to_string(i));
  return names;
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> n = entity_names();
  return n;
}

EntityTable filled_table() {
  EntityTable t;
  t.reserve(kEntities);
  EntityRecord r;
  for (size_t i = 0; i < kEntities; ++i) {
    r.position = {static_cast<float>(i), 0, 0};
    t.insert(names()[i], r);
  }
  return t;
}

void report(benchmark::State& state, uint64_t ops, uint64_t allocations) {
  state.SetItemsProcessed(static_cast<int64_t>(ops));
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(ops ? ops : 1));
}

// Creating 100,000 entities into a table that grows by itself (range 0) or
// was reserved for them (range 1).
void BM_Insert(benchmark::State& state) {
  uint64_t ops = 0, allocations = 0;
  EntityRecord r;
  for (auto _ : state) {
    state.PauseTiming();
    EntityTable t;
    if (state.range(0)) t.reserve(kEntities);
    state.ResumeTiming();
    const uint64_t before = g_allocations.load();
    for (size_t i = 0; i < kEntities; ++i) benchmark::DoNotOptimize(t.insert(names()[i], r));
    allocations += g_allocations.load() - before;
    ops += kEntities;
    state.PauseTiming();
    { EntityTable drop = std::move(t); }
    state.ResumeTiming();
  }
  report(state, ops, allocations);
}
BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LookupById(benchmark::State& state) {
  EntityTable t = filled_table();
  uint64_t ops = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (EntityId id = 1; id <= kEntities; ++id) benchmark::DoNotOptimize(t.get(id));
    ops += kEntities;
  }
  report(state, ops, g_allocations.load() - before);
}
BENCHMARK(BM_LookupById)->Unit(benchmark::kMillisecond);

// Names have no index: a lookup walks the names in position order and takes
// the first match, so on average it reads half the table.
void BM_LookupByName(benchmark::State& state) {
  EntityTable t = filled_table();
  uint64_t ops = 0;
  size_t next = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    next = (next + 7919) % kEntities;  // spread over the whole table
    benchmark::DoNotOptimize(t.first_named(names()[next]));
    ++ops;
  }
  report(state, ops, g_allocations.load() - before);
}
BENCHMARK(BM_LookupByName)->Unit(benchmark::kMicrosecond);

void BM_RemoveEveryOther(benchmark::State& state) {
  uint64_t ops = 0, allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EntityTable t = filled_table();
    state.ResumeTiming();
    const uint64_t before = g_allocations.load();
    for (EntityId id = 1; id <= kEntities; id += 2) benchmark::DoNotOptimize(t.swap_remove(id));
    allocations += g_allocations.load() - before;
    ops += kEntities / 2;
    state.PauseTiming();
    if (t.size() != kEntities / 2) state.SkipWithError("wrong count after removal");
    { EntityTable drop = std::move(t); }
    state.ResumeTiming();
  }
  report(state, ops, allocations);
}
BENCHMARK(BM_RemoveEveryOther)->Unit(benchmark::kMillisecond);

// A world as games have it: most entities plain, some with bodies, a few
// with lights, all named.
EntityTable mixed_table() {
  EntityTable t;
  t.reserve(kEntities);
  for (size_t i = 0; i < kEntities; ++i) {
    EntityRecord r;
    r.position = {static_cast<float>(i) * 0.37f, 1.25f, -static_cast<float>(i % 1000) * 1.1f};
    r.scale = i % 3 ? hv::engine::Vec3{1, 1, 1} : hv::engine::Vec3{1, 2, 0.5f};
    r.color = {0.2f, 0.5f, static_cast<float>(i % 10) / 10.0f};
    if (i % 4 == 0) {
      r.body = hv::engine::BodyKind::Dynamic;
      r.mass = 12.5f;
      r.friction = 0.8f;
    }
    if (i % 50 == 0) r.light = hv::engine::kDefaultLight;
    t.insert(names()[i], r);
  }
  return t;
}

// Every entity written as compact JSON text through its JSON value, as
// replies are written.
void BM_WriteJson(benchmark::State& state) {
  EntityTable t = mixed_table();
  const hv::engine::AssetNames asset_names = hv::engine::builtin_mesh_kinds();
  uint64_t ops = 0, bytes = 0, allocations = 0;
  std::string text;
  for (auto _ : state) {
    const uint64_t before = g_allocations.load();
    for (size_t i = 0; i < t.size(); ++i) {
      text.clear();
      const auto entity = hv::engine::entity_state_to_json(t.ids()[i], t.names()[i], t.records()[i], asset_names);
      hv::json::append_text(text, entity);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
    allocations += g_allocations.load() - before;
    ops += t.size();
  }
  report(state, ops, allocations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
