// The cluster hierarchy of large meshes and its per-instance cut: the shape
// of what is built, the one result every build sends, the cut's edge cases,
// and closed surfaces at every distance.

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <thread>

#include "platform/threads/pool.h"
#include "render/cluster/cluster_lod.h"

namespace hv::render {
namespace {

using engine::Mesh;
using engine::MeshPart;

// One slot showing one instance.
const uint32_t kFirstSlot = 0;
// The result points at `one` and at the namespace-scope kFirstSlot, so `one` must outlive every
// cut made from it. The tests keep it in a local for that reason.
SlotInstances only(const GpuInstance& one) { return {{&one, 1}, {&kFirstSlot, 1}}; }

// A closed torus of rings x sides quads, two triangles each, every vertex
// shared by its six triangles.
Mesh torus(uint32_t rings, uint32_t sides) {
  Mesh m;
  for (uint32_t i = 0; i < rings; ++i) {
    const float u = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(rings);
    for (uint32_t j = 0; j < sides; ++j) {
      const float v = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(sides);
      // The ring has radius 1 and the tube 0.4, so r runs from 0.6 at v = pi to 1.4 at v = 0. The
      // point (1, 0, 0) is therefore inside the tube, which the near-cut test uses as its camera.
      const float r = 1.0f + 0.4f * std::cos(v);
      engine::Vertex vert;
      vert.position = {r * std::cos(u), 0.4f * std::sin(v), r * std::sin(u)};
      vert.normal = {std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
      vert.uv = {static_cast<float>(i) / static_cast<float>(rings), static_cast<float>(j) / static_cast<float>(sides)};
      m.vertices.push_back(vert);
    }
  }
  // Both indices wrap, so the last ring and side join the first: for 64 x 32, at(63, 31) is 2047
  // and at(64, 32) is 0. Without the wrap the surface would have open borders and the
  // closed-surface test would fail.
  auto at = [&](uint32_t i, uint32_t j) { return (i % rings) * sides + (j % sides); };
  for (uint32_t i = 0; i < rings; ++i)
    for (uint32_t j = 0; j < sides; ++j) {
      const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // The two triangles share the diagonal a-c and run along it in opposite directions, which
      // keeps one winding over the whole surface.
      m.indices.insert(m.indices.end(), {a, d, c, a, c, b});
    }
  return m;
}

Mat4f identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Only the model is set and every other field stays zero; the cut tests vary nothing else about an
// instance.
GpuInstance instance_of(const Mat4f& model) {
  GpuInstance g{};
  g.model = model;
  return g;
}

// Received within a minute, or a failure.
ClusterLodResult wait_for(Channel<ClusterLodResult>& results) {
  // The deadline turns a build that never sends into a test failure rather than a hang. The check
  // is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  std::optional<ClusterLodResult> r = results.recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(60));
  EXPECT_TRUE(r) << "no result arrived";
  return r ? std::move(*r) : ClusterLodResult{};
}

// Built once, on first use, and shared read-only by the tests. Its 128 x 64 x 2 = 16,384 triangles
// are above the 4,096 from which clusters are built, so the pointer is expected to be set when it
// is dereferenced.
const ClusterLod& large_torus_lod() {
  static const std::shared_ptr<const ClusterLod> lod = make_cluster_lod(torus(128, 64));
  return *lod;
}

TEST(ClusterLodBuild, EveryBuildSendsOneResultFromAWorkerWithClustersFrom4096Triangles) {
  auto results = std::make_shared<Channel<ClusterLodResult>>();
  Mesh just_enough = torus(64, 32);
  ASSERT_EQ(just_enough.indices.size() / 3, 4096u);
  Mesh one_short = just_enough;
  // Three indices are one triangle: 12,288 become 12,285, or 4,095 triangles. The vertex list
  // stays as it was, so only the triangle count differs from the mesh that gets clusters.
  one_short.indices.resize(one_short.indices.size() - 3);
  Mesh broken = just_enough;
  // There are 2,048 vertices, so 2048 is the first index out of range. The triangle count stays at
  // 4,096, so a missing lod for this mesh comes from the check and not from its size.
  broken.indices[7] = static_cast<uint32_t>(broken.vertices.size());  // past the vertex list
  ASSERT_FALSE(broken.validate());

  start_cluster_lod_build({just_enough, 1, 100, results});
  start_cluster_lod_build({one_short, 2, 200, results});
  start_cluster_lod_build({broken, 3, 300, results});
  // The builds may finish in any order, so results are filed by mesh number. If one build sent
  // twice and another not at all, three results would still arrive, but the map would hold fewer
  // than three keys.
  std::map<uint32_t, ClusterLodResult> by_mesh;
  for (int i = 0; i < 3; ++i) {
    ClusterLodResult r = wait_for(*results);
    // std::move is only a cast, so r.mesh can still be read here; the fields move when the map's
    // entry is assigned.
    by_mesh[r.mesh] = std::move(r);
  }
  EXPECT_FALSE(results->try_recv()) << "exactly one result per build";
  ASSERT_EQ(by_mesh.size(), 3u);
  EXPECT_EQ(by_mesh[1].upload_id, 100u);
  EXPECT_EQ(by_mesh[2].upload_id, 200u);
  EXPECT_EQ(by_mesh[3].upload_id, 300u);
  ASSERT_TRUE(by_mesh[1].lod) << "4,096 triangles get clusters";
  EXPECT_FALSE(by_mesh[2].lod) << "4,095 triangles draw whole";
  EXPECT_FALSE(by_mesh[3].lod) << "a mesh that fails its check draws whole";
}

TEST(ClusterLodBuild, BuildsRunOffTheCallingThreadAndOutliveTheirReceiver) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> on_caller{false};
  // Declared after `caller` and `on_caller`, which the job captures by reference, so the pool is
  // destroyed before them.
  WorkerPool pool(2, "halvern-test-");
  auto results = std::make_shared<Channel<ClusterLodResult>>();
  // The pool's job is the same call start_cluster_lod_build makes.
  pool.spawn([&, job = ClusterLodJob{torus(64, 32), 4, 9, results}]() mutable {
    // Stored before the build, on the same thread, so the flag is already set when the result
    // reaches the test. The lambda is mutable because the job is moved out of its capture.
    on_caller = std::this_thread::get_id() == caller;
    build_cluster_lods(std::move(job));
  });
  ClusterLodResult r = wait_for(*results);
  EXPECT_TRUE(r.lod);
  EXPECT_FALSE(on_caller.load());
  // A renderer gone: the channel is closed and the result is dropped.
  results->close();
  // Here the build runs on the test's own thread, so there is no worker to wait for before looking
  // at the channel. A build must finish normally even when nobody can receive what it made.
  build_cluster_lods({torus(64, 32), 5, 10, results});
  EXPECT_FALSE(results->try_recv());
}

TEST(ClusterLodBuild, ClustersAreSmallContiguousRunsWithErrorsThatGrowUpward) {
  const Mesh mesh = torus(128, 64);
  const ClusterLod& lod = large_torus_lod();
  ASSERT_EQ(lod.parts.size(), 1u);
  // A mesh without parts of its own gets a single part with material 0 that spans every cluster.
  EXPECT_EQ(lod.parts[0], (ClusterPart{0, static_cast<uint32_t>(lod.clusters.size()), 0}));
  EXPECT_GE(lod.levels, 4u) << "16,384 triangles halve several times";
  uint32_t next_index = 0;
  // Multisets, so a triangle that is lost or written twice makes the two differ; a plain set would
  // hide the duplicate.
  std::multiset<std::array<uint32_t, 3>> finest, original;
  size_t finest_count = 0, last_count = 0;
  for (const Cluster& c : lod.clusters) {
    EXPECT_EQ(c.first_index, next_index) << "one contiguous run after the other";
    next_index += c.index_count;
    // An ASSERT, since the iterators and index reads below would run past the end of the list if a
    // cluster's run did.
    ASSERT_LE(next_index, lod.indices.size());
    EXPECT_EQ(c.index_count % 3, 0u);
    EXPECT_LE(c.index_count, 128u * 3);
    EXPECT_GT(c.index_count, 0u);
    std::set<uint32_t> vertices(lod.indices.begin() + c.first_index, lod.indices.begin() + next_index);
    EXPECT_LE(vertices.size(), 128u);
    EXPECT_GE(c.parent_bounds.error, c.own_bounds.error) << "a parent never reports less than its children";
    EXPECT_GT(c.parent_bounds.radius, 0.0f);
    // An own error of zero marks a cluster cut straight from the mesh; simplified clusters carry
    // an error above zero and a real sphere.
    if (c.own_bounds.error == 0) {
      ++finest_count;
      EXPECT_EQ(c.own_bounds.radius, 0.0f) << "made from the mesh itself: all zero";
      for (uint32_t i = c.first_index; i < next_index; i += 3) {
        std::array<uint32_t, 3> t{lod.indices[i], lod.indices[i + 1], lod.indices[i + 2]};
        // Rotating the smallest index to the front gives each triangle one spelling without
        // changing its winding: (7, 2, 5) becomes (2, 5, 7), while the flipped (7, 5, 2) becomes
        // (2, 7, 5) and would not match.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        finest.insert(t);
      }
    } else {
      EXPECT_GT(c.own_bounds.radius, 0.0f);
    }
    // A parent error of FLT_MAX means nothing coarser replaces this cluster, so these are the ones
    // left to draw at any distance.
    if (c.parent_bounds.error == FLT_MAX) ++last_count;
    // The own sphere holds every vertex.
    for (uint32_t v : vertices) {
      const auto& p = mesh.vertices[v].position;
      const float dx = p.x - c.bounds.center[0], dy = p.y - c.bounds.center[1], dz = p.z - c.bounds.center[2];
      EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), c.bounds.radius * 1.0001f + 1e-6f);
    }
  }
  EXPECT_EQ(next_index, lod.indices.size());
  EXPECT_GT(last_count, 0u);
  EXPECT_LT(last_count, finest_count) << "the last level is coarser";
  for (size_t i = 0; i < mesh.indices.size(); i += 3) {
    std::array<uint32_t, 3> t{mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    original.insert(t);
  }
  EXPECT_EQ(finest, original) << "the finest clusters are the mesh's own triangles, each once";
}

TEST(ClusterLodBuild, OnePartPerNonEmptyMeshPartWithItsMaterial) {
  Mesh mesh = torus(128, 64);
  const uint32_t half = static_cast<uint32_t>(mesh.indices.size() / 2);
  // Each entry is first index, index count and material. Half is 24,576 indices, or 8,192 whole
  // triangles. The empty middle part gets no entry in the result, so part 1 there is part 2 here
  // and material 9 never shows up.
  mesh.parts = {{0, half, 5}, {half, 0, 9}, {half, half, 7}};
  ASSERT_TRUE(mesh.validate());
  std::shared_ptr<const ClusterLod> lod = make_cluster_lod(mesh);
  ASSERT_TRUE(lod);
  ASSERT_EQ(lod->parts.size(), 2u);
  EXPECT_EQ(lod->parts[0].material, 5u);
  EXPECT_EQ(lod->parts[1].material, 7u);
  EXPECT_EQ(lod->parts[0].first_cluster, 0u);
  EXPECT_EQ(lod->parts[0].end_cluster, lod->parts[1].first_cluster);
  EXPECT_EQ(lod->parts[1].end_cluster, lod->clusters.size());
  // A part's clusters use only its own triangles' vertices.
  for (size_t p = 0; p < 2; ++p) {
    const std::set<uint32_t> own(mesh.indices.begin() + (p == 0 ? 0 : half),
                                 mesh.indices.begin() + (p == 0 ? half : 2 * half));
    for (uint32_t c = lod->parts[p].first_cluster; c < lod->parts[p].end_cluster; ++c)
      for (uint32_t i = 0; i < lod->clusters[c].index_count; ++i)
        ASSERT_TRUE(own.count(lod->indices[lod->clusters[c].first_index + i])) << "part " << p << " cluster " << c;
  }
}

// The selection rules, in world space, written out again for comparison.
std::vector<uint32_t> reference_selection(const ClusterLod& lod, const Mat4f& m, const CutView& view) {
  auto world = [&](const std::array<float, 3>& p) {
    return std::array<float, 3>{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
  };
  // The scale is the length of the longest of the model's first three columns, so a stretched
  // instance is judged by its largest stretch. With columns of length 2, 2 and 3.4, s is 3.4.
  float s = 0;
  for (int c = 0; c < 3; ++c)
    s = std::max(s, std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]));
  auto distance = [&](const ClusterBounds& b) {
    const auto c = world(b.center);
    const float dx = c[0] - view.camera_position[0], dy = c[1] - view.camera_position[1],
                dz = c[2] - view.camera_position[2];
    // Distance to the sphere's surface, never below the near distance. With radius 1 and s = 2, a
    // camera 5 from the centre gets 3; one 1.5 away is inside the sphere and gets view.near
    // instead of -0.5.
    return std::max(std::sqrt(dx * dx + dy * dy + dz * dz) - b.radius * s, view.near);
  };
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < lod.clusters.size(); ++i) {
    const Cluster& c = lod.clusters[i];
    const float k = s * view.lod_scale;
    if (!(c.parent_bounds.error > 0)) continue;
    // A cluster is drawn when its parent is too coarse and it is fine enough itself. With k =
    // 1000, own error 0.01 and parent error 0.04, that is from distance 10 up to just under 40.
    // The strict test here and the <= below are exact opposites, so for equal bounds a tie picks
    // one level, not both or neither.
    if (c.parent_bounds.error != FLT_MAX && !(c.parent_bounds.error * k > distance(c.parent_bounds))) continue;
    if (c.own_bounds.error > 0 &&
        (c.own_bounds.error == FLT_MAX || !(c.own_bounds.error * k <= distance(c.own_bounds))))
      continue;
    bool inside = true;
    if (view.frustum) {
      const auto w = world(c.bounds.center);
      // Plane normals point inward, and a sphere is dropped only when it lies wholly outside. For
      // the plane {1, 0, 0, 0} and a scaled radius of 2, a centre at x = -3 is out and one at x =
      // -1 stays.
      for (const auto& p : view.planes)
        if (p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] < -c.bounds.radius * s) inside = false;
    }
    if (inside) out.push_back(i);
  }
  return out;
}

