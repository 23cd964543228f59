#pragma once
// Installing a scene's sky: a fresh sky, then the scene's sky block.

#include <optional>

#include "engine/sky/lighting_desc.h"
#include "engine/sky/sky_desc.h"
#include "engine/sky/sky.h"
#include "platform/core/result.h"

namespace hv::engine {

// A sky with the defaults (clear weather, hour 12, 24-minute days, latitude
// 45, day 80, running), off, that keeps the weather definitions of
// `previous` and holds `lighting` as its overrides when the environment
// takes it.
Sky fresh_sky(const Sky& previous, const std::optional<LightingDesc>& lighting);

// Tests the block's values in order (time, day_minutes, latitude,
// day_of_year, weather) and, when all pass, takes them at once, the left-out
// ones at their defaults, and makes the sky active. A failure changes nothing
// and is the message.
Status apply_sky_block(Sky& sky, const SkyDesc& block);

// A scene's sky: a fresh sky holding the scene's lighting, then the
// scene's sky block when it has one, which lights the environment at once;
// a failed block leaves the sky fresh.
Status apply_scene_sky(Sky& sky, Environment& environment, const std::optional<LightingDesc>& lighting,
                       const std::optional<SkyDesc>& block);

}  // namespace hv::engine
