/*
 * Builds the list of things that can be added and turns a chosen one into the JSON that describes
 * the new entity. Both halves meet in AddItem: add_items fills it with lights or mesh names, and
 * the label, icon and description functions each test for a light first and otherwise read the
 * mesh. Nothing is kept between calls.
 */
#include "editor/values/add_items.h"

#include <algorithm>
#include <cmath>

#include "editor/values/view_ray.h"
#include "platform/text/utf8.h"

namespace hv::editor {

namespace {

bool is_primitive_mesh(std::string_view name) {
  return std::find(kPrimitiveNames.begin(), kPrimitiveNames.end(), name) != kPrimitiveNames.end();
}

}  // namespace

std::string glyph_text(char32_t code_point) {
  std::string out;
  append_utf8(out, code_point);
  return out;
}

std::vector<std::string> mesh_name_choices(const std::vector<std::string>& extra) {
  std::vector<std::string> out(kPrimitiveNames.begin(), kPrimitiveNames.end());
  // The search covers the growing list, so a name repeated within the extras is also added once.
  for (const std::string& name : extra)
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  return out;
}

std::string mesh_kind_label(std::string_view mesh) {
  std::string out(mesh);
  // The arithmetic holds only for a lowercase ASCII first letter, which the primitives and "mesh"
  // have: 'c' becomes 'C'. Other names must not reach it.
  if ((is_primitive_mesh(mesh) || mesh == "mesh") && !out.empty()) out[0] = char(out[0] - 'a' + 'A');
  return out;
}

std::string primitive_icon(std::string_view mesh) { return glyph_text(is_primitive_mesh(mesh) ? 0xE72C : 0xF720); }

std::vector<AddItem> add_items(const std::vector<std::string>& extra_meshes) {
  std::vector<AddItem> out{LightItem::Point, LightItem::Spot};
  for (std::string& name : mesh_name_choices(extra_meshes)) out.push_back(MeshItem{std::move(name)});
  return out;
}

std::string add_item_label(const AddItem& item) {
  if (const LightItem* light = std::get_if<LightItem>(&item))
    return *light == LightItem::Point ? "Point Light" : "Spot Light";
  return mesh_kind_label(std::get<MeshItem>(item).mesh);
}

std::string add_item_icon(const AddItem& item) {
  if (const LightItem* light = std::get_if<LightItem>(&item))
    return glyph_text(*light == LightItem::Point ? 0xE90F : 0xF00B);
  return primitive_icon(std::get<MeshItem>(item).mesh);
}

json::Value new_entity_description(const AddItem& item, const engine::Camera& camera) {
  const Vec3f f = camera_basis(camera.yaw, camera.pitch).forward;
  const Vec3f at{camera.position.x + f[0] * 6, camera.position.y + f[1] * 6, camera.position.z + f[2] * 6};
  json::Value d = json::Value::object();
  d.set("position", vec3_to_tidy_json(at));
  if (const LightItem* light = std::get_if<LightItem>(&item)) {
    d.set("name", *light == LightItem::Point ? "point light" : "spot light");
    // A light gets a small glowing sphere as its body.
    d.set("mesh", "sphere");
    d.set("scale", 0.2);
    d.set("emissive", 2);
    json::Value l = json::Value::object();
    l.set("type", *light == LightItem::Point ? "point" : "spot");
    d.set("light", std::move(l));
    return d;
  }
  const std::string& mesh = std::get<MeshItem>(item).mesh;
  // The raw mesh name is used, not its label, so a cube is named "cube".
  d.set("name", mesh);
  d.set("mesh", mesh);
  return d;
}

}  // namespace hv::editor
