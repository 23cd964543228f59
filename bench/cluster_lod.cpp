// The cluster level-of-detail hierarchy of a 1,000,000-triangle mesh (a
// rolling height field of 1000 x 500 quads), built as a background build
// does, against meshoptimizer's meshlet build of the same mesh alone (128
// vertices and 128 triangles per meshlet), in the same run. Goal: the
// hierarchy at most 5 times the meshlet build.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>

#include "bench/bench_size.h"
#include "render/cluster/cluster_lod.h"

namespace {

// Built on the first call and kept, so both benchmarks work on the very same mesh. Each calls it
// ahead of its timing loop, which keeps the construction out of the figures.
const hv::engine::Mesh& height_field() {
  static const hv::engine::Mesh mesh = [] {
    const uint32_t columns = hv::bench::size(1000u, 64u), rows = hv::bench::size(500u, 32u);
    hv::engine::Mesh m;
    // Both bounds are inclusive because a grid has one more vertex than quads each way: 1001 x 501
    // vertices at full size. A smoke run has 64 x 32 quads, so 4,096 triangles.
    for (uint32_t z = 0; z <= rows; ++z)
      for (uint32_t x = 0; x <= columns; ++x) {
        hv::engine::Vertex v;
        const float fx = static_cast<float>(x) * 0.1f, fz = static_cast<float>(z) * 0.1f;
        v.position = {fx, std::sin(fx * 0.7f) * std::cos(fz * 0.5f) * 3 + std::sin(fx * 3.1f + fz * 2.3f) * 0.2f, fz};
        v.normal = {0, 1, 0};
        v.uv = {fx, fz};
        m.vertices.push_back(v);
      }
    for (uint32_t z = 0; z < rows; ++z)
      for (uint32_t x = 0; x < columns; ++x) {
        // With 1,000 columns the first quad has a = 0, b = 1, c = 1001 and d = 1002, giving
        // triangles 0, 1001, 1 and 1, 1001, 1002. Both wind so that they face up, like the
        // normals.
        const uint32_t a = z * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
        m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
      }
    return m;
  }();
  return mesh;
}

void BM_ClusterHierarchy(benchmark::State& state) {
  const hv::engine::Mesh& mesh = height_field();
  for (auto _ : state) {
    std::shared_ptr<const hv::render::ClusterLod> lod = hv::render::make_cluster_lod(mesh);
    if (!lod) {
      state.SkipWithError("the mesh got no hierarchy");
      // SkipWithError only marks the run as failed; the return is what keeps the null pointer from
      // being read below.
      return;
    }
    benchmark::DoNotOptimize(lod->clusters.data());
    state.counters["clusters"] = static_cast<double>(lod->clusters.size());
    state.counters["levels"] = lod->levels;
  }
  state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

void BM_MeshletsAlone(benchmark::State& state) {
  const hv::engine::Mesh& mesh = height_field();
  for (auto _ : state) {
    // The bound is the worst case for these limits, and the three buffers are sized from it. The
    // 128s here, in the buffers and in the build call must agree, or the build could write past an
    // end. Allocation is inside the timed loop.
    const size_t bound = meshopt_buildMeshletsBound(mesh.indices.size(), 128, 128);
    std::vector<meshopt_Meshlet> meshlets(bound);
    std::vector<unsigned int> vertices(bound * 128);
    std::vector<unsigned char> triangles(bound * 128 * 3);
    const size_t count = meshopt_buildMeshlets(meshlets.data(), vertices.data(), triangles.data(), mesh.indices.data(),
                                               mesh.indices.size(), &mesh.vertices[0].position.x,
                                               mesh.vertices.size(), sizeof(hv::engine::Vertex), 128, 128, 0.0f);
    benchmark::DoNotOptimize(count);
  }
}

BENCHMARK(BM_ClusterHierarchy)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));
BENCHMARK(BM_MeshletsAlone)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
