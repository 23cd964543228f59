#include "engine/ai/ai_read.h"

#include <cmath>

#include "engine/ai/ai_forms.h"
#include "engine/math/scalar.h"
#include "engine/text/name_list.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

using Message = std::optional<std::string>;

bool finite_point(const std::array<float, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
std::string at_least_zero(std::string_view subject) { return std::string(subject) + " must be 0 or more"; }

Message check_act_values(const Act& act) {
  switch (act.kind) {
    case ActKind::Effect:
      if (act.effect.seconds && !(std::isfinite(*act.effect.seconds) && *act.effect.seconds > 0)) {
        return "effect seconds must be above 0";
      }
      break;
    case ActKind::Stat: {
      const auto& s = act.stat;
      const bool one = s.add.has_value() != s.set.has_value();
      const double v = s.add ? *s.add : s.set.value_or(0);
      if (!one || !std::isfinite(v)) return "a stat action needs exactly one of add or set, as a number";
      break;
    }
    case ActKind::Emit:
      if (const auto* p = std::get_if<std::array<float, 3>>(&act.emit.at); p && !finite_point(*p)) {
        return "emit: the point must be finite numbers";
      }
      break;
    case ActKind::Sound:
      if (act.sound.volume && !non_negative(*act.sound.volume)) return "sound volume must be 0 or more";
      break;
    default: break;
  }
  return std::nullopt;
}

Message check_move_values(const Move& move) {
  switch (move.kind) {
    case MoveKind::MoveTo:
      if (!finite_point(move.point)) return "move_to: the point must be finite numbers";
      break;
    case MoveKind::Patrol: {
      bool points_ok = !move.patrol.points.empty();
      for (const auto& p : move.patrol.points) points_ok = points_ok && finite_point(p);
      if (!points_ok) return "patrol: give points, as finite [x, y, z] lists";
      if (!non_negative(move.patrol.wait)) return at_least_zero("patrol wait");
      break;
    }
    case MoveKind::Follow:
    case MoveKind::Flee:
      if (!non_negative(move.chase.distance)) return at_least_zero("distance");
      break;
    case MoveKind::Wander:
      if (!non_negative(move.wander.radius)) return at_least_zero("wander radius");
      if (!non_negative(move.wander.wait)) return at_least_zero("wander wait");
      break;
    case MoveKind::Idle: break;
  }
  return std::nullopt;
}

Message check_state_values(const AiDef& def, const StateDef& state) {
  if (state.every && !(std::isfinite(*state.every) && *state.every > 0)) return "every must be above 0";
  if (!state.every && !state.actions.empty()) return "actions run every N seconds, so give \"every\"";
  for (const Transition& t : state.go) {
    if (!def.states.contains(t.to)) return "go: " + no_state_message(def, t.to);
    if (Message m = check_cond_values(t.condition)) return m;
  }
  for (const auto* list : {&state.enter, &state.exit, &state.actions}) {
    for (const Act& a : *list) {
      if (Message m = check_act_values(a)) return m;
    }
  }
  if (state.move) return check_move_values(*state.move);
  return std::nullopt;
}

std::vector<std::string> stat_names(const AiKnownNames& known) {
  std::vector<std::string> names;
  for (const auto& [name, has_max] : known.stats) names.push_back(name);
  return names;
}

Message check_stat_name(std::string_view stat, const AiKnownNames& known) {
  if (known.stats.contains(std::string(stat))) return std::nullopt;
  const std::vector<std::string> names = stat_names(known);
  return unknown_name_message("stat", stat, names);
}

Message check_act_names(const Act& act, const AiKnownNames& known) {
  switch (act.kind) {
    case ActKind::Effect: return unknown_name_message("effect", act.effect.name, known.effects);
    case ActKind::Stat: return check_stat_name(act.stat.stat, known);
    case ActKind::Emit: return unknown_name_message("emitter", act.emit.name, known.emitters);
    case ActKind::Sound: return unknown_name_message("sound", act.sound.name, known.sounds);
    default: return std::nullopt;
  }
}

std::string state_prefix(std::string_view name) { return "state " + quote(name) + ": "; }

}  // namespace

std::vector<std::string> ai_state_names(const AiDef& def) {
  std::vector<std::string> names;
  names.reserve(def.states.size());
  for (const auto& [name, state] : def.states) names.push_back(name);
  return names;
}

