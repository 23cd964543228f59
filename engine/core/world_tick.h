#pragma once
// Layer 3 of the engine: the world tick, which runs the world's systems in order.
//
// One fixed step of the world on the thread that owns the engine, in this
// order: the events added since the last tick into the event log, the
// tick's event lists emptied, the sky and weather, stats and effects,
// particles, physics, AI, navigation, motion clips, animation graphs,
// skinned meshes, attachments, and this tick's events into the log. While
// a configured terrain is still being built, physics, AI and navigation
// wait for the ground. A phase with nothing to do costs next to nothing.

#include <cstdint>

namespace hv::engine {

class Engine;

// The phases of a tick, in their order.
enum class TickPhase : uint8_t {
  RecordEvents,  // what commands and scripts added since the last tick
  ClearLists,    // this tick's event lists start empty
  Sky,           // clock, weather blend, wind and the sky's lighting
  Weather,       // the weather's emitter
  Stats,         // stats and effects
  Particles,
  Physics,
  Ai,
  Nav,
  Motion,
  Animation,  // animation graphs
  Skinning,   // posed meshes
  Attachments,
  FinalEvents,  // this tick's events into the log
};

// Told of every phase as it starts, with the engine as it stands then; for
// tests and tools. The tick without one compiles the calls away.
class TickRecorder {
 public:
  virtual ~TickRecorder() = default;
  virtual void enter(TickPhase phase, const Engine& engine) = 0;
};

// Milliseconds of each phase.
struct TickTimes {
  float physics_ms = 0;
  float ai_ms = 0;
  float nav_ms = 0;
  float animation_ms = 0;
};

TickTimes tick_world(Engine& engine);
TickTimes tick_world(Engine& engine, TickRecorder& recorder);

}  // namespace hv::engine
