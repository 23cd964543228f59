#include "play/entry/cli.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/fs/files.h"
#include "platform/helpers/helper_process.h"
#include "platform/os/output.h"
#include "platform/os/process.h"
#include "platform/os/stop_signals.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "platform/threads/pool.h"
#include "play/commands/game_table.h"
#include "play/crash/crash_report.h"
#include "play/entry/engine_options.h"
#include "play/entry/playtest_mode.h"
#include "play/entry/usage.h"
#include "play/entry/window_run.h"
#include "play/entry/windowless_run.h"
#include "play/export/export_game.h"
#include "play/export/export_info.h"
#include "play/game/check_game.h"
#include "play/mcp/server.h"
#include "play/mcp/server_state.h"
#include "play/mcp/skills.h"
#include "play/playtest/headless_game.h"
#include "play/project_files/folder_names.h"
#include "play/templates/new_game.h"

namespace hv::play {

namespace {

struct Ctx {
  const CliEnv& env;
  const CliModes& modes;
  void out(std::string_view s) const { env.out(s); }
  void err(std::string_view s) const { env.err(s); }
  void out_line(std::string_view s) const { env.out(std::string(s) + "\n"); }
  void err_line(std::string_view s) const { env.err(std::string(s) + "\n"); }
  int usage_error() const {
    err_line(kUsage);
    return 1;
  }
  // A first argument that is no sub-command, no flag and no path: the
  // usage line and where the rest is, status 2.
  int unknown_first(std::string_view arg) const {
    const std::string_view usage = kUsage.substr(0, kUsage.find('\n', kUsage.find('\n') + 1));
    err_line("unknown command or flag " + std::string(arg) + "\n\n" + std::string(usage) +
             "\nRun halvern-play help for every command and flag.");
    return 2;
  }
  int not_available(std::string_view mode) const {
    err_line(std::string(mode) + ": not available in this build yet");
    return 1;
  }
};

// The last component of a path as written: trailing separators and "." steps
// do not count; a path ending in ".." or naming only a root has none.
std::optional<std::string> last_component(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return lossy_utf8(parts.back());
}

// An exported game is a program copy with export.json beside it: it runs that
// game in player mode. Nothing when there is no such file.
std::optional<int> run_exported_game(const Ctx& c, Args args) {
  if (!c.env.program || !c.env.program->has_parent_path()) return std::nullopt;
  fs::path folder = c.env.program->parent_path();
  fs::path file = folder / "export.json";
  auto text = read_file(file);
  if (!text) {
    if (is_not_found(text.error())) return std::nullopt;
    c.err_line(file.string() + ": " + text.error().message);
    return 1;
  }
  auto info = parse_export_info(*text);
  if (!info) {
    c.err_line(file.string() + ": " + info.error().message);
    return 1;
  }
  if (!is_plain_folder_name(info->game)) {
    c.err_line(file.string() + ": game " + quote(info->game) + " is not a folder name");
    return 1;
  }
  if (!c.modes.run_project) return c.not_available("run");
  return c.modes.run_project(folder / info->game, args, true);
}

int mode_new(const Ctx& c, Args args) {
  // A folder that reads as a flag is a flag put first (`new --template vr
  // game`), not a game to write under that name.
  if (args.size() < 2 || args[1].starts_with("-")) return c.usage_error();
  const std::string& folder = args[1];
  std::string title;
  if (args.size() > 2 && !args[2].starts_with("-"))
    title = args[2];
  else
    title = last_component(folder).value_or("My game");
  std::string tmpl = option_value(args, "--template").value_or("3d");
  if (!c.modes.create_new_game) return c.not_available("new");
  auto made = c.modes.create_new_game(folder, title, tmpl);
  if (!made) {
    c.err_line(made.error().message);
    return 1;
  }
  c.out_line("Wrote " + folder + " (" + tmpl + "). Run it with: halvern-play " + folder);
  return 0;
}

int mode_mcp(const Ctx& c, Args args) {
  std::uint16_t port = kDefaultMcpPort;
  if (auto value = option_value(args, "--port")) {
    auto p = read_unsigned(*value, UINT16_MAX);
    if (!p || *p == 0) {
      c.err_line("--port needs a number from 1 to 65535");
      return 1;
    }
    port = static_cast<std::uint16_t>(*p);
  }
  fs::path program = c.env.program.value_or(fs::path("halvern-play"));
  if (!c.modes.run_mcp_server) return c.not_available("mcp");
  auto served = c.modes.run_mcp_server(program, port);
  if (!served) {
    c.err_line("mcp: " + served.error().message);
    return 1;
  }
  return 0;
}

int mode_test(const Ctx& c, Args args) {
  if (args.size() < 2) return c.usage_error();
  bool json = has_arg(args, "--json");
  std::vector<std::string> names;
  for (std::size_t i = 2; i < args.size(); ++i)
    if (!args[i].starts_with("--")) names.push_back(args[i]);
  if (!c.modes.run_playtests) return c.not_available("test");
  auto run = c.modes.run_playtests(args[1], names, json);
  if (!run) {
    c.err_line(run.error().message);
    return 1;
  }
  bool all_passed = true;
  for (const auto& r : run->results) all_passed = all_passed && r.passed;
  if (json) {
    c.out_line(run->json_report.value_or(""));
    return all_passed ? 0 : 1;
  }
  std::string text;
  std::size_t passed = 0;
  for (const auto& r : run->results) {
    if (r.passed) ++passed;
    if (r.outcome == PlaytestSummary::Outcome::Passed) {
      text += "PASS " + r.name + " (" + std::to_string(r.ticks) + " ticks, " + std::to_string(r.steps) +
              " steps)\n";
    } else {
      std::string where = r.outcome == PlaytestSummary::Outcome::FailedAtStep
                              ? "step " + std::to_string(r.failed_step + 1)
                              : std::string("loading");
      std::string detail = r.step_text ? " " + *r.step_text : std::string();
      text += "FAIL " + r.name + ": " + where + detail + ": " + r.failure + " (after " +
              std::to_string(r.ticks) + " ticks)\n";
    }
    for (const auto& e : r.errors) text += "  error: " + e + "\n";
  }
  text += std::to_string(passed) + " of " + std::to_string(run->results.size()) + " passed\n";
  c.out(text);
  return all_passed ? 0 : 1;
}

int mode_check(const Ctx& c, Args args) {
  if (args.size() < 2) return c.usage_error();
  std::uint32_t frames = kCheckFrames;
  if (auto value = option_value(args, "--frames"))
    if (auto n = read_unsigned(*value, UINT32_MAX)) frames = static_cast<std::uint32_t>(*n);
  if (!c.modes.check_game) return c.not_available("check");
  auto report = c.modes.check_game(args[1], frames);
  if (!report) {
    c.err_line(report.error().message);
    return 1;
  }
  c.out_line(report->summary);
  if (!report->errors.empty()) {
    std::string all;
    for (const auto& e : report->errors) all += "error: " + e + "\n";
    c.err(all);
    return 1;
  }
  c.out_line("No errors.");
  return 0;
}

int mode_skills(const Ctx& c, Args args) {
  if (args.size() == 1) {
    if (!c.modes.list_skills_text) return c.not_available("skills");
    c.out(c.modes.list_skills_text());
    return 0;
  }
  if (args.size() >= 3 && args[1] == "export") {
    const std::string& dir = args[2];
    if (!c.modes.export_skills) return c.not_available("skills");
    auto names = c.modes.export_skills(dir);
    if (!names) {
      c.err_line(dir + ": " + names.error().message);
      return 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < names->size(); ++i) joined += (i ? ", " : "") + (*names)[i];
    c.out_line("Wrote " + std::to_string(names->size()) + " skills to " + dir + ": " + joined);
    return 0;
  }
  return c.usage_error();
}

int mode_export(const Ctx& c, Args args) {
  if (args.size() < 3) return c.usage_error();
  if (!c.modes.export_game) return c.not_available("export");
  return c.modes.export_game(args[1], args[2], args.subspan(3));
}

// The export's first step is the game check; while this build has none,
// every export stops there and says so.
GameCheck export_check(const CliModes& modes) {
  if (!modes.check_game)
    return [](const fs::path&, std::uint32_t) -> Result<std::vector<std::string>> {
      return fail("the game check is not available in this build yet");
    };
  return [check = modes.check_game](const fs::path& folder, std::uint32_t frames) -> Result<std::vector<std::string>> {
    // The export's output begins with its result, not the game's prints.
    const QuietOutput quiet;
    auto report = check(folder, frames);
    if (!report) return std::unexpected(report.error());
    return std::move(report->errors);
  };
}

int mode_run(const Ctx& c, Args args) {
  // A word that is no flag, or names nothing and is no path either, was
  // meant as a command; a path that names nothing gets the run's own
  // message about its game.json.
  const std::string& folder = args[0];
  const bool flag_like = folder.starts_with("-");
  const bool word = folder.find('/') == std::string::npos;
  if ((flag_like && !is_run_flag(folder)) || (!flag_like && word && c.env.exists && !c.env.exists(folder)))
    return c.unknown_first(folder);
  bool player = has_arg(args.subspan(1), "--player");
  if (!c.modes.run_project) return c.not_available("run");
  return c.modes.run_project(args[0], args.subspan(1), player);
}

}  // namespace

CliEnv process_cli_env() {
  return CliEnv{program_path(), [](std::string_view s) { out_text(s); }, [](std::string_view s) { err_text(s); },
                [](const fs::path& path) {
                  std::error_code ec;
                  return fs::exists(fs::symlink_status(path, ec));
                }};
}

CliModes built_in_modes(EditorFactory editor) {
  CliModes modes;
  modes.run_project = [editor = std::move(editor)](const fs::path& folder, Args flags, bool player) {
    return run_project(folder, flags, player, windowless_game(), WindowHooks{.editor = editor, .after_pass = {}});
  };
  modes.run_mcp_server = [](const fs::path& program, std::uint16_t port) {
    // A server told to end stops the game it started, as at the end of its
    // input, and then ends by that signal. Without the handlers it still
    // serves; only its input's end stops its game then.
    Result<int> stop = catch_stop_signals();
    Status served = run_mcp_server(STDIN_FILENO, STDOUT_FILENO,
                                   McpOptions{.program = program,
                                              .port = port,
                                              .commands = &game_commands(),
                                              .program_usage = kUsage,
                                              .stop_fd = stop ? *stop : -1});
    end_by_stop_signal();
    return served;
  };
  modes.list_skills_text = [] { return skills_listing(list_skills()); };
  modes.export_skills = [](const fs::path& dir) { return skills_export(list_skills(), dir); };
  modes.create_new_game = [](const fs::path& folder, const std::string& title, const std::string& tmpl) {
    return create_new_game(folder, title, tmpl);
  };
  modes.check_game = [](const fs::path& folder, std::uint32_t frames) -> Result<CheckSummary> {
    // The game this process checks is the one a crash report belongs to.
    set_crash_project_folder(folder);
    Result<CheckReport> report = check_game(folder, frames);
    if (!report) return std::unexpected(report.error());
    return CheckSummary{std::move(report->text), std::move(report->errors)};
  };
  modes.run_playtests = [](const fs::path& folder, const std::vector<std::string>& names, bool json) {
    set_crash_project_folder(folder);
    return run_playtests_for_cli(folder, names, json, run_headless_playtest);
  };
  // Modes that the export uses must be filled in above this line.
  modes.export_game = [check = export_check(modes)](const fs::path& folder, const fs::path& out, Args options) {
    return export_game(folder, out, options, process_export_context(check));
  };
  return modes;
}

int cli_main(const std::vector<std::string>& argv, const CliEnv& env, const CliModes& modes) {
  Ctx c{env, modes};
  Args args(argv);
  bool looks_for_export = args.empty() || (args[0].size() >= 2 && args[0].starts_with("--"));
  if (looks_for_export) {
    if (auto status = run_exported_game(c, args)) return *status;
    if (args.empty()) {
      c.out_line(kUsage);
      return 0;
    }
  }
  const std::string& first = args[0];
  if (first == "-h" || first == "help" || first == "--help") {
    c.out_line(kUsage);
    return 0;
  }
  if (first == "new") return mode_new(c, args);
  if (first == "mcp") return mode_mcp(c, args);
  if (first == "test") return mode_test(c, args);
  if (first == "check") return mode_check(c, args);
  if (first == "skills") return mode_skills(c, args);
  if (first == "export") return mode_export(c, args);
  return mode_run(c, args);
}

int program_main(int argc, char** argv, EditorFactory editor) {
  // A closed output pipe must cost a message, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any other thread exists: a fatal error on any of them leaves a
  // crash report once the mode knows its project.
  install_panic_hook();
  // The OpenXR loader writes its own diagnostics to standard error unless
  // told not to; a user who set the variable keeps their choice. Before any
  // thread, since the environment is not safe to change beside them.
  ::setenv("XR_LOADER_DEBUG", "none", 0);
  // The pools are made before any work: the main worker pool first, then the
  // render pool, which also raises this thread's priority.
  init_main_pool();
  (void)render_pool();
  // A helper child that cannot be waited for is worth a line in that report.
  set_helper_note([](std::string_view kind, std::string_view text) { note_recent_event(kind, text); });
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return cli_main(args, process_cli_env(), built_in_modes(std::move(editor)));
}

}  // namespace hv::play
