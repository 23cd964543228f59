#include "editor/values/entity_changes.h"
#include "platform/core/overloaded.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/world/entity_build.h"
#include "engine/world/entity_record.h"

namespace hv::editor {

namespace {

using engine::EntityField;

bool has_light(const EntitySnapshot& s) { return s.light_shadows != engine::kNoLight; }

std::string_view choice_name(const EntityField& f, uint64_t index) {
  return index < f.choices.size() ? f.choices[index] : f.choices.front();
}

// A value as the editor writes it into command arguments.
json::Value written(float v) { return tidy_number(v); }
json::Value written(const Vec3f& v) { return vec3_to_tidy_json(v); }
json::Value written(Rgb8 v) { return json::Value(colour_text(v)); }
json::Value written(bool v) { return json::Value(v); }
json::Value written(uint32_t v) { return json::Value(uint64_t{v}); }

bool differs(float a, float b) { return float_differs(a, b); }
bool differs(const Vec3f& a, const Vec3f& b) { return vec_differs(a, b); }
template <class T>
bool differs(const T& a, const T& b) {
  return !(a == b);
}

// The second value, written, when it differs from the first (or always, with `all`).
template <class T>
std::optional<json::Value> change_of(const T& a, const T& b, bool all) {
  if (!all && !differs(a, b)) return std::nullopt;
  return written(b);
}

// The second record's value of the field, when it differs from the first's
// (or always, with `all`): written as its type is (tidy numbers, colour
// texts, choice names).
std::optional<json::Value> field_change(const EntityField& f, const EntitySnapshot& a, const EntitySnapshot& b,
                                        bool all) {
  using S = EntitySnapshot;
  using Change = std::optional<json::Value>;
  return std::visit(
      Overloaded{
          [&](std::string S::*m) -> Change {
            if (!all && a.*m == b.*m) return std::nullopt;
            return f.empty_is_null && (b.*m).empty() ? json::Value() : json::Value(b.*m);
          },
          [&](bool S::*m) -> Change {
            if (f.choices.empty()) return change_of(a.*m, b.*m, all);
            if (!all && a.*m == b.*m) return std::nullopt;
            return json::Value(choice_name(f, b.*m ? 1 : 0));
          },
          [&](uint64_t S::*m) -> Change {
            if (!all && a.*m == b.*m) return std::nullopt;
            return json::Value(choice_name(f, b.*m));
          },
          [&](uint8_t S::*m) -> Change {
            return change_of(a.*m == engine::kShadowsOn, b.*m == engine::kShadowsOn, all);
          },
          [&](auto m) -> Change { return change_of(a.*m, b.*m, all); },
      },
      f.member);
}

// The light members of the second record: all of them when the first had
// no light, else those that differ; the spot's angles only for a spot.
json::Value light_changes(const EntitySnapshot& first, const EntitySnapshot& second) {
  const bool all = !has_light(first);
  json::Value light = json::Value::object();
  for (const EntityField& f : engine::entity_fields()) {
    if (!f.light || (f.spot_only && !second.light_is_spot)) continue;
    if (std::optional<json::Value> v = field_change(f, first, second, all)) light.set(f.key, std::move(*v));
  }
  return light;
}

}  // namespace

void put_text_if_changed(json::Value& map, std::string_view key, std::string_view old_text, std::string_view new_text,
                         json::Value value) {
  if (old_text != new_text) map.set(key, std::move(value));
}

std::string_view body_name(uint64_t body) {
  return body < std::size(engine::kBodyNames) ? engine::kBodyNames[body] : engine::kBodyNames[0];
}

std::string_view shape_name(uint64_t shape) {
  return shape < std::size(engine::kShapeNames) ? engine::kShapeNames[shape] : engine::kShapeNames[0];
}

void take_values_left_alone(EntitySnapshot& base, EntitySnapshot& working, const EntitySnapshot& fresh) {
  if (base.id != fresh.id || working.id != fresh.id) return;
  const auto take = [](auto& in_base, auto& in_working, const auto& in_fresh) {
    if (in_working == in_base) in_base = in_working = in_fresh;
  };
  for (const engine::EntityField& f : engine::entity_fields())
    std::visit(Overloaded{[&](std::array<float, 3> EntitySnapshot::*m) {
                            // The world reads a rotation back as its own angles, which
                            // may be other angles for the same turn: it stays as edited.
                            if (m == &EntitySnapshot::rotation) return;
                            for (size_t i = 0; i < 3; ++i) take((base.*m)[i], (working.*m)[i], (fresh.*m)[i]);
                          },
                          [&](auto m) { take(base.*m, working.*m, fresh.*m); }},
               f.member);
}

std::optional<json::Value> entity_changes_json(const EntitySnapshot& a, const EntitySnapshot& b) {
  json::Value out = json::Value::object();
  for (const engine::EntityField& f : engine::entity_fields())
    if (!f.light)
      if (std::optional<json::Value> v = field_change(f, a, b, false)) out.set(f.key, std::move(*v));
  if (has_light(a) && !has_light(b)) {
    out.set("light", false);
  } else if (has_light(b)) {
    json::Value light = light_changes(a, b);
    if (!light.empty()) out.set("light", std::move(light));
  }
  if (out.empty()) return std::nullopt;
  out.set("id", b.id);
  return out;
}

namespace {

// A lighting value as it is sent: a count whole and held to its bounds, a
// value that may not be negative raised to 0 (NaN too).
json::Value sent_number(const LightingField& f, float v) {
  if (f.whole) return json::Value(whole_clamped(v, f.whole->first, f.whole->second));
  if (f.not_negative) return tidy_number(std::isnan(v) ? 0.0f : std::max(v, 0.0f));
  return tidy_number(v);
}

// The second record's value of the field, when it differs (or always, with `all`).
std::optional<json::Value> lighting_change(const LightingField& f, const WorldSettings& a, const WorldSettings& b,
                                           bool all) {
  using W = WorldSettings;
  using Change = std::optional<json::Value>;
  return std::visit(
      Overloaded{
          [&](float W::*m) -> Change {
            if (!all && !differs(a.*m, b.*m)) return std::nullopt;
            return sent_number(f, b.*m);
          },
          // A colour taken away gives no key: the world keeps what it has.
          [&](std::optional<Rgb8> W::*m) -> Change {
            if (!(b.*m) || (!all && a.*m == b.*m)) return std::nullopt;
            return written(*(b.*m));
          },
          [&](auto m) -> Change { return change_of(a.*m, b.*m, all); },
      },
      f.member);
}

}  // namespace

std::optional<json::Value> world_changes_json(const WorldSettings& a, const WorldSettings& b) {
  json::Value out = json::Value::object();
  bool wind_changed = false;
  for (const LightingField& f : lighting_fields()) {
    if (f.wind) {
      wind_changed = wind_changed || lighting_change(f, a, b, false).has_value();
    } else if (std::optional<json::Value> v = lighting_change(f, a, b, false)) {
      out.set(f.key, std::move(*v));
    }
  }
  // The wind goes out whole when any of it changed.
  if (wind_changed) {
    json::Value wind = json::Value::object();
    for (const LightingField& f : lighting_fields())
      if (f.wind) wind.set(f.key, *lighting_change(f, a, b, true));
    out.set("wind", std::move(wind));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace hv::editor
