#pragma once
// The state of one running world. Whoever builds it owns it alone and hands
// it by reference to commands, the world tick and scripts on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/action_map.h"
#include "engine/assets/asset_names.h"
#include "engine/assets/materials.h"
#include "engine/assets/mesh_uploads.h"
#include "audio/engine/audio_engine.h"
#include "engine/camera/camera.h"
#include "engine/assets/texture_upload.h"
#include "engine/events/event_log.h"
#include "engine/input/input_state.h"
#include "engine/lang/language.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/lighting_desc.h"
#include "engine/sim/debug_gate.h"
#include "engine/sim/sim_exchange.h"
#include "engine/sky/environment.h"
#include "engine/sky/sky.h"
#include "engine/tables/tables.h"
#include "engine/terrain/terrain.h"
#include "engine/world/entity_table.h"
#include "engine/world/mesh_shape.h"
#include "platform/core/result.h"

namespace hv::engine {

inline constexpr size_t kRecentErrorLimit = 50;

class Engine {
 public:
  // A new world: the built-in meshes, an empty entity table, an empty
  // physics world, silent audio, no terrain, the default input map.
  Engine();
  Engine(Engine&&) noexcept = default;
  Engine& operator=(Engine&&) noexcept = default;

  // Registers a model mesh under `name`, or replaces the geometry of the
  // mesh already registered under it. Refuses built-in shape names and
  // meshes without triangles, changing nothing.
  Result<uint32_t> register_mesh(std::string_view name, Mesh mesh);
  // Gives the mesh the next id and queues it for the renderer.
  uint32_t add_mesh(Mesh mesh);
  // Queues a replacement for mesh `id`; only the latest one per id waits.
  // The collision shape is the caller's to replace when it matters.
  void replace_mesh(uint32_t id, Mesh mesh);

  // Prints the line, logs it as an error event and keeps the last 50.
  void report_error(std::string message);

  EntityTable entities;
  AssetNames asset_names;
  Assets assets;
  std::vector<std::shared_ptr<const MeshShape>> mesh_shapes;  // position = mesh id
  std::vector<MeshUpload> mesh_uploads;
  PhysicsWorld physics;
  audio::AudioEngine audio;
  Terrain terrain;
  Language language;
  Tables tables;  // the project's data tables, replaced whole at each load
  ActionMap input_map;
  std::shared_ptr<DebugGate> debug_gate;  // shared with the script host and the main thread
  EngineEventLog event_log;
  std::vector<std::string> recent_errors;  // oldest first
  std::string project_root = ".";
  std::string screenshots_dir = "screenshots";
  uint64_t tick = 0;
  float seconds_per_tick = 0;
  float time = 0;
  float time_scale = 1;  // 0.1 to 16
  Camera camera;
  Environment environment;
  Sky sky;
  InputState input;
  // Keys and buttons pressed by a tap, released at the next tick.
  std::vector<KeyCode> key_taps;
  std::vector<MouseButton> mouse_taps;
  // The scene's lighting as given; the lighting command merges its changes
  // in so that a scene save keeps them.
  LightingDesc lighting;
  float cells_budget_ms = 2;  // time per tick for applying cells, from the scene
  bool quit_requested = false;  // the simulation loop closes the game

  // The simulation thread's side of the exchange with the main thread.
  VrInput vr;
  GameUiExchange ui_exchange;
  TickEventLists tick_events;  // this tick's stat, nav, AI, animation and sky events
  std::vector<PendingTexture> pending_textures;
  std::vector<ScreenshotRequest> screenshot_requests;
  std::vector<AppRequest> app_requests;
  std::vector<WindowChange> window_changes;
  // Filled by a command handler whose answer comes later.
  std::optional<DeferredReply> deferred_reply;
  std::vector<PendingReply> pending_replies;
  // Time budgets of the tick, in milliseconds, set by the simulation thread.
  std::optional<float> planning_cap_ms;
  std::optional<float> terrain_budget_ms;
  bool world_stepped = false;  // the physics sync of this playing tick ran
};

}  // namespace hv::engine
