#pragma once
// Applies a lighting description (a scene's lighting block or the lighting
// command's patch) to the live environment, member by member.

#include "engine/sky/lighting_desc.h"
#include "engine/sky/environment.h"
#include "platform/core/result.h"

namespace hv::engine {

// Checks the numbers and colours that must be readable first and fails
// before changing anything when one is not; then applies the members in a
// fixed order, and a failure there leaves the members before it applied.
// Members left out keep their values.
Status apply_json(Environment& environment, const LightingDesc& desc);

}  // namespace hv::engine
