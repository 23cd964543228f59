#pragma once
// The game check: a project loaded as the game runs it, without a window,
// a simulation thread or a watcher, run for a number of frames of exactly
// 1/60 s each on the calling thread, then looked over. The `check` mode
// prints its report and errors; the export refuses a game whose list of
// errors is not empty.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

inline constexpr uint32_t kCheckFrames = 120;
inline constexpr float kCheckStep = 1.0f / 60.0f;

struct CheckReport {
  std::string text;  // one or more lines, without a final line break
  std::vector<std::string> errors;
};

// The check of the project in `folder`; the error is the one of opening it.
Result<CheckReport> check_game(const std::filesystem::path& folder, uint32_t frames);

// ---- the steps, for the check and its tests ----

// What the frames of one run saw.
struct CheckTally {
  uint32_t frames = 0;
  uint32_t error_frames = 0;  // frames in which the game reported an error
  std::string first_error;    // the first of those errors, once there is one
};

// Reports the problems of the files in the scene's cells folder.
void check_cells_folder(Game& game, engine::Engine& engine);

// Runs `frames` frames: the game's update and the world's tick.
CheckTally run_check_frames(Game& game, engine::Engine& engine, engine::MainExchange& exchange, uint32_t frames);

// The check's own findings after the frames, in the order they are found.
std::vector<std::string> check_findings(Game& game, const engine::Engine& engine, const CheckTally& tally);

// The report's lines.
std::string check_report_text(Game& game, const engine::Engine& engine, uint32_t frames);

// The ground under (x, z): the terrain's base plus its height there, or
// nothing without a built height grid or outside its square.
std::optional<float> terrain_ground_height(const engine::Engine& engine, float x, float z);

}  // namespace hv::play
