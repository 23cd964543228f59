// Building models. A model of many parts is one append per part, so the
// cost must grow with the size of the model, not with its square (the
// complexity line of the first benchmark). The second is the largest
// request make_model accepts: a terrain part just inside the vertex
// budget, built, registered and answered, as one stall of the simulation
// thread.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "play/files/make_model.h"
#include "play/files/model_mesh.h"
#include "bench/bench_size.h"

namespace {

using hv::play::ModelMap;

ModelMap pile(int parts) {
  hv::play::Part rock;
  rock.shape = "rock";
  rock.detail = 32;
  ModelMap models;
  models["rock_pile"].parts.assign(static_cast<size_t>(parts), rock);
  return models;
}

void BM_BuildPileOfRocks(benchmark::State& state) {
  const ModelMap models = pile(static_cast<int>(state.range(0)));
  const hv::play::MaterialResolver no_materials = [](const hv::play::PartMaterialRequest&) {
    return hv::Result<uint32_t>(0u);
  };
  size_t vertices = 0;
  for (auto _ : state) {
    hv::play::BuiltModels built = hv::play::build_model_mesh(models, no_materials);
    vertices = built.meshes.at("rock_pile").vertices.size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildPileOfRocks)
    ->Arg(hv::bench::size(500, 1))
    ->Arg(hv::bench::size(1000, 2))
    ->Arg(hv::bench::size(2000, 4))
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_MakeModelAtVertexBudget(benchmark::State& state) {
  // (1999 + 1)^2 vertices: exactly the budget.
  const std::string detail = std::to_string(hv::bench::size(1999, 9));
  const hv::json::Value request = *hv::json::parse(R"({"name": "land", "parts": [{"shape": "terrain", "detail": )" +
                                                   detail + R"(}], "save": false})");
  ModelMap models;
  hv::play::PlanetTable planets;
  hv::play::ModelContext game{models, planets, {}, {}};
  hv::engine::Engine engine;
  for (auto _ : state) {
    hv::Result<hv::json::Value> reply = hv::play::make_model(game, engine, request);
    if (!reply) {
      state.SkipWithError(reply.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.counters["vertices"] = static_cast<double>(hv::play::kModelVertexBudget);
}
BENCHMARK(BM_MakeModelAtVertexBudget)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
