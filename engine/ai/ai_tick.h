#pragma once
// The AI tick: once per world tick every running AI whose think clock ran
// out senses its targets (at most 32 sight rays for the whole world a
// tick), follows the first of its state's rules that holds, runs its
// actions and starts or updates its movement, which becomes a goal of the
// entity's navigation agent. And what the tick does to the world on an AI's
// behalf: actions, conditions, movements towards a point or relative to
// another party.

#include <vector>

#include "audio/engine/audio_engine.h"
#include "engine/ai/ai_runtime.h"
#include "engine/nav/nav_grid.h"

namespace hv::engine {

class EntityTable;
class PhysicsWorld;
class Effects;
class Particles;

// The parts of the world an AI reads and acts on. The stats, particle and
// audio parts may be missing (tests); actions that need them then leave a
// note.
struct AiWorld {
  EntityTable& entities;
  const PhysicsWorld& physics;
  NavGrid& nav;
  const NavProbe& probe;
  Vec3 player;  // the camera position; a follow of the player aims 1.7 m below it
  float dt = 0;
  std::vector<AiEvent>& events;
  Effects* effects = nullptr;
  Particles* particles = nullptr;
  audio::AudioEngine* audio = nullptr;
  std::vector<audio::SoundAttachment>* sound_attachments = nullptr;
};

void run_ai_tick(AiRuntime& runtime, AiWorld& world);

// "ai <def> state <state>: "
std::string ai_note_prefix(const AiState& state);
void run_ai_actions(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const std::vector<Act>& acts);
bool evaluate_ai_condition(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const Cond& cond,
                           float elapsed);
void start_nav_move(AiRuntime& runtime, NavAgents& agents, EntityId id, AiState& state, Vec3 point);
void follow_or_flee(AiRuntime& runtime, AiWorld& world, EntityId id, AiState& state, const Chase& chase, bool flee,
                    float elapsed);

// arccos by Abramowitz and Stegun 4.4.46 (error below 2e-8), in radians.
float approx_acos(float x);

}  // namespace hv::engine
