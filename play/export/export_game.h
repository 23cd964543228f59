#pragma once
// `halvern-play export <folder> <out> [--zip] [--name <Name>]`: checks the
// game, then writes a folder a player can run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/templates/starter_files.h"

namespace hv::play {

// Runs the game headless for a number of frames: the errors found (empty
// when none), or why the game could not be checked.
using GameCheck = std::function<Result<std::vector<std::string>>(const std::filesystem::path& folder,
                                                                 std::uint32_t frames)>;

inline constexpr std::uint32_t kExportCheckFrames = 120;

struct ExportContext {
  Result<std::filesystem::path> program;  // the running program, or why it is unknown
  GameCheck check;
  std::function<void(std::string_view)> out;  // the report, in one piece
  std::function<void(std::string_view)> err;  // the one failure message
  std::function<std::int64_t()> now;          // seconds since 1970
  std::string machine;                        // the copy's suffix, as `uname -m` names the machine
};

// The context of the running process: its own path, stdout and stderr, the
// wall clock and the machine name; the check is the caller's.
ExportContext process_export_context(GameCheck check);

// The machine's architecture name (x86_64, aarch64, ...).
std::string machine_name();

// The exit status: 0 after a complete export, 1 after a failure, whose
// message went to `err`. What was written before a failure stays.
int export_game(const std::filesystem::path& folder, const std::filesystem::path& out,
                std::span<const std::string> rest, const ExportContext& context);

}  // namespace hv::play
