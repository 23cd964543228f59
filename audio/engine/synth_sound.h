#pragma once
// A sound description rendered and registered as a named sound.

#include <string_view>

#include "audio/engine/audio_engine.h"
#include "audio/synth/synth_desc.h"

namespace hv::audio {

// Validates, renders at 44,100 Hz and registers under `name` (replacing a
// sound of that name). A refused description is BadSynth with the
// validation message and registers nothing; the memory limit's refusal is
// MemoryFull. Either way an earlier sound of that name stays.
AudioResult<SoundIndex> render_synth(AudioEngine& audio, std::string_view name, const SynthDesc& desc);

}  // namespace hv::audio
