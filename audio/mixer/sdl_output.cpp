/*
 * Opens SDL's default playback device and pulls mixed frames through it. open() builds the object
 * around a paused device, start() hands over the mixer and unpauses, and from then on SDL calls
 * callback() with a buffer to fill. mixer_ is shared with SDL's audio thread, so start() sets it
 * under the device lock, which SDL also holds while a callback runs. Starting and quitting the
 * audio subsystem are both done under sdl_init_mutex().
 */
#include "audio/mixer/sdl_output.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/threads/sdl_init.h"

namespace hv::audio {

Result<std::unique_ptr<SdlOutput>> SdlOutput::open() {
  {
    std::lock_guard lock(sdl_init_mutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  }
  std::unique_ptr<SdlOutput> out(new SdlOutput());
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &SdlOutput::callback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  // Only the rate may differ from the request. SDL converts format and channel count itself, so
  // callback() can treat the buffer as stereo float frames.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    // Copied before the subsystem is quit, as later SDL calls may replace the error text.
    std::string message = SDL_GetError();
    {
      std::lock_guard lock(sdl_init_mutex());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return fail(message.empty() ? "the default device did not open" : message);
  }
  out->device_ = id;
  out->sample_rate_ = static_cast<uint32_t>(have.freq);
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
    out->device_name_ = name;
    SDL_free(name);
  } else if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceName(0, 0)) {
    out->device_name_ = SDL_GetAudioDeviceName(0, 0);
  } else {
    out->device_name_ = std::string("the default device of ") + SDL_GetCurrentAudioDriver();
  }
  return out;
}

SdlOutput::~SdlOutput() {
  // device_ is set only after a successful open, so an object dropped on open()'s failure path
  // does not quit the subsystem a second time.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    std::lock_guard lock(sdl_init_mutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlOutput::start(Mixer& mixer) {
  SDL_LockAudioDevice(device_);
  mixer_ = &mixer;
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::callback(void* self, uint8_t* stream, int bytes) {
  auto* out = static_cast<SdlOutput*>(self);
  auto* frames = reinterpret_cast<Frame*>(stream);
  std::size_t count = static_cast<std::size_t>(bytes) / sizeof(Frame);
  if (!out->mixer_) {
    std::fill(frames, frames + count, Frame{});
    return;
  }
  out->mixer_->render(frames, count);
  // The device takes -1 to 1; louder mixes clip here rather than wrap.
  for (std::size_t i = 0; i < count; ++i) {
    frames[i].left = std::clamp(frames[i].left, -1.0f, 1.0f);
    frames[i].right = std::clamp(frames[i].right, -1.0f, 1.0f);
  }
}

}  // namespace hv::audio
