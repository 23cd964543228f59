/*
 * Turns entity descriptions into scene JSON, starting at scene_entity_entry_to_json. For a prefab
 * instance, prefab_baseline supplies the JSON to compare with, held in the caller's cache, and
 * prefab_instance_to_json writes the differences; other entities are written whole, less default
 * fields. The comparisons allow for rounding and for several spellings of one value, so neither
 * shows up as an override.
 */
#include "play/scene/entity_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/desc/core_fields.h"
#include "engine/desc/entity_desc_json.h"

namespace hv::play {
namespace {

constexpr double kPositionTolerance = 1e-4;  // metres

// The name of an ai or anim value: the text itself, or its `def`.
std::optional<std::string_view> definition_name(const json::Value& v) {
  if (v.is_string()) return v.as_string();
  if (const json::Value* def = v.is_object() ? v.find("def") : nullptr; def && def->is_string()) {
    return def->as_string();
  }
  return std::nullopt;
}

// Applied to both sides of the comparison, so a nav that differs from the prefab's in its target
// alone counts as the same.
json::Value without_target(const json::Value& nav) {
  json::Value out = nav;
  if (out.is_object()) out.erase("target");
  return out;
}

// One number stands for all three axes: 2 becomes [2, 2, 2] and so matches a prefab that spells
// out the list.
json::Value scale_as_list(const json::Value& scale) {
  if (!scale.is_number()) return scale;
  return json::Value::array({scale, scale, scale});
}

// Emitter names, sorted, and whether they play.
std::pair<std::vector<std::string>, bool> particles_key(const json::Value& v) {
  // "smoke", ["smoke"] and {"emitters": "smoke"} all give the same key, with playing true by
  // default. Sorting makes the order irrelevant, but a name listed twice still counts twice.
  std::vector<std::string> names;
  bool playing = true;
  const json::Value* list = &v;
  if (v.is_object()) {
    list = v.find("emitters");
    if (const json::Value* p = v.find("playing"); p && p->is_bool()) playing = p->as_bool();
  }
  if (list && list->is_string()) {
    names.emplace_back(list->as_string());
  } else if (list && list->is_array()) {
    for (const json::Value& item : list->items()) {
      if (item.is_string()) names.emplace_back(item.as_string());
    }
  }
  std::sort(names.begin(), names.end());
  return {std::move(names), playing};
}

bool same_member(std::string_view key, const json::Value& v, const json::Value& b) {
  if (key == "ai" || key == "anim") {
    std::optional<std::string_view> x = definition_name(v), y = definition_name(b);
    // Values without a readable name count as different even when identical, so the instance's own
    // is written.
    return x && y && *x == *y;
  }
  if (key == "nav") return json_nearly_equal(without_target(v), without_target(b));
  if (key == "scale") return json_nearly_equal(scale_as_list(v), scale_as_list(b));
  if (key == "particles") return particles_key(v) == particles_key(b);
  if (key == "position") return positions_nearly_equal(v, b);
  return json_nearly_equal(v, b);
}

}  // namespace

bool json_nearly_equal(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.as_double(), y = b.as_double();
    // The floor of 1 makes the tolerance absolute near zero: 0 and 0.0005 match. At 1000 it is
    // about 1, so 1000 and 1000.9 match too. NaN matches nothing.
    return std::abs(x - y) <= 0.001 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_nearly_equal(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding each member of a in b is enough; member order does not matter.
    if (a.size() != b.size()) return false;
    for (const json::Member& m : a.members()) {
      const json::Value* other = b.find(m.name());
      if (!other || !json_nearly_equal(m.value, *other)) return false;
    }
    return true;
  }
  // Texts compare byte for byte: names of meshes, materials, scripts and
  // entities are case-sensitive everywhere else.
  return a == b;
}

bool positions_nearly_equal(const json::Value& a, const json::Value& b) {
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].is_number() || !b[i].is_number()) {
      if (!(a[i] == b[i])) return false;
      continue;
    }
    // The negated test makes a NaN difference count as a move.
    if (!(std::abs(a[i].as_double() - b[i].as_double()) <= kPositionTolerance)) return false;
  }
  return true;
}

json::Value scene_entity_to_json(const engine::EntityDesc& desc) {
  json::Value v = engine::entity_desc_to_json(desc);
  if (!v.is_object()) return v;
  for (const engine::CoreField& field : engine::core_fields()) {
    // A null scene_default marks a field that is written whatever its value. The match below is
    // exact, so a value merely close to its default stays in the file.
    if (field.scene_default.is_null()) continue;
    if (const json::Value* member = v.find(field.key()); member && *member == field.scene_default) {
      v.erase(field.key());
    }
  }
  return v;
}

