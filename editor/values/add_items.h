#pragma once
// What the editor offers for new entities: the built-in mesh kinds and the
// game's other meshes, their labels and icons, the Add menu's items (two
// lights, then one per mesh name) and the description an item spawns six
// units in front of the camera.

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/values/tidy_json.h"
#include "engine/camera/camera.h"
#include "json/value/value.h"

namespace hv::editor {

inline constexpr std::array<std::string_view, 14> kPrimitiveNames = {
    "cube", "sphere", "plane",   "cylinder", "cone", "torus", "capsule",
    "wedge", "pyramid", "frustum", "dome",    "tube", "arch",  "stairs"};

enum class LightItem : uint8_t { Point, Spot };
struct MeshItem {
  std::string mesh;
};
using AddItem = std::variant<LightItem, MeshItem>;

// The UTF-8 text of one icon font glyph.
std::string glyph_text(char32_t code_point);

// The 14 primitives, then each extra name not already listed.
std::vector<std::string> mesh_name_choices(const std::vector<std::string>& extra);
// Cube, Mesh; any other name unchanged.
std::string mesh_kind_label(std::string_view mesh);
// One glyph: the primitive icon for the 14, the model icon for every other name.
std::string primitive_icon(std::string_view mesh);
std::vector<AddItem> add_items(const std::vector<std::string>& extra_meshes);
std::string add_item_label(const AddItem& item);
std::string add_item_icon(const AddItem& item);
json::Value new_entity_description(const AddItem& item, const engine::Camera& camera);

}  // namespace hv::editor
