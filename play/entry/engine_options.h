#pragma once
// Everything a run starts with, built once before any thread starts: from the
// game's manifest and the player's settings, then the engine flags, then the
// rules of benchmark runs and player mode.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/branding/icon.h"
#include "play/entry/args.h"
#include "play/settings/player_settings.h"
#include "render/gpu/quality.h"

namespace hv::editor {
class AgentHost;  // what the editor's agent chat reaches the project through
}  // namespace hv::editor

namespace hv::play {

using editor::AgentHost;

struct Size2 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size2&) const = default;
};

struct EngineOptions {
  std::string title;
  std::optional<std::filesystem::path> shot;
  std::optional<SquareImage> icon;
  std::optional<std::uint32_t> msaa;
  std::optional<float> bench;
  Size2 size{1600, 900};
  std::shared_ptr<AgentHost> agent_host;
  std::optional<std::uint16_t> agent;
  std::uint32_t tick_hz = 60;
  bool vsync = true;
  bool smaa = true;
  bool vr = false;
  bool edit = false;
  bool code = false;
  bool fullscreen = false;
  bool splash = true;
  bool player = false;
  std::optional<render::QualityTier> quality;
};

// The four members of the player's settings a run starts from, already
// picked out of settings.json by their rules (see start_values_from_settings).
struct SettingsStart {
  std::optional<Size2> window;
  std::optional<bool> fullscreen;
  std::optional<bool> vsync;
  std::optional<render::QualityTier> quality;
};

struct StartInputs {
  std::string title;
  std::optional<SquareImage> icon;
  std::optional<Size2> manifest_window;  // the manifest's window size, unclamped
  std::shared_ptr<AgentHost> agent_host;
};

using WarningSink = std::function<void(std::string_view line)>;

// Whether `arg` is a flag a project run reads: the engine flags and the
// run's own (--shot, --saves, --player, --game-id, --no-join).
bool is_run_flag(std::string_view arg);

// The members a run starts from (window, fullscreen, vsync, quality).
SettingsStart start_values_from_settings(const PlayerSettings& settings);

// Builds the options; never fails. Warnings (a bad --quality) go to `warn`,
// which writes to standard error by default.
EngineOptions build_engine_options(StartInputs inputs, const SettingsStart& settings, Args flags,
                                   bool player, const WarningSink& warn = {});

// Applies the flag rules to `flags` on top of `options`.
EngineOptions parse_engine_flags(EngineOptions options, Args flags, const WarningSink& warn = {});

}  // namespace hv::play
