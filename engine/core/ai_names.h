#pragma once
// What the name pass of AI definitions is tested against when a project
// loads: the names the stats, effect, particle and sound loaders left in the
// engine before the AI definitions are read.

#include "engine/ai/ai_read.h"

namespace hv::engine {

class Engine;

// The stats (each with whether it has a maximum), effects, emitters and
// sounds, each in byte order of the names.
AiKnownNames ai_known_names(const Engine& engine);

}  // namespace hv::engine
