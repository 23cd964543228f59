/*
 * Turns the text of stat and effect definition files into checked structures. The JSON forms list
 * the keys of each type; the two readers parse through them and then test ranges, references
 * between stats and cycles. They stop at the first problem and return it as one message that
 * starts with the file's name. An effect names stats that are defined in another file, so
 * check_effect_stats compares the two separately, once both have been read.
 */
#include "engine/stats/stat_defs.h"

#include <algorithm>
#include <cmath>

#include "engine/text/name_list.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Like the other forms here, this one is a function-local static: built on the first call and
// returned from there afterwards.
json::Form<Bound> bound_form() {
  static const auto form = json::untagged<Bound>("Bound");
  return form;
}

std::string in_file(std::string_view file, std::string_view message) {
  return std::string(file) + ": " + std::string(message);
}

// Fails on the bound's own problem. `key` is min or max.
Status check_bound(const std::optional<Bound>& bound, std::string_view key,
                   const std::map<std::string, StatDef>& stats) {
  // An absent bound passes. The messages made here carry neither file nor stat name;
  // read_stats_file puts both in front.
  if (!bound) return {};
  if (const auto* name = std::get_if<std::string>(&*bound)) {
    if (stats.contains(*name)) return {};
    return fail(std::string(key) + " refers to unknown stat " + *name + "; " +
                list_names_message("stats", map_keys(stats)));
  }
  if (!std::isfinite(std::get<float>(*bound))) return fail(std::string(key) + " must be a finite number");
  return {};
}

// Walks the references of the stat at the end of `path` depth first; the
// first name met again is the cycle.
std::optional<std::string> find_cycle(const std::map<std::string, StatDef>& stats, std::vector<std::string>& path) {
  const auto it = stats.find(path.back());
  if (it == stats.end()) return std::nullopt;
  for (const std::optional<Bound>* bound : {&it->second.min, &it->second.max}) {
    const auto* name = *bound ? std::get_if<std::string>(&**bound) : nullptr;
    if (!name) continue;
    // The path holds the names of the current chain, not all names visited, so two stats may share
    // one bound without counting as a cycle. If a is bounded by b and b by a, the path a, b meets
    // a again and the text is "a -> b -> a". A stat that only leads into a cycle is part of the
    // text too, as in "a -> b -> c -> b".
    if (std::find(path.begin(), path.end(), *name) != path.end()) {
      std::string text;
      for (const std::string& step : path) text += step + " -> ";
      return text + *name;
    }
    // The pop undoes this push, so max is walked from the same path as min. Each name pushed is
    // new to the path, which is what ends the recursion.
    path.push_back(*name);
    if (auto cycle = find_cycle(stats, path)) return cycle;
    path.pop_back();
  }
  return std::nullopt;
}

}  // namespace

json::Form<StatDef> json_form(json::Tag<StatDef>) {
  static const auto form = json::record<StatDef>("StatDef", {
      {"base", &StatDef::base},
      {"min", &StatDef::min, bound_form()},
      {"max", &StatDef::max, bound_form()},
  });
  return form;
}

json::Form<StatsFile> json_form(json::Tag<StatsFile>) {
  static const auto form = json::record<StatsFile>("StatsFile", {{"stats", &StatsFile::stats}});
  return form;
}

// This form lets both add and mul be absent; read_effect_defs then rejects a modifier that has
// neither.
json::Form<Modifier> json_form(json::Tag<Modifier>) {
  static const auto form = json::record<Modifier>("Modifier", {
      {"stat", &Modifier::stat, json::required},
      {"add", &Modifier::add},
      {"mul", &Modifier::mul},
  });
  return form;
}

json::Form<EffectTick> json_form(json::Tag<EffectTick>) {
  static const auto form = json::record<EffectTick>("Tick", {
      {"every", &EffectTick::every, json::required},
      {"stat", &EffectTick::stat, json::required},
      {"add", &EffectTick::add, json::required},
  });
  return form;
}

json::Form<EffectDef> json_form(json::Tag<EffectDef>) {
  static const auto stacking = json::unit_enum<Stacking>(
      "Stacking", {{"refresh", Stacking::Refresh}, {"stack", Stacking::Stack}, {"ignore", Stacking::Ignore}});
  static const auto form = json::record<EffectDef>("EffectDef", {
      {"duration", &EffectDef::duration},
      {"stacking", &EffectDef::stacking, stacking},
      {"max_stacks", &EffectDef::max_stacks},
      {"tags", &EffectDef::tags},
      {"modifiers", &EffectDef::modifiers},
      {"tick", &EffectDef::tick},
  });
  return form;
}