// The clusters a list of draws covers.
std::vector<uint32_t> clusters_drawn(const ClusterLod& lod, const std::vector<IndirectDraw>& draws) {
  // Undoes the merging of runs: a draw of 6 indices from 0 gives back the clusters at 0 and 3. The
  // order is that of the draws, so comparing with reference_selection, which goes by rising
  // cluster number, also checks order and duplicates.
  std::vector<uint32_t> out;
  for (const IndirectDraw& d : draws)
    for (uint32_t i = 0; i < lod.clusters.size(); ++i)
      if (lod.clusters[i].first_index >= d.first_index &&
          lod.clusters[i].first_index + lod.clusters[i].index_count <= d.first_index + d.index_count)
        out.push_back(i);
  return out;
}

CutView open_view(std::array<float, 3> camera, float lod_scale) {
  CutView v;
  v.frustum = false;
  v.camera_position = camera;
  v.lod_scale = lod_scale;
  v.near = 0.1f;
  return v;
}

TEST(ClusterLodCut, FarDrawsOnlyTheLastLevelAndNearOnlyTheMeshsOwnTriangles) {
  const ClusterLod& lod = large_torus_lod();
  const GpuInstance one = instance_of(identity());
  // From 1e9 away with a scale of 1000, an error would have to pass about 1e6 to count, and the
  // torus is under 3 across. Every finite parent is good enough, which leaves the clusters with no
  // parent.
  auto far = cut_cluster_lods(only(one), 0, 1, lod, open_view({0, 0, 1e9f}, 1000), 0, nullptr);
  ASSERT_EQ(far.size(), 1u);
  const std::vector<uint32_t> far_clusters = clusters_drawn(lod, far[0]);
  ASSERT_FALSE(far_clusters.empty());
  for (uint32_t c : far_clusters) EXPECT_EQ(lod.clusters[c].parent_bounds.error, FLT_MAX);
  // From inside the tube no part of the torus is further than about 2.4, and an error of just 1e-6
  // already scales to 10. Only clusters with zero error pass.
  auto near = cut_cluster_lods(only(one), 0, 1, lod, open_view({1.0f, 0, 0}, 1e7f), 0, nullptr);
  const std::vector<uint32_t> near_clusters = clusters_drawn(lod, near[0]);
  ASSERT_FALSE(near_clusters.empty());
  size_t triangles = 0;
  for (uint32_t c : near_clusters) {
    EXPECT_EQ(lod.clusters[c].own_bounds.error, 0.0f);
    triangles += lod.clusters[c].index_count / 3;
  }
  EXPECT_EQ(triangles, 128u * 64 * 2) << "every triangle of the mesh";
}

