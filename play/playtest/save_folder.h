#pragma once
// The save folder of one play-test run, in the system's temporary folder:
// "halvern-playtest-<process id>-<n>-<test name>". The run makes it itself,
// new and private to the user (a name that is taken, even by a link someone
// planted, moves on to the next n), and removes it with everything in it
// when the run ends, never following a link out of it.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

class PlaytestSaveFolder {
 public:
  // Makes the folder below `parent` (the system's temporary folder when
  // empty).
  static Result<PlaytestSaveFolder> create(std::string_view test_name, const std::filesystem::path& parent = {});

  PlaytestSaveFolder(PlaytestSaveFolder&& other) noexcept;
  PlaytestSaveFolder& operator=(PlaytestSaveFolder&& other) noexcept;
  PlaytestSaveFolder(const PlaytestSaveFolder&) = delete;
  PlaytestSaveFolder& operator=(const PlaytestSaveFolder&) = delete;
  ~PlaytestSaveFolder() { remove(); }

  const std::filesystem::path& path() const { return path_; }

  // Removes the folder and all it holds; a link inside is removed, not
  // followed. What cannot be removed stays; nothing is reported.
  void remove();

 private:
  explicit PlaytestSaveFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty once removed
};

}  // namespace hv::play
