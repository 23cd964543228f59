// Parsing a ~50 MB document of entity records: our reader (to a Value, and
// straight into records) against nlohmann::json in the same run. The last
// lines give the throughput ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "json/read/read.h"
#include "json/text/reader.h"
#include "bench/bench_size.h"
#include "bench/figures.h"

namespace json = hv::json;

namespace {

// ---- the document ----

std::string make_document(std::size_t target_bytes) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> coord(-500.0, 500.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> byte(0, 255);
  const char* meshes[] = {"cube", "sphere", "capsule", "models/tree_oak", "models/rock_large", "cylinder"};
  const char* bodies[] = {"static", "dynamic", "kinematic", "none"};
  std::string out = "{\n  \"entities\": [\n";
  char buf[512];
  for (std::size_t i = 0; out.size() < target_bytes; ++i) {
    if (i) out += ",\n";
    std::snprintf(buf, sizeof buf,
                  "    {\"name\": \"entity_%zu\", \"mesh\": \"%s\", \"position\": [%.4f, %.4f, %.4f], "
                  "\"rotation\": [0, %.2f, 0], ",
                  i, meshes[i % 6], coord(rng), coord(rng) / 10, coord(rng), unit(rng) * 360);
    out += buf;
    if (i % 3 == 0) {
      std::snprintf(buf, sizeof buf, "\"scale\": [%.3f, %.3f, %.3f], ", 0.5 + unit(rng), 0.5 + unit(rng),
                    0.5 + unit(rng));
    } else {
      std::snprintf(buf, sizeof buf, "\"scale\": %.3f, ", 0.5 + unit(rng) * 2);
    }
    out += buf;
    std::snprintf(buf, sizeof buf,
                  "\"color\": \"#%02x%02x%02x\", \"roughness\": %.3f, \"metallic\": %.3f, \"mass\": %.2f, "
                  "\"visible\": %s, \"tag\": %zu, \"body\": \"%s\", \"sensor\": %s, ",
                  byte(rng), byte(rng), byte(rng), unit(rng), unit(rng), unit(rng) * 100,
                  i % 7 ? "true" : "false", i % 50, bodies[i % 4], i % 11 ? "false" : "true");
    out += buf;
    std::snprintf(buf, sizeof buf,
                  "\"vars\": {\"hp\": %zu, \"speed\": %.2f, \"role\": \"guard_%zu\", \"tags\": [\"npc\", "
                  "\"team_%zu\"], \"home\": {\"x\": %.1f, \"z\": %.1f, \"path\": [1, 2, 3, 4]}}}",
                  100 + i % 50, unit(rng) * 8, i % 13, i % 4, coord(rng), coord(rng));
    out += buf;
  }
  out += "\n  ]\n}\n";
  return out;
}

const std::string& document() {
  static const std::string doc = make_document(hv::bench::size<std::size_t>(50u * 1024 * 1024, 64u * 1024));
  return doc;
}

// ---- the records ----

using Vec3 = std::array<float, 3>;

struct Entity {
  std::optional<std::string> name;
  std::optional<std::string> mesh;
  std::optional<Vec3> position;
  std::optional<Vec3> rotation;
  std::optional<std::variant<float, Vec3>> scale;
  std::optional<std::string> color;
  std::optional<float> roughness;
  std::optional<float> metallic;
  std::optional<float> mass;
  std::optional<bool> visible;
  std::optional<std::uint32_t> tag;
  std::optional<std::string> body;
  std::optional<bool> sensor;
  std::optional<std::map<std::string, json::Value>> vars;
};

json::Form<Entity> json_form(json::Tag<Entity>) {
  static const auto form = json::record<Entity>("EntityDesc", {
      {"name", &Entity::name},
      {"mesh", &Entity::mesh},
      {"position", &Entity::position},
      {"rotation", &Entity::rotation},
      {"scale", &Entity::scale, json::untagged<std::variant<float, Vec3>>("ScaleDesc")},
      {"color", &Entity::color},
      {"roughness", &Entity::roughness},
      {"metallic", &Entity::metallic},
      {"mass", &Entity::mass},
      {"visible", &Entity::visible},
      {"tag", &Entity::tag},
      {"body", &Entity::body},
      {"sensor", &Entity::sensor},
      {"vars", &Entity::vars},
  });
  return form;
}

struct Scene {
  std::vector<Entity> entities;
};

json::Form<Scene> json_form(json::Tag<Scene>) {
  static const auto form = json::record<Scene>("SceneFile", {{"entities", &Scene::entities}});
  return form;
}

// ---- the benchmarks ----

void BM_HalvernParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    if (!v) state.SkipWithError(v.error().message.c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_HalvernRecords(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto scene = json::read_text<Scene>(doc);
    if (!scene) state.SkipWithError(scene.error().message.c_str());
    benchmark::DoNotOptimize(scene);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_NlohmannOrderedParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = nlohmann::ordered_json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_HalvernParse)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_HalvernRecords)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_NlohmannOrderedParse)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));

}  // namespace

int main(int argc, char** argv) {
  (void)document();
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    std::printf("document: %.1f MB\n", static_cast<double>(document().size()) / (1024.0 * 1024.0));
    const auto mb_per_s = [&](std::string_view name) {
      return figures.counter(name, "bytes_per_second") / (1024.0 * 1024.0);
    };
    for (const auto& [name, figure] : figures.all())
      if (figure.counters.contains("bytes_per_second")) std::printf("%-24s %8.1f MB/s\n", name.c_str(), mb_per_s(name));
    const double base = mb_per_s("BM_NlohmannParse");
    if (base > 0) {
      std::printf("ratio parse to Value / nlohmann::json:     %.2fx\n", mb_per_s("BM_HalvernParse") / base);
      std::printf("ratio read into records / nlohmann::json: %.2fx\n", mb_per_s("BM_HalvernRecords") / base);
    }
  });
}
