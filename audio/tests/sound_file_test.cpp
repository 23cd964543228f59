// Sound files the tests write with libsndfile, decoded back.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/engine/sound_file.h"

namespace hv::audio {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, named by process id and test name so that parallel runs do
// not share files. It is removed afterwards, which matters because some tests leave files of 64 MB
// and more.
class SoundFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv_sound_files_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes interleaved samples; returns the path.
  fs::path write(const std::string& name, int format, int rate, int channels, const std::vector<float>& samples) {
    fs::path path = dir_ / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
    // The path is returned even when opening failed; the failure is already recorded, and the
    // caller's decode then reports a missing file.
    if (!f) return path;
    // Float files are written without scaling, so the decoder meets exactly the given values, NaN
    // and infinity included.
    if (format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT)) sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    // sf_writef_float counts frames, not samples: 600 samples in 6 channels are 100 frames.
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    // Closing completes the header and flushes the data, so it must happen before the file is
    // decoded or resized.
    sf_close(f);
    return path;
  }

  // Success gives the word "decoded", so a file that should have been refused shows up as a
  // readable mismatch of texts.
  std::string failure(const fs::path& path) {
    auto r = decode_sound_data(path);
    return r ? "decoded" : r.error().message();
  }

  fs::path dir_;
};

std::vector<float> tone(std::size_t frames, int channels, float hz, int rate) {
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) {
    // Each channel is shifted by c radians, so left and right differ and swapped or merged
    // channels are noticed.
    for (int c = 0; c < channels; ++c) out.push_back(0.5f * std::sin(2 * 3.14159265f * hz * i / rate + c));
  }
  return out;
}

TEST_F(SoundFiles, EachFormatDecodesToStereoFramesAtItsRate) {
  struct Case {
    const char* name;
    int format;
    int rate;
    int channels;
    bool lossy;
  };
  const Case cases[] = {
      {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, false},
      {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, false},
      {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, true},
      {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, true},
  };
  for (const Case& c : cases) {
    const std::size_t frames = 4410;
    std::vector<float> samples = tone(frames, c.channels, 440, c.rate);
    fs::path path = write(c.name, c.format, c.rate, c.channels, samples);
    AudioEngine audio = AudioEngine::silent("headless");
    auto index = decode_sound_file(audio, "s", path);
    ASSERT_TRUE(index) << c.name << ": " << index.error().message();
    const SoundData& d = audio.sounds[*index];
    EXPECT_EQ(d.sample_rate, static_cast<uint32_t>(c.rate)) << c.name;
    // The engine is new for each case and holds this one sound, so the total must equal the
    // sound's own cost.
    EXPECT_EQ(audio.memory_used, d.memory_cost());
    const std::vector<Frame>& f = *d.frames;
    if (c.lossy) {
      // Encoders pad and delay; the length is near, and there is sound.
      EXPECT_GE(f.size(), frames) << c.name;
      EXPECT_LT(f.size(), frames + 4096) << c.name;
      float peak = 0;
      for (const Frame& fr : f) peak = std::max(peak, std::fabs(fr.left));
      EXPECT_GT(peak, 0.3f) << c.name;
    } else {
      ASSERT_EQ(f.size(), frames) << c.name;
      for (std::size_t i = 0; i < frames; ++i) {
        // The tolerance leaves room for 16-bit rounding, where one step is about 0.00003.
        ASSERT_NEAR(f[i].left, samples[i * c.channels], 1e-4) << c.name << " frame " << i;
        // The last channel of the frame is the right side: sample 2i + 1 for stereo, and sample i
        // again for mono.
        ASSERT_NEAR(f[i].right, samples[i * c.channels + (c.channels - 1)], 1e-4) << c.name << " frame " << i;
      }
    }
    if (c.channels == 1) {
      for (const Frame& fr : f) ASSERT_EQ(fr.left, fr.right) << c.name;
    }
  }
}

