#pragma once
// Layer 2 of the engine, the sky system.
//
// The world's lighting: the live values the renderer draws with, and the
// lighting as the scene and the lighting command gave it, which a scene
// save writes back.

#include <optional>

#include "engine/sky/environment.h"
#include "engine/sky/lighting_desc.h"
#include "platform/core/result.h"

namespace hv::engine {

struct Lighting {
  Environment environment;  // copied whole into every render frame
  LightingDesc given;       // every member a scene or a command set

  // A scene's lighting: the defaults, then the scene's block (none keeps
  // the defaults). The block is kept as given; a member that fails stops
  // the block there, and the failure is the message.
  Status apply_scene_block(const std::optional<LightingDesc>& block);
  // A change of some members: tried on a copy first, so a refused member
  // leaves the lighting whole; on success the members join `given`.
  Status apply_patch(const LightingDesc& patch);
};

}  // namespace hv::engine