// Passing the prefab through EntityRecord puts its fields through the conversions an entity's own
// go through, so the two sides compare like with like.
Result<json::Value> normalize_prefab_fields(const engine::Engine& engine, const json::Value& fields) {
  Result<engine::EntityDesc> desc = engine::deserialize_entity_desc(fields);
  if (!desc) return std::unexpected(std::move(desc.error()));
  Result<engine::EntityRecord> record = engine::EntityRecord::from_desc(*desc, engine.asset_names);
  if (!record) return std::unexpected(std::move(record.error()));
  return engine::entity_desc_to_json(
      engine::EntityDesc::from_record(desc->name.value_or(std::string()), *record, engine.asset_names));
}

std::optional<json::Value> prefab_baseline(const PrefabMap& prefabs, const engine::Engine& engine,
                                           std::string_view name) {
  auto it = prefabs.find(name);
  if (it == prefabs.end()) return std::nullopt;
  const json::Value& fields = it->second;
  Result<json::Value> normal = normalize_prefab_fields(engine, fields);
  // Fields that do not build still serve as a baseline in their raw form; returning none would
  // make the caller write each instance in full.
  if (!normal) {
    json::Value raw = fields;
    if (raw.is_object()) raw.erase("ground");
    return raw;
  }
  json::Value baseline = std::move(*normal);
  if (fields.is_object() && baseline.is_object()) {
    for (const json::Member& m : fields.members()) {
      // Members that are not core fields, such as components, are copied from the prefab when the
      // round trip lost them. A core field it left out stays out.
      if (m.name() == "ground" || engine::is_core_field(m.name()) || baseline.contains(m.name())) continue;
      baseline.set(m.name(), m.value);
    }
  }
  return baseline;
}

json::Value prefab_instance_to_json(std::string_view name, const json::Value& e, const json::Value& b,
                                    bool keep_live_state) {
  json::Value r = json::Value::object();
  r.set("prefab", json::Value(name));
  for (const json::Member& m : e.members()) {
    const std::string_view k = m.name();
    const json::Value& v = m.value;
    if (k == "prefab") continue;
    // Variables are compared one by one. With a baseline of {hp: 10, speed: 2}, an instance
    // holding {speed: 3} gives {speed: 3, hp: null}; if nothing differs, vars is left out.
    if (k == "vars") {
      static const json::Value kNoVars = json::Value::object();
      const json::Value* bv = b.find("vars");
      if (!bv || !bv->is_object()) bv = &kNoVars;
      json::Value o = json::Value::object();
      for (const json::Member& var : v.members()) {
        const json::Value* base = bv->find(var.name());
        if (base && json_nearly_equal(var.value, *base)) continue;
        o.set(var.name(), var.value);
      }
      for (const json::Member& var : bv->members()) {
        if (!v.contains(var.name())) o.set(var.name(), json::Value());
      }
      if (!o.empty()) r.set("vars", std::move(o));
      continue;
    }
    // Comparing these would lose live state: same_member ignores a nav's target and everything in
    // ai and anim but the name.
    if (keep_live_state && (k == "ai" || k == "nav" || k == "anim" || k == "effects")) {
      r.set(k, v);
      continue;
    }
    const json::Value* base = b.find(k);
    if (!base || !same_member(k, v, *base)) r.set(k, v);
  }
  for (const json::Member& m : b.members()) {
    if (m.name() == "vars" || m.name() == "ground" || e.contains(m.name())) continue;
    r.set(m.name(), json::Value());
  }
  return r;
}

json::Value scene_entity_entry_to_json(const PrefabMap& prefabs, const engine::Engine& engine,
                                       const engine::EntityDesc& desc, bool keep_live_state,
                                       PrefabBaselineCache& cache) {
  if (!desc.prefab) return scene_entity_to_json(desc);
  auto it = cache.find(*desc.prefab);
  // A name the table lacks is cached as none, so it too is looked up once. A cache kept across a
  // prefab change would compare instances with old fields.
  if (it == cache.end()) it = cache.emplace(*desc.prefab, prefab_baseline(prefabs, engine, *desc.prefab)).first;
  json::Value e = engine::entity_desc_to_json(desc);
  if (it->second && e.is_object()) return prefab_instance_to_json(*desc.prefab, e, *it->second, keep_live_state);
  return scene_entity_to_json(desc);
}

}  // namespace hv::play
