#pragma once
// The scene lighting handed back in description form (the `lighting`
// command's reply, the scene file's `lighting` block), with the numbers and
// colours of entity JSON: three decimals, "#rrggbb" texts.

#include "engine/sky/lighting_desc.h"
#include "engine/sky/environment.h"

namespace hv::engine {

// Every member set but `fog_color`, which is set only when the environment
// has a fog colour. `fog` and `fog_falloff` are kept unrounded: their useful
// values are below a thousandth.
LightingDesc lighting_to_json(const Environment& environment);

}  // namespace hv::engine