std::optional<std::string> unknown_name_message(std::string_view kind, std::string_view name,
                                                std::span<const std::string> known) {
  for (const std::string& k : known) {
    if (k == name) return std::nullopt;
  }
  return "unknown " + std::string(kind) + " " + quote(name) + "; " +
         list_names_message(std::string(kind) + "s", known);
}

std::string no_state_message(const AiDef& def, std::string_view name) {
  return "no state " + quote(name) + "; " + list_names_message("states", ai_state_names(def));
}

std::optional<std::string> check_cond_values(const Cond& cond) {
  switch (cond.kind) {
    case CondKind::Near:
    case CondKind::Far:
    case CondKind::Lost:
    case CondKind::After:
      if (!non_negative(cond.number)) return at_least_zero("a condition number");
      break;
    case CondKind::StatBelow:
    case CondKind::StatAbove: {
      const bool one = cond.stat.fraction.has_value() != cond.stat.value.has_value();
      const float v = cond.stat.fraction ? *cond.stat.fraction : cond.stat.value.value_or(0);
      if (!one || !std::isfinite(v)) return "a stat test needs stat and exactly one of fraction or value";
      break;
    }
    case CondKind::Chance:
      if (!(cond.number >= 0 && cond.number <= 1)) return "chance must be 0 to 1";
      break;
    case CondKind::All:
    case CondKind::Any:
    case CondKind::Not:
      for (const Cond& c : cond.list) {
        if (Message m = check_cond_values(c)) return m;
      }
      break;
    default: break;
  }
  return std::nullopt;
}

std::optional<std::string> check_cond_names(const Cond& cond, const AiKnownNames& known) {
  static const std::vector<std::string> kNavStates = {"idle", "moving", "arrived", "unreachable"};
  switch (cond.kind) {
    case CondKind::StatBelow:
    case CondKind::StatAbove: {
      if (Message m = check_stat_name(cond.stat.stat, known)) return m;
      if (cond.stat.fraction && !known.stats.at(cond.stat.stat)) {
        return "stat " + quote(cond.stat.stat) + " has no max in stats.json, so a fraction means nothing; use value";
      }
      break;
    }
    case CondKind::HasEffect: return unknown_name_message("effect", cond.name, known.effects);
    case CondKind::Nav: return unknown_name_message("nav state", cond.name, kNavStates);
    case CondKind::All:
    case CondKind::Any:
    case CondKind::Not:
      for (const Cond& c : cond.list) {
        if (Message m = check_cond_names(c, known)) return m;
      }
      break;
    default: break;
  }
  return std::nullopt;
}

std::expected<AiDef, AiDefError> read_ai_defs(std::string_view file, std::string_view text) {
  auto error = [&](AiDefError::Kind kind, std::string message) {
    return std::unexpected(AiDefError{kind, std::string(file), std::move(message)});
  };
  Result<AiDef> read = json::read_text<AiDef>(text);
  if (!read) return error(AiDefError::Kind::Parse, std::move(read.error().message));
  const AiDef& def = *read;
  if (!def.states.contains(def.start)) return error(AiDefError::Kind::Check, "start: " + no_state_message(def, def.start));
  if (!(def.think >= 0.02f && def.think <= 10)) return error(AiDefError::Kind::Check, "think must be 0.02 to 10 seconds");
  const Senses& s = def.senses;
  if (!(non_negative(s.sight) && non_negative(s.hearing) && std::isfinite(s.fov) && s.fov >= 0 && s.fov <= 360 &&
        std::isfinite(s.eye) && s.eye >= 0 && s.eye <= 10)) {
    return error(AiDefError::Kind::Check, "senses: sight and hearing must be 0 or more, fov 0 to 360, eye 0 to 10");
  }
  for (const auto& [name, state] : def.states) {
    if (Message m = check_state_values(def, state)) return error(AiDefError::Kind::Check, state_prefix(name) + *m);
  }
  return std::move(*read);
}

std::optional<std::string> check_ai_names(const AiDef& def, const AiKnownNames& known) {
  for (const auto& [name, state] : def.states) {
    for (const Transition& t : state.go) {
      if (Message m = check_cond_names(t.condition, known)) return state_prefix(name) + *m;
    }
    for (const auto* list : {&state.enter, &state.exit, &state.actions}) {
      for (const Act& a : *list) {
        if (Message m = check_act_names(a, known)) return state_prefix(name) + *m;
      }
    }
  }
  return std::nullopt;
}

}  // namespace hv::engine
