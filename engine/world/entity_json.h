#pragma once
// The JSON form in which commands, scene saving, the editor and scripts see
// an entity's core state: members in byte order of their names, values
// rounded to three decimals, members that hold their defaults left out.

#include <string>
#include <string_view>

#include "engine/assets/asset_names.h"
#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"

namespace hv::engine {

// The entity object: `id` and the core fields of EntityDesc::from_record;
// never a null member.
json::Value entity_state_to_json(EntityId id, std::string_view name, const EntityRecord& record,
                                 const AssetNames& names);


}  // namespace hv::engine
