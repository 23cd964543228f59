/*
 * Feeds one description to both the applied environment and the stored `given`.
 */
#include "engine/sky/lighting.h"

#include "engine/sky/apply_lighting.h"

namespace hv::engine {

Status Lighting::apply_scene_block(const std::optional<LightingDesc>& block) {
  environment = Environment{};
  given = block.value_or(LightingDesc{});
  if (!block) return {};
  // On refusal the environment stays at its defaults, though `given` holds the block.
  return apply_json(environment, *block);
}

Status Lighting::apply_patch(const LightingDesc& patch) {
  if (Status s = apply_json(environment, patch); !s) return s;
  merge_lighting(given, patch);
  return {};
}

}  // namespace hv::engine
