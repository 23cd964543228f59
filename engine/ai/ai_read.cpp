/*
 * Reads an AI definition from JSON text and checks it in two steps. read_ai_defs parses, then
 * tests what the definition can settle by itself: its numbers and the states that its start and
 * transitions point to. check_ai_names compares the effects, stats, emitters and sounds a
 * definition mentions with names supplied from outside. Both walk the states through small helpers
 * that return a Status; the first failure ends the walk, and its message gets the state's name in
 * front.
 */
#include "engine/ai/ai_read.h"

#include <cmath>

#include "engine/ai/ai_forms.h"
#include "engine/math/scalar.h"
#include "engine/text/name_list.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// "unknown <kind> "<name>"; <kinds>: a, b" unless `known` holds the name.
Status check_known_name(std::string_view kind, std::string_view name, std::span<const std::string> known) {
  for (const std::string& k : known) {
    if (k == name) return {};
  }
  return fail("unknown " + std::string(kind) + " " + quote(name) + "; " +
              list_names_message(std::string(kind) + "s", known));
}

// The value and name tests of a condition, depth first; the first failure.
Status check_cond_values(const Cond& cond);
Status check_cond_names(const Cond& cond, const AiKnownNames& known);

bool finite_point(const std::array<float, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
std::string at_least_zero(std::string_view subject) { return std::string(subject) + " must be 0 or more"; }

Status check_act_values(const Act& act) {
  switch (act.kind) {
    case ActKind::Effect:
      // An absent duration passes. The test negates what is wanted, so NaN and infinity are
      // refused together with 0 and negative numbers.
      if (act.effect.seconds && !(std::isfinite(*act.effect.seconds) && *act.effect.seconds > 0)) {
        return fail("effect seconds must be above 0");
      }
      break;
    case ActKind::Stat: {
      const auto& s = act.stat;
      // True when exactly one is given: both or neither make the two sides equal. With neither,
      // `v` falls back to 0, but `one` is already false and the action is refused.
      const bool one = s.add.has_value() != s.set.has_value();
      const double v = s.add ? *s.add : s.set.value_or(0);
      if (!one || !std::isfinite(v)) return fail("a stat action needs exactly one of add or set, as a number");
      break;
    }
    case ActKind::Emit:
      if (const auto* p = std::get_if<std::array<float, 3>>(&act.emit.at); p && !finite_point(*p)) {
        return fail("emit: the point must be finite numbers");
      }
      break;
    case ActKind::Sound:
      if (act.sound.volume && !non_negative(*act.sound.volume)) return fail("sound volume must be 0 or more");
      break;
    default: break;
  }
  return {};
}

Status check_move_values(const Move& move) {
  switch (move.kind) {
    case MoveKind::MoveTo:
      if (!finite_point(move.point)) return fail("move_to: the point must be finite numbers");
      break;
    case MoveKind::Patrol: {
      // Starting from the emptiness test gives a patrol without points the same message as one
      // with a bad point.
      bool points_ok = !move.patrol.points.empty();
      for (const auto& p : move.patrol.points) points_ok = points_ok && finite_point(p);
      if (!points_ok) return fail("patrol: give points, as finite [x, y, z] lists");
      if (!non_negative(move.patrol.wait)) return fail(at_least_zero("patrol wait"));
      break;
    }
    case MoveKind::Follow:
    case MoveKind::Flee:
      if (!non_negative(move.chase.distance)) return fail(at_least_zero("distance"));
      break;
    case MoveKind::Wander:
      if (!non_negative(move.wander.radius)) return fail(at_least_zero("wander radius"));
      if (!non_negative(move.wander.wait)) return fail(at_least_zero("wander wait"));
      break;
    case MoveKind::Idle: break;
  }
  return {};
}

Status check_state_values(const AiDef& def, const StateDef& state) {
  if (state.every && !(std::isfinite(*state.every) && *state.every > 0)) return fail("every must be above 0");
  if (!state.every && !state.actions.empty()) return fail("actions run every N seconds, so give \"every\"");
  for (const Transition& t : state.go) {
    // Only membership in the map is tested, so a transition may lead back to its own state.
    if (!def.states.contains(t.to)) return fail("go: " + no_state_message(def, t.to));
    if (Status m = check_cond_values(t.condition); !m) return m;
  }
  for (const auto* list : {&state.enter, &state.exit, &state.actions}) {
    for (const Act& a : *list) {
      if (Status m = check_act_values(a); !m) return m;
    }
  }
  if (state.move) return check_move_values(*state.move);
  return {};
}

std::vector<std::string> stat_names(const AiKnownNames& known) {
  std::vector<std::string> names;
  for (const auto& [name, has_max] : known.stats) names.push_back(name);
  return names;
}

// When check_known_name is reached the lookup has already failed, so its search can't succeed; it
// is called for its message, which lists the stat names. That list is therefore built only on
// failure.
Status check_stat_name(std::string_view stat, const AiKnownNames& known) {
  if (known.stats.contains(std::string(stat))) return {};
  const std::vector<std::string> names = stat_names(known);
  return check_known_name("stat", stat, names);
}

Status check_act_names(const Act& act, const AiKnownNames& known) {
  switch (act.kind) {
    case ActKind::Effect: return check_known_name("effect", act.effect.name, known.effects);
    case ActKind::Stat: return check_stat_name(act.stat.stat, known);
    case ActKind::Emit: return check_known_name("emitter", act.emit.name, known.emitters);
    case ActKind::Sound: return check_known_name("sound", act.sound.name, known.sounds);
    // Face, stop, set and call are accepted without a lookup.
    default: return {};
  }
}

std::string state_prefix(std::string_view name) { return "state " + quote(name) + ": "; }

Status check_cond_values(const Cond& cond) {
  switch (cond.kind) {
    case CondKind::Near:
    case CondKind::Far:
    case CondKind::Lost:
    case CondKind::After:
      if (!non_negative(cond.number)) return fail(at_least_zero("a condition number"));
      break;
    case CondKind::StatBelow:
    case CondKind::StatAbove: {
      const bool one = cond.stat.fraction.has_value() != cond.stat.value.has_value();
      const float v = cond.stat.fraction ? *cond.stat.fraction : cond.stat.value.value_or(0);
      if (!one || !std::isfinite(v)) return fail("a stat test needs stat and exactly one of fraction or value");
      break;
    }
    case CondKind::Chance:
      // Written as a negated range so that NaN, for which both comparisons are false, is refused;
      // 0 and 1 themselves pass.
      if (!(cond.number >= 0 && cond.number <= 1)) return fail("chance must be 0 to 1");
      break;
    case CondKind::All:
    case CondKind::Any:
    case CondKind::Not:
      // Nested conditions go through the same function, so {"not": {"chance": 2}} fails with the
      // chance message. An empty `all` or `any` passes, as there is nothing to test.
      for (const Cond& c : cond.list) {
        if (Status m = check_cond_values(c); !m) return m;
      }
      break;
    default: break;
  }
  return {};
}

Status check_cond_names(const Cond& cond, const AiKnownNames& known) {
  static const std::vector<std::string> kNavStates = {"idle", "moving", "arrived", "unreachable"};
  switch (cond.kind) {
    case CondKind::StatBelow:
    case CondKind::StatAbove: {
      // The name test has to come first, because `at` throws for a missing key. The mapped value
      // says whether the stat has a maximum, without which a fraction such as 0.5 can't be turned
      // into an amount.
      if (Status m = check_stat_name(cond.stat.stat, known); !m) return m;
      if (cond.stat.fraction && !known.stats.at(cond.stat.stat)) {
        return fail("stat " + quote(cond.stat.stat) + " has no max in stats.json, so a fraction means nothing; use value");
      }
      break;
    }
    case CondKind::HasEffect: return check_known_name("effect", cond.name, known.effects);
    case CondKind::Nav: return check_known_name("nav state", cond.name, kNavStates);
    case CondKind::All:
    case CondKind::Any:
    case CondKind::Not:
      for (const Cond& c : cond.list) {
        if (Status m = check_cond_names(c, known); !m) return m;
      }
      break;
    default: break;
  }
  return {};
}

}  // namespace