TEST(ClusterLodCut, TheViewPlanesCullOnlyWhenAsked) {
  const ClusterLod& lod = large_torus_lod();
  const GpuInstance one = instance_of(identity());
  CutView view = open_view({0, 0, 5}, 1000);
  // Every plane faces away from the mesh: nothing is inside.
  view.planes.fill({0, 0, 1, -100});
  auto shadow = cut_cluster_lods(only(one), 0, 1, lod, view, 0, nullptr);
  EXPECT_FALSE(shadow[0].empty()) << "frustum off keeps clusters outside the view";
  EXPECT_EQ(clusters_drawn(lod, shadow[0]), reference_selection(lod, identity(), view));
  view.frustum = true;
  auto culled = cut_cluster_lods(only(one), 0, 1, lod, view, 0, nullptr);
  EXPECT_TRUE(culled[0].empty());
  // Only the half with x > 0.
  view.planes.fill({1, 0, 0, 0});
  auto half = cut_cluster_lods(only(one), 0, 1, lod, view, 0, nullptr);
  const std::vector<uint32_t> drawn = clusters_drawn(lod, half[0]);
  EXPECT_FALSE(drawn.empty());
  EXPECT_EQ(drawn, reference_selection(lod, identity(), view));
  // A check that does not lean on reference_selection. The model is the identity, so mesh and
  // world space agree; clusters that straddle x = 0 are kept whole.
  for (uint32_t c : drawn) EXPECT_GE(lod.clusters[c].bounds.center[0] + lod.clusters[c].bounds.radius, 0.0f);
}

