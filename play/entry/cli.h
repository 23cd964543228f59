#pragma once
// The engine program's entry: reads the command line, picks a console mode or
// runs a project folder, and returns the process exit status.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/entry/args.h"
#include "play/entry/window_run.h"

namespace hv::play {

namespace fs = std::filesystem;

struct CheckSummary {
  std::string summary;
  std::vector<std::string> errors;
};

// What the command line prints of one play-test.
struct PlaytestSummary {
  enum class Outcome { Passed, FailedAtStep, FailedLoading };
  std::string name;
  Outcome outcome = Outcome::Passed;
  std::size_t failed_step = 0;  // index from 0, for FailedAtStep
  bool passed = false;          // decides the exit status
  std::string failure;
  // The failing step in its short text form; nothing when the result
  // carries no step.
  std::optional<std::string> step_text;
  std::vector<std::string> errors;
  std::uint64_t ticks = 0;
  std::uint64_t steps = 0;
};

struct PlaytestOutput {
  std::vector<PlaytestSummary> results;  // in the order the tests ran
  // Asked for with --json: the report pretty-printed with two-space
  // indentation; nothing when it could not be made into text.
  std::optional<std::string> json_report;
};

// The work of each mode lives with its own subsystem; cli_main only hands it
// its inputs. A mode that is not wired in answers that it is not available.
struct CliModes {
  std::function<int(const fs::path& folder, Args flags, bool player)> run_project;
  std::function<Status(const fs::path& folder, const std::string& title, const std::string& tmpl)>
      create_new_game;
  std::function<Status(const fs::path& program, std::uint16_t port)> run_mcp_server;
  // Runs the named play-tests (all when empty); makes the JSON report when
  // `json` is set.
  std::function<Result<PlaytestOutput>(const fs::path& folder, const std::vector<std::string>& names,
                                       bool json)>
      run_playtests;
  std::function<Result<CheckSummary>(const fs::path& folder, std::uint32_t frames)> check_game;
  std::function<std::string()> list_skills_text;
  std::function<Result<std::vector<std::string>>(const fs::path& dir)> export_skills;
  std::function<int(const fs::path& folder, const fs::path& out, Args options)> export_game;
};

// Where the program lives, where its output goes and what the file system
// holds; tests replace them.
struct CliEnv {
  std::optional<fs::path> program;  // nothing when the system cannot tell
  std::function<void(std::string_view)> out;  // whole pieces of text
  std::function<void(std::string_view)> err;
  // Whether a path names anything; without it every path does.
  std::function<bool(const fs::path&)> exists;
};

CliEnv process_cli_env();
// `editor` makes the scene editor of windowed runs.
CliModes built_in_modes(EditorFactory editor = {});

int cli_main(const std::vector<std::string>& args, const CliEnv& env, const CliModes& modes);

// main() of halvern-play; `editor` makes the scene editor of windowed runs.
int program_main(int argc, char** argv, EditorFactory editor = {});

}  // namespace hv::play
