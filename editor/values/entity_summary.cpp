/*
 * Reduces JSON lists to small typed values, passing over entities and points of the wrong shape so
 * that one bad element does not spoil the rest. The functions share no state.
 */
#include "editor/values/entity_summary.h"

#include "json/text/writer.h"

namespace hv::editor {

namespace {

// Null and `false` count as absent, while 0, an empty text or an empty object still counts as
// present.
bool has_member(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v && !v->is_null() && !(v->is_bool() && !v->as_bool());
}

EntityKind kind_of(const json::Value& e) {
  // The first match wins, so an entity with both `light` and `script` is a Light.
  if (has_member(e, "light")) return EntityKind::Light;
  if (has_member(e, "ai") || has_member(e, "anim") || has_member(e, "nav")) return EntityKind::Behaviour;
  if (has_member(e, "script")) return EntityKind::Scripted;
  return EntityKind::Plain;
}

}  // namespace

std::vector<EntitySummary> entity_summary_from_json(const json::Value& entities) {
  std::vector<EntitySummary> out;
  for (const json::Value& e : entities.items()) {
    if (!e.is_object()) continue;
    const json::Value* id = e.find("id");
    // An element whose id is negative, fractional or a text is skipped whole.
    if (!id || id->kind() != json::Kind::PosInt) continue;
    EntitySummary s;
    s.id = id->number().u;
    s.name = json::string_member(e, "name");
    s.mesh = json::string_member(e, "mesh");
    if (const json::Value* v = e.find("visible"); v && v->is_bool()) s.visible = v->as_bool();
    s.kind = kind_of(e);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Vec3f> vec3_items(const json::Value& points) {
  std::vector<Vec3f> out;
  for (const json::Value& p : points.items()) {
    // The size test comes before the indexing, which therefore stays inside the array.
    if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number()) continue;
    out.push_back({float(p[0].as_double()), float(p[1].as_double()), float(p[2].as_double())});
  }
  return out;
}

std::vector<std::string> name_list(const json::Value& value) {
  std::vector<std::string> out;
  for (const json::Value& item : value.items())
    out.push_back(item.is_string() ? std::string(item.as_string()) : json::to_text(item));
  return out;
}

}  // namespace hv::editor
