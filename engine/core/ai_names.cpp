/*
 * Copies the stat, effect, emitter and sound names out of the engine's stores into one value and
 * leaves the engine unchanged.
 */
#include "engine/core/ai_names.h"

#include <algorithm>

#include "audio/engine/audio_engine.h"
#include "engine/core/engine.h"

namespace hv::engine {

AiKnownNames ai_known_names(const Engine& engine) {
  AiKnownNames known;
  for (const auto& [name, def] : engine.effects.stat_defs) known.stats[name] = def.max.has_value();
  for (const auto& [name, def] : engine.effects.effect_defs) known.effects.push_back(name);
  for (const auto& [name, def] : engine.particles.defs) known.emitters.push_back(name);
  known.sounds = engine.audio.sound_names();
  // Only the sounds are sorted here; the other lists keep their containers' own order.
  std::sort(known.sounds.begin(), known.sounds.end());
  return known;
}

}  // namespace hv::engine
