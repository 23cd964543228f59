// Global illumination without a device: probe cascade placement and
// scrolling, the ray directions, a pass over an empty scene and over a
// small room (the same on one thread and on a pool), and the thread's
// coalescing of queued snapshots.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "engine/mesh/builtin_meshes.h"
#include "platform/threads/pool.h"
#include "render/gi/gi_thread.h"

namespace hv::render {
namespace {

ProbeState marked(uint32_t id) {
  ProbeState p;
  p.mean = {float(id), 0, 0};
  p.count = 1;
  p.outside = true;
  return p;
}

TEST(GiCascades, PlacementScrollsHistoryWithTheCamera) {
  ProbeCascade c;
  place_probe_cascade(c, 1.5f, {0.2f, 0.1f, 0.3f});
  EXPECT_EQ(c.origin, (std::array<int32_t, 3>{-16, -8, -16}));
  for (uint32_t i = 0; i < kGiProbes; ++i) c.probes[i] = marked(i);
  // The same cell: nothing moves.
  place_probe_cascade(c, 1.5f, {1.4f, 1.4f, 1.4f});
  EXPECT_EQ(c.probes[5], marked(5));
  // One cell along +x: new x holds old x + 1, the new last column starts over.
  place_probe_cascade(c, 1.5f, {1.6f, 0, 0});
  EXPECT_EQ(c.origin, (std::array<int32_t, 3>{-15, -8, -16}));
  for (uint32_t z : {0u, 7u, 31u}) {
    for (uint32_t y : {0u, 15u}) {
      for (uint32_t x = 0; x < 31; ++x) {
        const uint32_t i = x + 32 * y + 512 * z;
        EXPECT_EQ(c.probes[i], marked(i + 1)) << x << " " << y << " " << z;
      }
      EXPECT_EQ(c.probes[31 + 32 * y + 512 * z], ProbeState{});
    }
  }
  // A jump past the grid's width: everything starts over.
  place_probe_cascade(c, 1.5f, {1.6f + 48, 0, 0});
  for (const ProbeState& p : c.probes) EXPECT_EQ(p.count, 0u);
  // A coordinate that is not a number places that axis at 0.
  place_probe_cascade(c, 1.5f, {std::numeric_limits<float>::quiet_NaN(), 0, 1e30f});
  EXPECT_EQ(c.origin, (std::array<int32_t, 3>{-16, -8, INT32_MAX - 16}));
}

TEST(GiRays, PassZeroIsThePlainFibonacciSetAndEveryPassIsUnit) {
  const auto plain = gi_ray_directions(0);
  for (uint32_t i = 0; i < kGiRays; ++i) {
    const float u = 1 - 2 * (float(i) + 0.5f) / kGiRays;
    EXPECT_NEAR(plain[i][1], u, 1e-5f);
  }
  const auto turned = gi_ray_directions(7);
  EXPECT_NE(turned[0], plain[0]);
  for (const Vec3f& d : turned) EXPECT_NEAR(vec_length(d), 1.0f, 1e-4f);
}

GiRequest empty_request() {
  GiRequest r;
  r.meshes = std::make_shared<const std::vector<GiMesh>>();
  r.materials = std::make_shared<const std::vector<GiMaterial>>(1);
  r.lighting.sky_top = {0.2f, 0.4f, 0.8f};
  r.lighting.sky_horizon = {0.6f, 0.7f, 0.8f};
  r.lighting.ambient = 1;
  return r;
}

TEST(GiPass, AnEmptySceneGivesSkyLitProbesAllOutside) {
  GiState state;
  const GiRequest request = empty_request();
  const GiResult first = compute_gi_probes(state, request, nullptr);
  EXPECT_EQ(first.pass, 1u);
  EXPECT_EQ(first.voxel_count, 0u);
  ASSERT_EQ(first.probes.size(), size_t(2 * kGiProbes));
  EXPECT_EQ(first.lit_probes, 2 * kGiProbes);
  for (const GpuProbe& p : {first.probes[0], first.probes[kGiProbes + 77]}) {
    EXPECT_EQ(p.mean[3], 1.0f);
    EXPECT_GT(p.mean[2], p.mean[0]);  // the blue sky
    EXPECT_GT(p.blue[1], 0.0f);       // more light from above
  }
  EXPECT_EQ(first.cascades[0], (Vec4f{-24, -12, -24, 1.5f}));
  EXPECT_EQ(first.cascades[1], (Vec4f{-96, -48, -96, 6}));
  EXPECT_EQ(compute_gi_probes(state, request, nullptr).pass, 2u);
}

// A floor and a slab above it, lit by the sun: the slab's underside sees only the floor.
GiRequest room_request() {
  GiRequest r = empty_request();
  auto meshes = std::make_shared<std::vector<GiMesh>>();
  for (const engine::Mesh& m : engine::builtin_meshes()) {
    float radius = 0;
    for (const auto& v : m.vertices) radius = std::max(radius, vec_length({v.position.x, v.position.y, v.position.z}));
    meshes->push_back({std::make_shared<const engine::Mesh>(m), nullptr, radius});
  }
  r.meshes = meshes;
  GpuInstance floor, slab;
  floor.model = {12, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 12, 0, 0, -0.1f, 0, 1};
  floor.color = {0.9f, 0.9f, 0.9f, 1};
  slab.model = {5, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 5, 0, 0, 3, 0, 1};
  slab.color = {0.9f, 0.9f, 0.9f, 1};
  r.instances = {floor, slab};
  r.batches = {{0, 0, 0, 2}};
  r.lighting.light_direction = {0.3f, 1, 0.2f};
  r.lighting.light_intensity = 3;
  r.lighting.ambient = 0;
  r.camera_position = {0, 1, 4};
  return r;
}

TEST(GiPass, AFixedRequestGivesTheSameProbesRunToRunAndOnAnyNumberOfThreads) {
  const GiRequest request = room_request();
  GiState serial, again, parallel;
  WorkerPool pool(3);
  GiResult a, b, c;
  for (int pass = 0; pass < 2; ++pass) {
    a = compute_gi_probes(serial, request, nullptr);
    b = compute_gi_probes(again, request, nullptr);
    c = compute_gi_probes(parallel, request, &pool);
  }
  EXPECT_GT(a.voxel_count, 1000u);
  EXPECT_EQ(a.voxel_count, c.voxel_count);
  EXPECT_EQ(a.probes, b.probes);
  EXPECT_EQ(a.probes, c.probes);
  EXPECT_EQ(c.threads, 3u);
  // Under the slab (lit only by the floor's bounce) the probe light is not black.
  const uint32_t under = 16 + 32 * 9 + 512 * 14;  // (0, 1.5, -3) in cascade 0: below the slab
  EXPECT_GT(a.probes[under].mean[0] + a.probes[under].mean[1], 0.01f);
  EXPECT_EQ(a.probes[under].mean[3], 1.0f);
}

TEST(GiThread, QueuedRequestsCoalesceAndEachComputedOneAnswersOnce) {
  auto requests = std::make_shared<Channel<GiRequest>>();
  auto results = std::make_shared<Channel<GiResult>>();
  for (float x : {0.0f, 100.0f, 200.0f}) {
    GiRequest r = empty_request();
    r.camera_position = {x, 0, 0};
    requests->send(std::move(r));
  }
  requests->close();
  gi_thread_main(requests, results);
  auto only = results->try_recv();
  ASSERT_TRUE(only);
  EXPECT_EQ(only->pass, 1u);
  EXPECT_EQ(only->cascades[0][0], float(133 - 16) * 1.5f);  // the newest camera, x = 200
  EXPECT_FALSE(results->try_recv());
}

}  // namespace
}  // namespace hv::render
