#pragma once
// Layer 4 of the engine: engine commands and the events command.
//
// Runs one engine command against the world on the simulation thread and
// gives back a reply, an error text, or word that the name is not an engine
// command. The game's own command table is consulted before this one; only
// the names it declines arrive here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/stats/frame_stats.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// The renderer's status as the window last sent it, passed in by whoever
// routes the command; `info` and `profile` read it.
struct FrameInfo {
  std::string title;
  std::string gpu;
  std::string vr;
  uint32_t window_width = 0;
  uint32_t window_height = 0;
  uint64_t triangles = 0;
  float fps = 0;
  float frame_ms = 0;
  uint32_t draw_calls = 0;
  uint32_t lod_meshes = 0;
  uint32_t lod_building = 0;
  uint32_t gi_voxels = 0;
  uint32_t gi_probes = 0;
  float gi_update_ms = 0;
  uint32_t gi_passes = 0;
  uint32_t gi_threads = 0;
  // The hardware and quality-budget object of the application shell; null
  // where there is none (headless runs).
  json::Value hardware;
  // The main thread's frame statistics at their last summary: the frame
  // times' summary and each FrameSample field's mean.
  FrameSummary frame_summary;
  std::array<float, 9> frame_averages{};
};

struct EngineCommandResult {
  enum class Kind : uint8_t { Reply, Failed, NotEngineCommand };
  Kind kind = Kind::NotEngineCommand;
  json::Value value;  // Reply
  std::string text;   // Failed

  static EngineCommandResult reply(json::Value v) { return {Kind::Reply, std::move(v), {}}; }
  static EngineCommandResult failed(std::string t) { return {Kind::Failed, {}, std::move(t)}; }
};

// `args` is the command object itself, `cmd` included; a value that is not
// an object counts as an object without members. Names match exactly.
EngineCommandResult run_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                       const json::Value& args);

// The entity that `id` (a non-negative integer) or else `name` (the first
// entity of that name) designates.
Result<EntityId> resolve_entity_arg(const Engine& engine, const json::Value& args);

// The entity's JSON as get, spawn and set answer it; null for an id that is
// not in the table.
json::Value entity_reply(const Engine& engine, EntityId id);

}  // namespace hv::engine
