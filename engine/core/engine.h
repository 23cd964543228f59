#pragma once
// Layer 3 of the engine: the Engine, which owns one of each part of a
// running world (the world model, the world's systems, input and camera,
// the event log, the project and the clock). Whoever builds it owns it
// alone and hands it by reference to commands, the world tick and scripts
// on one thread.
//
// The terrain, the sound, the animation and multiplayer live apart from the
// Engine, which holds a reference to each: this header names them without
// their headers, which pull in much of their systems. A file that uses one
// of them includes its header (engine/terrain/terrain.h,
// audio/engine/audio_engine.h, the three of engine/anim,
// engine/net/net_session.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ai/ai_runtime.h"
#include "engine/assets/asset_names.h"
#include "engine/assets/materials.h"
#include "engine/assets/mesh_uploads.h"
#include "engine/camera/camera.h"
#include "engine/events/event_log.h"
#include "engine/game_ui/ui_state.h"
#include "engine/input/command_press.h"
#include "engine/input/input_state.h"
#include "engine/lang/language.h"
#include "engine/nav/nav_grid.h"
#include "engine/particles/particles.h"
#include "engine/physics/physics_world.h"
#include "engine/sky/lighting.h"
#include "engine/sky/sky.h"
#include "engine/stats/effects.h"
#include "engine/tables/tables.h"
#include "engine/world/entity_table.h"
#include "engine/world/mesh_shape.h"
#include "platform/core/result.h"

namespace hv::audio {
class AudioEngine;
struct SoundAttachment;
}  // namespace hv::audio

namespace hv::engine {

struct AnimState;
struct ModelPlayback;
struct MotionState;
struct NetSession;
struct Terrain;

inline constexpr size_t kRecentErrorLimit = 50;

// What the Engine holds in itself, moved member by member with it; the
// Engine adds the parts that live apart.
struct EngineFields {
  // The built-in mesh names, an empty world.
  EngineFields();

  // The world model.
  EntityTable entities;
  AssetNames asset_names;
  Assets assets;
  std::vector<std::shared_ptr<const MeshShape>> mesh_shapes;  // position = mesh id
  std::vector<MeshUpload> mesh_uploads;
  Tables tables;  // the project's data tables, replaced whole at each load
  Language language;

  // The world's systems (the terrain, the sound and the animation live
  // apart, with the Engine's references below).
  PhysicsWorld physics;
  Lighting lighting;
  Sky sky;
  Effects effects;      // stats and effects of every entity
  Particles particles;  // emitter definitions, running emitters
  // The navigation grid with its agents; a new world caps a path search at
  // 500 nodes until the project's settings arrive.
  NavGrid nav{NavSettings{.node_cap = 500}};
  AiRuntime ai;  // definitions and running AIs

  // The player's input, with the game's action map, and the camera.
  InputState input;
  // What taps pressed, released right after the end of the tick.
  std::vector<KeyCode> pending_key_releases;
  std::vector<MouseButton> pending_mouse_releases;
  std::vector<PadCode> pending_pad_releases;
  // Where the key and mouse commands put their presses and releases: none
  // applies them to the input at once; the simulation sets a list while it
  // runs a command and takes what the command left there in behind the
  // window's input, in the order a person's input keeps.
  std::optional<std::vector<CommandPress>> command_presses;
  Camera camera;
  // The game view in pixels, as the window last reported it; 0 without one.
  uint32_t view_width = 0;
  uint32_t view_height = 0;
  // The game's screens: which are open, the values they show, clicks waiting.
  UiState ui;

  // Events.
  EngineEventLog event_log;
  TickEventLists tick_events;  // this tick's stat, nav, AI, animation and sky events
  std::vector<std::string> recent_errors;  // oldest first

  // The project and the clock.
  std::string project_root = ".";
  std::string screenshots_dir = "screenshots";
  uint64_t tick = 0;
  float seconds_per_tick = 0;
  float time = 0;
  float time_scale = 1;  // 0.1 to 16
  // Time budgets of the tick, in milliseconds, set by the simulation thread.
  std::optional<float> planning_cap_ms;
  std::optional<float> terrain_budget_ms;
  bool world_stepped = false;   // the physics sync of this playing tick ran
  bool quit_requested = false;  // the simulation loop closes the game
};

class Engine : public EngineFields {
 public:
  // A new world: the built-in meshes, an empty entity table, an empty
  // physics world, silent audio, no terrain, the default input map.
  Engine();
  // Each Engine keeps parts of its own: a move moves their contents, as it
  // moves the fields.
  Engine(Engine&& other) noexcept;
  Engine& operator=(Engine&& other) noexcept;
  ~Engine();

  // Registers a model mesh under `name`, or replaces the geometry of the
  // mesh already registered under it. Refuses built-in shape names and
  // meshes without triangles, changing nothing.
  Result<uint32_t> register_mesh(std::string_view name, Mesh mesh);
  // Gives the mesh the next id and queues it for the renderer.
  uint32_t add_mesh(Mesh mesh);
  // The same with the collision copy already made.
  uint32_t add_mesh(Mesh mesh, std::shared_ptr<const MeshShape> shape);
  // Queues a replacement for mesh `id`; only the latest one per id waits.
  // The collision shape is the caller's to replace when it matters.
  void replace_mesh(uint32_t id, Mesh mesh);

  // Prints the line, logs it as an error event and keeps the last 50.
  void report_error(std::string message);

  // Runs without a window start on finished land: waits for the terrain
  // build in progress, installs it and reports the terrain's messages as
  // errors, in order.
  void wait_for_terrain();

 private:
  struct Parts;
  Engine(EngineFields&& fields, std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;

 public:
  // The parts that live apart, made and dropped with the Engine; the fields
  // outlive them. A reference does not pass the Engine's const on: code that
  // holds a const Engine only reads these by its own care.
  Terrain& terrain;
  audio::AudioEngine& audio;
  std::vector<audio::SoundAttachment>& sound_attachments;  // voices that follow entities
  AnimState& anim;          // animation graphs, their instances, attachments
  MotionState& motion;      // motion clips and their runners
  ModelPlayback& playback;  // animated models and the entities posing them
  // Multiplayer: the relay connection, the hosted relay and this tick's
  // relay events; dropping the Engine closes the one and stops the other.
  NetSession& net;
};

}  // namespace hv::engine