TEST_F(SoundFiles, RefusalsNameTheFileAndTheLimit) {
  const std::string shown = (dir_ / "").string();
  std::vector<float> six(6 * 100, 0.1f);
  EXPECT_EQ(failure(write("surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, six)),
            "could not load " + shown + "surround.wav: 6 channels; sounds are mono or stereo");
  EXPECT_EQ(failure(write("fast.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000, 1, std::vector<float>(100))),
            "could not load " + shown + "fast.wav: the sample rate is 384000 Hz; the limit is 192000");
  // 16 minutes at 1 kHz: refused by what the header says.
  EXPECT_EQ(failure(write("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1000, 1, std::vector<float>(960000))),
            "could not load " + shown + "long.wav: the sound is 16 minutes long; the limit is 15");
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // decoding starts.
    std::ofstream(dir_ / "notes.wav") << "these are not sound samples";
  }
  EXPECT_EQ(failure(dir_ / "notes.wav"), "could not load " + shown + "notes.wav: Format not recognised.");
  EXPECT_EQ(failure(dir_ / "missing.ogg"), "could not load " + shown + "missing.ogg: No such file or directory");
  // Size alone: the file is never opened.
  {
    std::ofstream(dir_ / "huge.flac") << "x";
  }
  // Growing the file is enough to reach the limit. Its single byte is not FLAC either, so the size
  // message shows that size is checked before format.
  fs::resize_file(dir_ / "huge.flac", 65 * 1048576);
  EXPECT_EQ(failure(dir_ / "huge.flac"), "could not load " + shown + "huge.flac: the file is 65 MB; the limit is 64 MB");
}

TEST_F(SoundFiles, AFileOfExactlySixtyFourMegabytesIsAccepted) {
  fs::path path = write("padded.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, tone(480, 1, 440, 48000));
  // Resizing appends zero bytes after the audio data. The header still describes 480 frames, so
  // the padding must not be decoded as sound.
  fs::resize_file(path, 64 * 1048576);
  auto d = decode_sound_data(path);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->frame_count(), 480u);
  fs::resize_file(path, 64 * 1048576 + 1);
  // One byte over is refused although the message says 64 MB on both sides, since the size is
  // shown in whole megabytes.
  EXPECT_EQ(failure(path), "could not load " + path.string() + ": the file is 64 MB; the limit is 64 MB");
}

TEST_F(SoundFiles, DecodingStopsAtTheFrameCapWhateverTheHeaderSays) {
  // 48 kHz: the cap is 33,554,432 frames (256 MiB), about 11.65 minutes, so a
  // header of 11.65 minutes passes and decoding refuses the frame after it.
  std::vector<float> silence(uint64_t{33554432} + 1, 0.0f);
  // One byte per sample matters: the file is about 32 MB and passes the size check. With 16-bit
  // samples it would be two bytes over 64 MB and be refused for its size, never reaching the frame
  // cap.
  fs::path path = write("just_over.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 1, silence);
  silence = {};
  EXPECT_EQ(failure(path), "could not load " + path.string() +
                               ": the sound is longer than its header says and over the 15 minute limit (256 MB at most)");
}

TEST_F(SoundFiles, SamplesThatAreNotFiniteBecomeSilence) {
  std::vector<float> samples{0.5f, NAN, INFINITY, -0.25f};
  fs::path path = write("odd.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, samples);
  auto d = decode_sound_data(path);
  ASSERT_TRUE(d) << d.error().message();
  // Bad samples are replaced, not dropped, so later frames keep their time. 0.5 and -0.25 are
  // exact in binary, which allows comparing for equality.
  ASSERT_EQ(d->frame_count(), 4u);
  EXPECT_EQ((*d->frames)[0], (Frame{0.5f, 0.5f}));
  EXPECT_EQ((*d->frames)[1], (Frame{}));
  EXPECT_EQ((*d->frames)[2], (Frame{}));
  EXPECT_EQ((*d->frames)[3], (Frame{-0.25f, -0.25f}));
}

TEST_F(SoundFiles, AFailureKeepsTheEarlierSoundOfThatName) {
  AudioEngine audio = AudioEngine::silent("headless");
  fs::path good = write("door.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, tone(100, 2, 200, 22050));
  ASSERT_TRUE(decode_sound_file(audio, "door", good));
  // Taken after the good load, so the last check shows that the refused file neither added its
  // cost nor released that of the sound still held.
  const uint64_t used = audio.memory_used;
  fs::path bad = write("door6.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 6, std::vector<float>(600));
  auto r = decode_sound_file(audio, "door", bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AudioError::Kind::Load);
  EXPECT_EQ(audio.sounds[0].frame_count(), 100u);
  EXPECT_EQ(audio.sounds[0].sample_rate, 22050u);
  EXPECT_EQ(audio.memory_used, used);
}

}  // namespace
}  // namespace hv::audio
