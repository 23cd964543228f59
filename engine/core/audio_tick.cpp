#include "engine/core/audio_tick.h"

#include <cmath>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"

namespace hv::engine {
namespace {

audio::Vec3 to_audio(Vec3 v) { return {v.x, v.y, v.z}; }

// Frames of one tick at the mixer's rate; none for a step that is not a
// positive finite time, and at most a second's worth.
std::size_t tick_frames(float seconds, uint32_t rate) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<std::size_t>(std::lround(std::min(seconds, 1.0f) * static_cast<float>(rate)));
}

}  // namespace

audio::AudioEngine open_audio_engine(AudioOutput output, bool muted) {
  if (muted) return audio::AudioEngine::silent("muted by HALVERN_MUTE");
  if (output == AudioOutput::Device) return audio::create_audio_engine();
  return audio::create_offline_audio_engine();
}

void step_audio(Engine& e) {
  // Yaw about the vertical, then pitch about the camera's sideways axis.
  const Quat q = quat_from_euler_radians(e.camera.yaw, e.camera.pitch, 0);
  e.audio.set_listener(to_audio(e.camera.position), audio::Quat{q.x, q.y, q.z, q.w});
  audio::update_sound_positions(e.audio, e.sound_attachments, [&](uint64_t entity) -> std::optional<audio::Vec3> {
    const EntityRecord* record = e.entities.get(entity);
    if (!record) return std::nullopt;
    return to_audio(record->position);
  });
  if (e.audio.mixer && !e.audio.mixer->output) {
    audio::Mixer& mixer = *e.audio.mixer->mixer;
    const std::size_t frames = tick_frames(e.seconds_per_tick, mixer.sample_rate());
    if (frames > 0) {
      std::vector<audio::Frame> scratch(frames);
      mixer.render(scratch.data(), scratch.size());
    }
  }
  for (std::string& message : e.audio.update()) e.report_error("Sound: " + message);
}

}  // namespace hv::engine
