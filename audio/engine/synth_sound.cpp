/*
 * Turns a checked synth description into a stereo sound held by the engine, going from validation
 * through mono samples to frames.
 */
#include "audio/engine/synth_sound.h"

#include "audio/synth/render.h"
#include "audio/synth/validate.h"

namespace hv::audio {

AudioResult<SoundIndex> render_synth(AudioEngine& audio, std::string_view name, const SynthDesc& desc) {
  Result<ValidSynth> valid = validate_synth(desc);
  if (!valid) return std::unexpected(AudioError::bad_synth(valid.error().message));
  std::vector<float> mono = render_samples(*valid);
  std::vector<Frame> frames;
  frames.reserve(mono.size());
  // Both sides get the same sample, so the sound sits in the centre.
  for (float v : mono) frames.push_back({v, v});
  return audio.add_sound(name, make_sound_data(kSynthRate, std::move(frames)));
}

}  // namespace hv::audio
