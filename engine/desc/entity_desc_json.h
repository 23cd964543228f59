#pragma once
// Layer 1 of the engine (the world model): descriptions, component blocks and
// their JSON forms.
//
// The JSON form of entity descriptions. EntityDesc's own readers and
// writer are declared with the record (engine/world/entity_desc.h); this
// header adds its form, for records that hold descriptions (scene entity
// lists, scatter templates), and the compact writer.

#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"

namespace hv::engine {

// Reads like EntityDesc::deserialize (text: like EntityDesc::from_text);
// writes like EntityDesc::to_value, every key present.
json::Form<EntityDesc> json_form(json::Tag<EntityDesc>);

// Only the keys that are given, in byte order of the keys: the form of
// scene lines, prefabs and command replies. A number that is not finite is
// left out with its key.
json::Value entity_desc_to_json(const EntityDesc& desc);

}  // namespace hv::engine
