#pragma once
// The launcher's start: before any window it decides whether update work
// may run, installs a release an earlier run staged, asks the platform for
// a newer one and, for a verified newer release, starts the thread
// "play-update" and runs the update window instead of the launcher's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "player/launcher/launch_options.h"
#include "player/update/staging.h"
#include "player/update_window/update_window_app.h"

namespace hv::player {

// The build's own release: the text trimmed and read as a stage name is;
// 0 for a text that is not a number.
std::uint64_t read_launcher_release(std::string_view text);

// True when a component of the path is "target" or "build" (ASCII case
// ignored): a launcher started from build output never updates itself.
bool in_build_output(const std::filesystem::path& folder);

// Whether an empty probe file can be made (and is then removed) in `folder`.
bool folder_writable(const std::filesystem::path& folder);

// What start-up works from; launcher_main fills it from the process and
// the build settings, tests give their own.
struct StartContext {
  std::vector<std::string> args;  // program path first
  std::string release_text;
  std::string public_key;
  std::optional<std::filesystem::path> program;  // the running launcher
  std::filesystem::path local_data;              // empty when unknown
  // The platform's base address, asked for only when the online check runs.
  std::function<std::string()> platform_base_url;
};

struct UpdateSetup {
  std::uint64_t own_release = 0;
  std::filesystem::path update_dir;
  std::filesystem::path install_dir;
  UpdateKey key;
};

// Every gate of the update work, silent; none when one closes.
std::optional<UpdateSetup> pass_update_gates(const StartContext& context);

struct Relaunched {};
struct StartUpdateWindow {
  std::shared_ptr<OutcomeQueue> outcome;
  std::shared_ptr<UpdateProgress> progress;
  std::uint64_t release = 0;
};
struct StartLauncherWindow {
  LaunchOptions options;
};
using StartChoice = std::variant<Relaunched, StartUpdateWindow, StartLauncherWindow>;

// The gates, the start-up maintenance, the online check and, for a newer
// release, the update thread. Fails only when that thread cannot start.
Result<StartChoice> choose_start(const StartContext& context);

struct LauncherWindows {
  // Opens the window layer's video before anything else: without a display
  // the launcher ends at once, instead of asking for updates and running a
  // window nobody sees. Without it every start goes on.
  std::function<Status()> open_display;
  // The launcher window's run with the start options; its exit status.
  std::function<int(const LaunchOptions&)> open_launcher_window;
  // The update window's run while the update thread works; without it the
  // update runs unpainted.
  std::function<int(UpdateWindowApp)> open_update_window;
  // The platform's base address; without it no online check runs.
  std::function<std::string()> platform_base_url;
};

int launcher_main(int argc, char** argv, const LauncherWindows& windows);

}  // namespace hv::player