// Names come out in the byte order of the map, so messages that list them don't depend on the
// order in the file.
std::vector<std::string> ai_state_names(const AiDef& def) {
  std::vector<std::string> names;
  names.reserve(def.states.size());
  for (const auto& [name, state] : def.states) names.push_back(name);
  return names;
}


std::string no_state_message(const AiDef& def, std::string_view name) {
  return "no state " + quote(name) + "; " + list_names_message("states", ai_state_names(def));
}

// The error kind separates text that can't be read from a definition that breaks a rule, and
// `file` serves only to label the error. The order of the checks decides which problem is reported
// when there are several.
std::expected<AiDef, AiDefError> read_ai_defs(std::string_view file, std::string_view text) {
  auto error = [&](AiDefError::Kind kind, std::string message) {
    return std::unexpected(AiDefError{kind, std::string(file), std::move(message)});
  };
  Result<AiDef> read = json::read_text<AiDef>(text);
  if (!read) return error(AiDefError::Kind::Parse, std::move(read.error().message));
  const AiDef& def = *read;
  // This also refuses an empty `states`, since no start name can be found in it.
  if (!def.states.contains(def.start)) return error(AiDefError::Kind::Check, "start: " + no_state_message(def, def.start));
  // The lower bound has to be a float: 0.02 stored as a float is slightly below the double 0.02,
  // so comparing with the double would refuse the allowed minimum.
  if (!(def.think >= 0.02f && def.think <= 10)) return error(AiDefError::Kind::Check, "think must be 0.02 to 10 seconds");
  const Senses& s = def.senses;
  if (!(non_negative(s.sight) && non_negative(s.hearing) && std::isfinite(s.fov) && s.fov >= 0 && s.fov <= 360 &&
        std::isfinite(s.eye) && s.eye >= 0 && s.eye <= 10)) {
    return error(AiDefError::Kind::Check, "senses: sight and hearing must be 0 or more, fov 0 to 360, eye 0 to 10");
  }
  // States are visited by name, so with problems in both `attack` and `idle` the one in `attack`
  // is reported.
  for (const auto& [name, state] : def.states) {
    if (Status m = check_state_values(def, state); !m)
      return error(AiDefError::Kind::Check, state_prefix(name) + m.error().message);
  }
  // `def` and `s` refer into `read`, so this move must stay their last use. It spares a copy of
  // the whole map of states.
  return std::move(*read);
}

// Needs nothing but the definition and the known names, so it can be run again with other names.
// Start and transition targets are left to read_ai_defs.
Status check_ai_names(const AiDef& def, const AiKnownNames& known) {
  for (const auto& [name, state] : def.states) {
    for (const Transition& t : state.go) {
      if (Status m = check_cond_names(t.condition, known); !m) return fail(state_prefix(name) + m.error().message);
    }
    for (const auto* list : {&state.enter, &state.exit, &state.actions}) {
      for (const Act& a : *list) {
        if (Status m = check_act_names(a, known); !m) return fail(state_prefix(name) + m.error().message);
      }
    }
  }
  return {};
}

}  // namespace hv::engine
