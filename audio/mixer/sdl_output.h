#pragma once
// The mixer heard on the default output device: SDL2's audio callback asks
// the mixer for each block on SDL's own audio thread.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/mixer/mixer.h"
#include "platform/core/result.h"

namespace hv::audio {

class SdlOutput {
 public:
  // Opens the default device, not yet playing, in 32-bit float stereo at the
  // device's own rate. A failure is SDL's text.
  static Result<std::unique_ptr<SdlOutput>> open();
  // Stops the callback and closes the device.
  ~SdlOutput();
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  uint32_t sample_rate() const { return sample_rate_; }
  // The device's name as SDL gives it.
  const std::string& device_name() const { return device_name_; }
  // Feeds the device from `mixer`, which outlives this output.
  void start(Mixer& mixer);

 private:
  SdlOutput() = default;
  static void callback(void* self, uint8_t* stream, int bytes);

  uint32_t device_ = 0;
  uint32_t sample_rate_ = 0;
  std::string device_name_;
  Mixer* mixer_ = nullptr;
};

}  // namespace hv::audio
