#pragma once
// Layer 2 of the engine, the AI system: definition files (ai/*.json), the
// AI records of the world, and the AI tick that makes entities sense, decide
// and act. AI uses navigation (agents, nearest walkable ground) and physics
// queries (sight rays).
//
// A loaded AI definition: a state machine with senses, and in each state a
// movement, actions and the rules that lead to other states. Immutable once
// read; held through shared pointers.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/vec.h"
#include "json/value/value.h"

namespace hv::engine {

// What the AI looks and listens for.
struct Target {
  enum class Kind : uint8_t { Player, Tag, Name };
  Kind kind = Kind::Player;
  uint32_t tag = 0;
  std::string name;
  bool operator==(const Target&) const = default;
};

struct StatTest {
  std::string stat;
  std::optional<float> fraction;  // of the stat's maximum
  std::optional<float> value;
  bool operator==(const StatTest&) const = default;
};

enum class CondKind : uint8_t {
  Sees, Hears, Near, Far, Lost, After, StatBelow, StatAbove, HasEffect, Nav, Chance, Call, All, Any, Not
};
inline constexpr std::string_view kCondNames[] = {"sees",       "hears", "near",   "far",  "lost",
                                                  "after",      "stat_below", "stat_above", "has_effect", "nav",
                                                  "chance",     "call",  "all",    "any",  "not"};

struct Cond {
  CondKind kind = CondKind::Sees;
  bool flag = false;         // sees, hears
  float number = 0;          // near, far, lost, after, chance
  StatTest stat;             // stat_below, stat_above
  std::string name;          // has_effect, nav, call
  std::vector<Cond> list;    // all, any; `not` holds its one condition here
  bool operator==(const Cond&) const = default;
};

enum class Who : uint8_t { Self, Target };
enum class PatrolMode : uint8_t { Loop, PingPong };

struct Patrol {
  std::vector<std::array<float, 3>> points;
  float wait = 0;
  PatrolMode mode = PatrolMode::Loop;
  bool operator==(const Patrol&) const = default;
};

struct Chase {
  std::string of = "target";  // "target", "player" or an entity name
  float distance = 1.5f;
  bool operator==(const Chase&) const = default;
};

struct Wander {
  float radius = 0;
  float wait = 1;
  bool operator==(const Wander&) const = default;
};

enum class MoveKind : uint8_t { Idle, MoveTo, Patrol, Follow, Flee, Wander };

struct Move {
  MoveKind kind = MoveKind::Idle;
  std::array<float, 3> point{};  // move_to
  Patrol patrol;
  Chase chase;  // follow, flee
  Wander wander;
  bool operator==(const Move&) const = default;
};

// A place: a point, or the AI itself or its target.
using At = std::variant<std::array<float, 3>, Who>;

struct EffectAct {
  Who on = Who::Self;
  std::string name;
  std::optional<double> seconds;
  bool operator==(const EffectAct&) const = default;
};
struct StatAct {
  Who on = Who::Self;
  std::string stat;
  std::optional<double> add;
  std::optional<double> set;
  bool operator==(const StatAct&) const = default;
};
struct EmitAct {
  std::string name;
  At at = Who::Self;
  bool operator==(const EmitAct&) const = default;
};
struct SoundAct {
  std::string name;
  std::optional<float> volume;
  bool operator==(const SoundAct&) const = default;
};
struct SetAct {
  std::string var;
  json::Value value;
  bool operator==(const SetAct&) const = default;
};

enum class ActKind : uint8_t { Face, Stop, Effect, Stat, Emit, Sound, Set, Call };

struct Act {
  ActKind kind = ActKind::Stop;
  EffectAct effect;
  StatAct stat;
  EmitAct emit;
  SoundAct sound;
  SetAct set;
  std::string call;
  bool operator==(const Act&) const = default;
};

struct Senses {
  float sight = 15;
  float fov = 120;
  float hearing = 0;
  std::vector<Target> targets{Target{}};  // the player alone
  float eye = 1;
  bool operator==(const Senses&) const = default;
};

struct Transition {
  Cond condition;
  std::string to;
  bool operator==(const Transition&) const = default;
};

struct StateDef {
  std::vector<Act> enter;
  std::vector<Act> exit;
  std::optional<float> every;
  std::vector<Act> actions;
  std::optional<Move> move;  // `do`; absent is not `idle`
  std::vector<Transition> go;
  bool operator==(const StateDef&) const = default;
};

struct AiDef {
  std::string start;
  float think = 0.1f;
  Senses senses;
  std::map<std::string, StateDef> states;  // by name, in byte order
  bool operator==(const AiDef&) const = default;
};

using SharedAiDef = std::shared_ptr<const AiDef>;

}  // namespace hv::engine
