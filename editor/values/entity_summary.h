#pragma once
// What the editor keeps of the `list` answer and of point lists: a summary
// per entity for the outliner, and the (x, y, z) points of a list such as a
// terrain brush's ring.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/values/tidy_json.h"
#include "json/value/value.h"

namespace hv::editor {

enum class EntityKind : uint8_t { Plain = 0, Light = 1, Behaviour = 2, Scripted = 3 };

struct EntitySummary {
  std::string name;
  std::string mesh;
  uint64_t id = 0;
  bool visible = true;
  EntityKind kind = EntityKind::Plain;
  bool operator==(const EntitySummary&) const = default;
};

// One summary per element that is an object with an unsigned integer `id`;
// the rest are skipped.
std::vector<EntitySummary> entity_summary_from_json(const json::Value& entities);

// The elements that are arrays of exactly three numbers, as 32-bit floats.
std::vector<Vec3f> vec3_items(const json::Value& points);

// A JSON value as a list of texts: a string element is its text, any other
// element its compact JSON; a value that is no array gives none.
std::vector<std::string> name_list(const json::Value& value);

}  // namespace hv::editor
