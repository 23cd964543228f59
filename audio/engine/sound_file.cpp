/*
 * Decodes a sound file into stereo float frames, checking limits from cheapest to dearest: file
 * size, header, then the frames as they arrive. `decode_sound_data` touches no engine, while
 * `decode_sound_file` also registers the result and so belongs on the engine's thread.
 */
#include "audio/engine/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

namespace hv::audio {
namespace {

// Owns the handle, so that every early return while decoding closes it. Copying is disabled
// because two owners would close it twice.
class SndFile {
 public:
  explicit SndFile(SNDFILE* f) : f_(f) {}
  ~SndFile() {
    if (f_) sf_close(f_);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;
  SNDFILE* get() const { return f_; }

 private:
  SNDFILE* f_;
};

std::string rounded(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

}  // namespace

AudioResult<SoundData> decode_sound_data(const std::filesystem::path& path) {
  const std::string shown = path.string();
  auto refuse = [&](std::string reason) { return std::unexpected(AudioError::load(shown, std::move(reason))); };

  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return refuse(ec.message());
  if (size > kMaxSoundFileBytes) {
    return refuse("the file is " + std::to_string(size / kMiB) + " MB; the limit is " +
                  std::to_string(kMaxSoundFileBytes / kMiB) + " MB");
  }

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  SF_INFO info{};
  // SF_TRUE gives the descriptor to libsndfile, so sf_close closes it and this function must not.
  SndFile file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
  // With no handle to ask, a null argument gives the error of the failed open.
  if (!file.get()) return refuse(sf_strerror(nullptr));

  // What the header says.
  if (info.channels <= 0) return refuse("Could not determine the default audio track");
  if (info.samplerate <= 0 || info.frames < 0 || info.frames == SF_COUNT_MAX) {
    return refuse("Could not detect the sample rate of the audio");
  }
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  if (seconds > kMaxSoundSeconds) {
    return refuse("the sound is " + rounded(seconds / 60) + " minutes long; the limit is " +
                  std::to_string(kMaxSoundSeconds / 60));
  }

  // What decoding takes.
  const uint32_t rate = static_cast<uint32_t>(info.samplerate);
  if (rate < 1 || rate > kMaxSampleRate) {
    return refuse("the sample rate is " + std::to_string(rate) + " Hz; the limit is " + std::to_string(kMaxSampleRate));
  }
  // The tighter of the time limit at this rate and the total frame limit.
  const uint64_t cap = std::min<uint64_t>(uint64_t{rate} * kMaxSoundSeconds, kMaxSoundFrames);
  if (info.channels != 1 && info.channels != 2) {
    return refuse(std::to_string(info.channels) + " channels; sounds are mono or stereo");
  }
  const std::size_t channels = static_cast<std::size_t>(info.channels);

  std::vector<Frame> frames;
  // Bounded by the cap, so a header with a huge frame count cannot cause a huge allocation.
  frames.reserve(static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.frames), cap)));
  // Samples are interleaved: a stereo block holds 8192 floats, with frame i at 2i and 2i + 1.
  std::vector<float> block(4096 * channels);
  for (;;) {
    sf_count_t got = sf_readf_float(file.get(), block.data(), 4096);
    if (got < 0) return refuse(sf_strerror(file.get()));
    if (got == 0) {
      // A read of 0 frames can mean the end or an error; only the error state tells them apart.
      if (sf_error(file.get()) != SF_ERR_NO_ERROR) return refuse(sf_strerror(file.get()));
      break;
    }
    // The header's length was only a claim, so the real total is checked before each block is
    // added.
    if (frames.size() + static_cast<uint64_t>(got) > cap) {
      return refuse("the sound is longer than its header says and over the " + std::to_string(kMaxSoundSeconds / 60) +
                    " minute limit (" + std::to_string(kMaxSoundFrames * sizeof(Frame) / kMiB) + " MB at most)");
    }
    for (sf_count_t i = 0; i < got; ++i) {
      float l = block[static_cast<std::size_t>(i) * channels];
      // Mono is copied to both sides.
      float r = channels == 2 ? block[static_cast<std::size_t>(i) * channels + 1] : l;
      // One sample that is not a number would stay in the reverb for good.
      frames.push_back({std::isfinite(l) ? l : 0.0f, std::isfinite(r) ? r : 0.0f});
    }
  }
  return make_sound_data(rate, std::move(frames));
}

AudioResult<SoundIndex> decode_sound_file(AudioEngine& audio, std::string_view name,
                                          const std::filesystem::path& path) {
  AudioResult<SoundData> data = decode_sound_data(path);
  // The error is moved across because the two results hold different value types.
  if (!data) return std::unexpected(std::move(data.error()));
  return audio.add_sound(name, std::move(*data));
}

}  // namespace hv::audio
