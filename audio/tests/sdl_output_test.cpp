// The output device through SDL2, on SDL's own stand-in drivers: no sound
// hardware is opened.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/engine/audio_engine.h"

namespace hv::audio {
namespace {

// Sets SDL's driver variable for one scope and puts the old state back. The variable belongs to
// the whole process and SDL reads it when audio starts, so this object must be declared before the
// engine.
class AudioDriver {
 public:
  explicit AudioDriver(const char* name) {
    // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
    // optional means the variable was not set, so the destructor removes it.
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_ = old;
    ::setenv("SDL_AUDIODRIVER", name, 1);
  }
  ~AudioDriver() {
    if (saved_) {
      ::setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SdlOutput, NoOutputLeavesAnEngineWithoutMixerThatSaysWhy) {
  AudioDriver driver("hv-no-such-driver");
  AudioEngine audio = create_audio_engine();
  EXPECT_FALSE(audio.has_mixer());
  EXPECT_TRUE(audio.status.starts_with("no audio output: ")) << audio.status;
  EXPECT_GT(audio.status.size(), std::string("no audio output: ").size());
  std::vector<SoundAttachment> attachments;
  ASSERT_TRUE(audio.add_sound("s", make_sound_data(44100, std::vector<Frame>(10))));
  // Without a mixer, play still succeeds and hands out id 1, but no voice is kept, so callers need
  // no special case for a machine without sound.
  EXPECT_EQ(audio.play("s", {}, std::nullopt, attachments), 1u);
  EXPECT_FALSE(audio.is_playing(1));
}

TEST(SdlOutput, SdlsSilentDriverPlaysThroughTheCallback) {
  AudioDriver driver("dummy");
  AudioEngine audio = create_audio_engine();
  ASSERT_TRUE(audio.has_mixer()) << audio.status;
  EXPECT_TRUE(audio.status.starts_with("Playing on ")) << audio.status;
  // 50 ms of sound: SDL's thread renders it and the voice ends.
  ASSERT_TRUE(audio.add_sound("s", make_sound_data(44100, std::vector<Frame>(2205, {0.1f, 0.1f}))));
  std::vector<SoundAttachment> attachments;
  auto voice = audio.play("s", {}, std::nullopt, attachments);
  ASSERT_TRUE(voice);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A finished voice is only removed by update, so the loop has to call it. The deadline turns a
  // stuck callback into a failure instead of a hang.
  while (audio.is_playing(*voice) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audio.update();
  }
  EXPECT_FALSE(audio.is_playing(*voice));
}

}  // namespace
}  // namespace hv::audio
