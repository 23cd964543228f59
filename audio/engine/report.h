#pragma once
// The audio state as the `sounds` command reports it.

#include <span>

#include "audio/engine/audio_engine.h"
#include "json/value/value.h"

namespace hv::audio {

// One member per listed bus, keyed by its name and sorted by key, each
// {"duck": ducking gain, "volume": bus volume} (not finite: null).
json::Value bus_levels_json(const AudioEngine& audio, std::span<const Bus> buses);

// {"buses": every bus's levels, "output": the status, "playing": whether a
// mixer runs, "voices": how many voices are in the voice map, "sounds": the
// names sorted, "reverb_zone": the zone the listener is in, or null}.
json::Value sounds_report(const AudioEngine& audio);

}  // namespace hv::audio