TEST(ClusterLodCut, AdjacentRunsMergeIntoOneDrawAndInstancesKeepTheirOrder) {
  ClusterLod lod;
  lod.indices.assign(12, 0);
  const ClusterBounds last{{0, 0, 0}, 1, FLT_MAX};
  // With a parent error of FLT_MAX and zero own error, all four clusters are drawn at any
  // distance, so the expected lists depend only on merging and order. The last two are stored with
  // their index runs backwards on purpose.
  lod.clusters = {Cluster{0, 3, {}, last, {}}, Cluster{3, 3, {}, last, {}}, Cluster{9, 3, {}, last, {}},
                  Cluster{6, 3, {}, last, {}}};
  lod.parts = {{0, 2, 0}, {2, 4, 1}};
  lod.levels = 1;
  std::vector<GpuInstance> instances(5, instance_of(identity()));
  const std::vector<uint32_t> slots{0, 1, 2, 3, 4};
  const CutView view = open_view({0, 0, 5}, 1);
  WorkerPool pool(3, "halvern-test-");
  for (WorkerPool* p : {static_cast<WorkerPool*>(nullptr), &pool}) {
    // Slots 1 up to but not including 4 are cut, out of five. Each draw's first instance is the
    // base 10 plus the slot, hence 11, 12 and 13. The lists must be the same with and without a
    // pool.
    auto lists = cut_cluster_lods({instances, slots}, 1, 4, lod, view, 10, p);
    ASSERT_EQ(lists.size(), 2u);
    // The first list: clusters 0 and 1 are one run; the second: 9 then 6 are not adjacent.
    EXPECT_EQ(lists[0], (std::vector<IndirectDraw>{{6, 1, 0, 0, 11}, {6, 1, 0, 0, 12}, {6, 1, 0, 0, 13}}));
    EXPECT_EQ(lists[1], (std::vector<IndirectDraw>{{3, 1, 9, 0, 11}, {3, 1, 6, 0, 11}, {3, 1, 9, 0, 12},
                                                   {3, 1, 6, 0, 12}, {3, 1, 9, 0, 13}, {3, 1, 6, 0, 13}}));
  }
}

