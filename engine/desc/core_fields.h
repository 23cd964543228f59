#pragma once
// The core fields of an entity: the members of an entity description that
// its record holds (name, mesh, transform, surface, body, light), as one
// table in declaration order. The description reader and writer, the scene
// writer and the whole-entity objects of the game take their keys, forms
// and defaults from it; the component blocks are the component registry's
// (engine/components).

#include <span>
#include <string_view>

#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"

namespace hv::engine {

struct CoreField {
  json::Field<EntityDesc> field;  // its key and form in a description
  // The value a scene line leaves out, as the writer gives it; null when a
  // scene line always carries the field.
  json::Value scene_default;
  // The value that clears the field when a whole-entity object leaves it
  // out; null when leaving it out keeps the entity's value.
  json::Value reset;

  std::string_view key() const { return field.spec().key; }
};

std::span<const CoreField> core_fields();

bool is_core_field(std::string_view key);

}  // namespace hv::engine
