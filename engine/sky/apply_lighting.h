#pragma once
// Applies a lighting description (a scene's lighting block or the lighting
// command's patch) to the live environment, member by member.

#include "engine/sky/lighting_desc.h"
#include "engine/sky/environment.h"
#include "platform/core/result.h"

namespace hv::engine {

// Environment::apply: checks the numbers and colours that must be readable,
// then applies the members in a fixed order, clamping some; the first
// refusal is the message and leaves the environment as it was (every caller
// gets all of the description or none of it). Members left out keep their
// values.
Status apply_json(Environment& environment, const LightingDesc& desc);

}  // namespace hv::engine