TEST(ClusterLodCut, TheUniformScaleShortcutSelectsWhatTheGeneralTestSelects) {
  const ClusterLod& lod = large_torus_lod();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<GpuInstance> instances;
  std::vector<Mat4f> models;
  for (int i = 0; i < 24; ++i) {
    // A rotation about a random axis, a scale, a translation; every third
    // stretched along one axis so it takes the general path.
    float ax = unit(rng), ay = unit(rng), az = unit(rng);
    const float n = std::sqrt(ax * ax + ay * ay + az * az) + 1e-6f;
    ax /= n, ay /= n, az /= n;
    const float angle = unit(rng) * 3, c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float scale = 0.5f + 2 * std::abs(unit(rng));
    // A rotation stored column by column, with the translation in entries 12 to 14, the layout
    // reference_selection reads.
    Mat4f m{t * ax * ax + c,      t * ax * ay + s * az, t * ax * az - s * ay, 0,
            t * ax * ay - s * az, t * ay * ay + c,      t * ay * az + s * ax, 0,
            t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c,      0,
            unit(rng) * 20,       unit(rng) * 20,       unit(rng) * 20,       1};
    // Entries 0 to 11 are the three axis columns, so the translation is not scaled. The stretch
    // below touches the first column only, which makes the columns unequal for 8 of the 24
    // instances.
    for (int k = 0; k < 12; ++k) m[k] *= scale;
    if (i % 3 == 2)
      for (int k = 0; k < 3; ++k) m[k] *= 1.7f;
    models.push_back(m);
    instances.push_back(instance_of(m));
  }
  // The slots name the instances backwards: each cut reads its slot's
  // instance and is numbered by the slot.
  std::vector<uint32_t> slots(instances.size());
  // Slot 0 names instance 23 and slot 23 names instance 0, so mixing up slot and instance numbers
  // gives the wrong model and fails the comparison.
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<uint32_t>(slots.size() - 1 - i);
  WorkerPool pool(3, "halvern-test-");
  size_t mixed = 0;
  for (float distance : {2.0f, 8.0f, 30.0f, 120.0f}) {
    CutView view = open_view({distance * 0.6f, distance * 0.3f, distance * 0.74f}, 2000);
    view.frustum = true;
    view.planes = {{{1, 0, 0, 30}, {-1, 0, 0, 30}, {0, 1, 0, 30}, {0, -1, 0, 30}, {0, 0, -1, 25}}};
    auto lists = cut_cluster_lods({instances, slots}, 0, slots.size(), lod, view, 0, &pool);
    ASSERT_EQ(lists.size(), 1u);
    for (size_t i = 0; i < slots.size(); ++i) {
      std::vector<IndirectDraw> mine;
      for (const IndirectDraw& d : lists[0])
        if (d.first_instance == i) mine.push_back(d);
      const std::vector<uint32_t> drawn = clusters_drawn(lod, mine);
      ASSERT_EQ(drawn, reference_selection(lod, models[slots[i]], view)) << "slot " << i << " at " << distance;
      std::set<float> parents;
      for (uint32_t c : drawn) parents.insert(lod.clusters[c].own_bounds.error);
      if (parents.size() > 1) ++mixed;
    }
  }
  EXPECT_GT(mixed, 0u) << "some cuts mix levels, so the distances test the switch";
}