Result<StatsFile> read_stats_file(std::string_view file, std::string_view text) {
  Result<StatsFile> read = json::read_text<StatsFile>(text);
  if (!read) return fail(in_file(file, read.error().message));
  const std::map<std::string, StatDef>& stats = read->stats;

  // This loop must finish before the search for cycles: it makes sure that every name the search
  // follows is defined.
  for (const auto& [name, def] : stats) {
    auto stat_fails = [&](const std::string& message) {
      return fail(std::string(file) + ": stat " + name + ": " + message);
    };
    if (!std::isfinite(def.base)) return stat_fails("base must be a finite number");
    if (Status bound = check_bound(def.min, "min", stats); !bound) return stat_fails(bound.error().message);
    if (Status bound = check_bound(def.max, "max", stats); !bound) return stat_fails(bound.error().message);
    // Only two fixed numbers can be compared at load time, since a bound that names a stat depends
    // on the entity. Equal bounds pass: min 5 with max 5 is accepted, min 10 with max 5 fails.
    const float* low = def.min ? std::get_if<float>(&*def.min) : nullptr;
    const float* high = def.max ? std::get_if<float>(&*def.max) : nullptr;
    if (low && high && *low > *high) {
      return stat_fails("min " + json::format_plain(*low) + " is above max " + json::format_plain(*high));
    }
  }

  // Every stat starts a walk of its own, because a cycle need not be reachable from the first
  // name.
  for (const auto& [name, def] : stats) {
    std::vector<std::string> path{name};
    if (auto cycle = find_cycle(stats, path)) {
      return fail(std::string(file) + ": stats refer to each other in a cycle: " + *cycle);
    }
  }
  return read;
}

Result<EffectDef> read_effect_defs(std::string_view file, std::string_view text) {
  Result<EffectDef> read = json::read_text<EffectDef>(text);
  if (!read) return fail(in_file(file, read.error().message));
  const EffectDef& def = *read;
  auto invalid = [&](const std::string& message) { return fail(in_file(file, message)); };

  // The test negates what is allowed, so NaN fails along with infinity, 0 and negative numbers. An
  // absent duration passes.
  if (def.duration && !(std::isfinite(*def.duration) && *def.duration > 0)) {
    return invalid("duration must be above 0, got " + json::format_plain(*def.duration));
  }
  // The field is unsigned, so 0 is the one value turned away.
  if (def.max_stacks < 1) return invalid("max_stacks must be at least 1");
  // The index in the messages counts from 0: a problem in the second modifier is reported as
  // "modifier 1".
  for (std::size_t i = 0; i < def.modifiers.size(); ++i) {
    const Modifier& m = def.modifiers[i];
    if ((m.add && !std::isfinite(*m.add)) || (m.mul && !std::isfinite(*m.mul))) {
      return invalid("modifier " + std::to_string(i) + ": add and mul must be numbers");
    }
    if (!m.add && !m.mul) return invalid("modifier " + std::to_string(i) + " needs add or mul");
  }
  // Only the period has to be positive; add may be 0 or negative, so every 1 with add -2 passes.
  if (def.tick && !(std::isfinite(def.tick->every) && def.tick->every > 0 && std::isfinite(def.tick->add))) {
    return invalid("tick: every must be above 0 and add must be a number");
  }
  return read;
}

Status check_effect_stats(std::string_view file, const EffectDef& effect,
                          const std::map<std::string, StatDef>& stats) {
  // Pointers suffice because the names belong to the effect, which outlives this list. The order
  // of the list decides which of several unknown stats is reported.
  std::vector<const std::string*> names;
  for (const Modifier& m : effect.modifiers) names.push_back(&m.stat);
  if (effect.tick) names.push_back(&effect.tick->stat);
  for (const std::string* name : names) {
    if (!stats.contains(*name)) {
      return fail(in_file(file, "unknown stat " + quote(*name) + "; " + list_names_message("stats", map_keys(stats))));
    }
  }
  return {};
}

}  // namespace hv::engine
