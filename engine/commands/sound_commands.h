#pragma once
// Layer 4 of the engine: the sound commands. `play` starts a loaded sound,
// flat, at a point or following an entity; `stop` fades voices out; the
// `sounds` report is the audio engine's own (audio/engine/report.h).

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// {"voice": id} of the new voice.
Result<json::Value> run_play_sound_command(Engine& engine, const json::Value& args);
// {"voices": how many voices the map holds right after the stop request}.
json::Value run_stop_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