TEST(ClusterLodCut, ACutOfAClosedMeshIsClosedAtEveryDistance) {
  const ClusterLod& lod = large_torus_lod();
  const GpuInstance one = instance_of(identity());
  size_t mixed_levels = 0;
  // 42 distances from 0.3 to about 2,800, each 1.25 times the last, seen from three directions:
  // 126 cuts.
  for (float distance = 0.3f; distance < 3000; distance *= 1.25f) {
    for (const std::array<float, 3>& dir : {std::array<float, 3>{1, 0, 0}, {0.6f, 0.8f, 0}, {0.3f, 0.2f, -0.93f}}) {
      const CutView view = open_view({dir[0] * distance, dir[1] * distance, dir[2] * distance}, 1000);
      auto lists = cut_cluster_lods(only(one), 0, 1, lod, view, 0, nullptr);
      std::map<std::pair<uint32_t, uint32_t>, int> edges;
      std::set<float> levels;
      for (const IndirectDraw& d : lists[0])
        for (uint32_t i = d.first_index; i < d.first_index + d.index_count; i += 3)
          for (int e = 0; e < 3; ++e) {
            const uint32_t a = lod.indices[i + e], b = lod.indices[i + (e + 1) % 3];
            // The smaller index goes first, so 5-9 and 9-5 count as one edge. In a closed surface
            // each edge has two triangles; a crack leaves one, and two levels drawn over each
            // other give more. Counting by index works because all levels use the mesh's own
            // vertices.
            ++edges[{std::min(a, b), std::max(a, b)}];
          }
      for (uint32_t c : clusters_drawn(lod, lists[0])) levels.insert(lod.clusters[c].own_bounds.error);
      if (levels.size() > 1) ++mixed_levels;
      // With no edges the loop below would check nothing and the test would pass on an empty cut.
      ASSERT_FALSE(edges.empty());
      for (const auto& [edge, count] : edges)
        ASSERT_EQ(count, 2) << "edge " << edge.first << "-" << edge.second << " at distance " << distance;
    }
  }
  EXPECT_GT(mixed_levels, 3u) << "the distances cross levels, where cracks would open";
}

}  // namespace
}  // namespace hv::render
