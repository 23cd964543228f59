#pragma once
// Layer 1 of the engine (the world model): descriptions, component blocks and
// their JSON forms.
//
// The JSON form of entity descriptions. EntityDesc's own readers and
// writer are declared with the record (engine/world/entity_desc.h); this
// header adds its form, for records that hold descriptions (scene entity
// lists, scatter templates), its readers and writers, and the compact writer.

#include <string_view>

#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Reads like deserialize_entity_desc (text: like entity_desc_from_text);
// writes like entity_desc_to_value, every key present.
json::Form<EntityDesc> json_form(json::Tag<EntityDesc>);

// A description is an object of the keys of EntityDesc or an array of their
// values in that order; null leaves a field unset. Messages are the json
// layer's.
Result<EntityDesc> deserialize_entity_desc(const json::Value& value);
// For command values: as deserialize_entity_desc, with a "did you mean"
// hint added to an unknown-key message.
Result<EntityDesc> entity_desc_from_value(const json::Value& value);
// From JSON text: members in written order, a repeated key refused, every
// message ending " at line L column C".
Result<EntityDesc> entity_desc_from_text(std::string_view text);
// Every key, null for a field that is not given (for descriptions nested in
// larger records); entity_desc_to_json gives the compact form.
json::Value entity_desc_to_value(const EntityDesc& desc);

// Only the keys that are given, in byte order of the keys: the form of
// scene lines, prefabs and command replies. A number that is not finite is
// left out with its key.
json::Value entity_desc_to_json(const EntityDesc& desc);

}  // namespace hv::engine
