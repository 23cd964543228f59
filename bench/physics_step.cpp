// The physics phase of the world tick against the physics library alone:
// 1,000 and 10,000 dynamic boxes fall onto a static floor and are stepped
// for 600 ticks (ten seconds at 60 ticks a second), once through the
// engine's physics world (entity sync, write-back, hit and leave records)
// and once as the same scene stepped by Bullet directly, with the same
// shapes, masses, friction and continuous collision settings. Reported:
// milliseconds per tick of each and their ratio (goal: at most 1.2).

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/mesh/builtin_meshes.h"
#include "engine/physics/physics_step.h"
#include "engine/physics/physics_world.h"
#include "engine/world/entity_table.h"
#include "engine/world/mesh_shape.h"
#include "bench/bench_size.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kTicks = hv::bench::size(600, 5);
constexpr float kDt = 1.0f / 60.0f;

struct Layout {
  int side = 0;
  float spacing = 1.2f;
  float floor_half = 0;
  void fit(int count) {
    side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    floor_half = side * spacing * 0.5f + 2;
  }
  float x(int i) const { return (i % side - side * 0.5f) * spacing; }
  float z(int i) const { return (i / side - side * 0.5f) * spacing; }
  float y(int i) const { return 1.0f + static_cast<float>(i % 7) * 0.6f; }
};

double engine_ms_per_tick(int count) {
  using namespace hv::engine;
  Layout layout;
  layout.fit(count);
  EntityTable entities;
  std::vector<std::shared_ptr<const MeshShape>> meshes;
  for (const Mesh& m : builtin_meshes()) meshes.push_back(build_mesh_shape(m));
  PhysicsWorld world;
  EntityRecord floor;
  floor.body = BodyKind::Static;
  floor.mesh = 2;  // the plane: a slab whose top is at y = 0
  floor.scale = {layout.floor_half * 2, 1, layout.floor_half * 2};
  entities.insert("floor", floor);
  for (int i = 0; i < count; ++i) {
    EntityRecord box;
    box.body = BodyKind::Dynamic;
    box.position = {layout.x(i), layout.y(i), layout.z(i)};
    entities.insert("box", box);
  }
  world.sync_and_step(entities, meshes);  // bodies made before the clock starts
  const auto start = Clock::now();
  for (int t = 0; t < kTicks; ++t) step_physics(world, entities, meshes, kDt);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  benchmark::DoNotOptimize(entities.records().data());
  return ms / kTicks;
}

double bullet_ms_per_tick(int count) {
  Layout layout;
  layout.fit(count);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81, 0));
  world.setForceUpdateAllAabbs(false);

  // The engine gives a contact the mean of both friction values, the
  // library alone their product; each side here takes the square root of
  // the entities' 0.6, so that every contact has the same 0.6 in both runs.
  const btScalar friction = std::sqrt(btScalar{0.6});
  btBoxShape floor_shape(btVector3(layout.floor_half, 0.05, layout.floor_half));
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floor_shape));
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.05, 0)));
  floor.setFriction(friction);
  world.addRigidBody(&floor);

  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int i = 0; i < count; ++i) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5, 0.5, 0.5)));
    btVector3 inertia;
    shapes.back()->calculateLocalInertia(1, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shapes.back().get(), inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(),
                                             btVector3(layout.x(i), layout.y(i), layout.z(i)));
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setFriction(friction);
    bodies.back()->setCcdMotionThreshold(0.5);
    bodies.back()->setCcdSweptSphereRadius(0.25);
    world.addRigidBody(bodies.back().get());
  }
  const auto start = Clock::now();
  for (int t = 0; t < kTicks; ++t) world.stepSimulation(kDt, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
  return ms / kTicks;
}

void BM_PhysicsStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double engine = 0, bullet = 0;
  int runs = 0;
  for (auto _ : state) {
    engine += engine_ms_per_tick(count);
    bullet += bullet_ms_per_tick(count);
    ++runs;
  }
  state.counters["engine_ms_per_tick"] = engine / runs;
  state.counters["bullet_ms_per_tick"] = bullet / runs;
  state.counters["ratio"] = engine / bullet;
}
BENCHMARK(BM_PhysicsStep)->Arg(1000)->Arg(hv::bench::size(10000, 1000))->Iterations(hv::bench::iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
