#pragma once
// The Engine tab's toolchain check: on the thread "play-toolchain" it
// probes for rustc, cargo and go, installs what is missing (Rust through
// rustup-init, Go from its release archive), puts their folders on the
// user's PATH and adds rust-analyzer, reporting through status messages
// that the UI thread turns into notices.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "platform/threads/channel.h"
#include "player/toolchain/toolchain_steps.h"

namespace hv::player {

inline constexpr std::string_view kRustToolchain = "1.100.0";
inline constexpr std::string_view kRustProfile = "default";
inline constexpr std::string_view kGoVersion = "1.27.4";
inline constexpr std::string_view kGoSeries = "1.27";
inline constexpr std::string_view kGoArchive = "go1.27.4.linux-amd64.tar.gz";
inline constexpr std::string_view kRustInstallerPath = "/rustup/dist/x86_64-unknown-linux-gnu/rustup-init";

struct ToolchainStatus {
  std::string text;
};
// The last message of a run: success or the error's text.
struct ToolchainDone {
  Status result;
};
using ToolchainMsg = std::variant<ToolchainStatus, ToolchainDone>;
using ToolchainChannel = Channel<ToolchainMsg>;

// A notice for the launcher's toasts.
struct ToolchainNotice {
  std::string text;
  bool is_error = false;
  bool operator==(const ToolchainNotice&) const = default;
};

// The UI side of the check: the receiving end while a run is going.
struct ToolchainCheck {
  std::shared_ptr<ToolchainChannel> toolchain_rx;
};

// The thread's body: any number of statuses, then exactly one Done. The
// channel is closed when it returns, however it returns.
void install_toolchains_thread(const ToolchainEnv& env, std::shared_ptr<ToolchainChannel> sender);

// Starts a run unless one is going. Fails only when the thread cannot be
// made ("spawn toolchain thread: <error>").
Status start_toolchain_check(ToolchainCheck& check, std::vector<ToolchainNotice>& notices, ToolchainEnv env);

// Takes what the thread has sent without waiting; while the run goes on,
// the time after which the UI should look again.
std::optional<std::chrono::milliseconds> poll_toolchain_check(ToolchainCheck& check,
                                                               std::vector<ToolchainNotice>& notices);

}  // namespace hv::player
