/*
 * Compares two scene texts as parsed values once their top-level "camera" is removed, so spacing
 * alone makes no difference.
 */
#include "editor/values/scene_world.h"

#include "json/text/reader.h"

namespace hv::editor {

bool same_world(std::string_view a, std::string_view b) {
  // Equal bytes need no parsing, so two identical texts match even when they are not valid JSON.
  if (a == b) return true;
  Result<json::Value> first = json::parse(a), second = json::parse(b);
  if (!first || !second || !first->is_object() || !second->is_object()) return false;
  first->erase("camera");
  second->erase("camera");
  return *first == *second;
}

}  // namespace hv::editor
