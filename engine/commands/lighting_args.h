#pragma once
// The lighting command's arguments as a lighting patch.

#include "engine/sky/lighting_desc.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Reads the argument object (its `cmd` member already removed) as a
// LightingDesc with every member optional; unknown members get the closest
// known name as a hint.
Result<LightingDesc> lighting_from_owned_value(json::Value object);

}  // namespace hv::engine
