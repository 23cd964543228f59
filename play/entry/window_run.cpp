#include "play/entry/window_run.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/agent/agent_server.h"
#include "platform/fs/project_changes.h"
#include "platform/os/output.h"
#include "play/commands/game_table.h"
#include "play/crash/crash_report.h"
#include "play/entry/engine_options.h"
#include "play/entry/run_start.h"
#include "play/entry/usage.h"
#include "play/mcp/agent_host.h"
#include "render/records/instance_extraction.h"
#include "shell/app/window_app.h"

namespace hv::play {

namespace {

constexpr std::string_view kVulkanParagraph =
    "Halvern Engine needs a graphics card with Vulkan 1.3. Update the graphics driver from the card maker's site, "
    "then start again.";

// Says it on standard error and, when wanted, in a message box.
int report_failure(const std::string& caption, const std::string& message, bool player) {
  if (error_dialog_wanted(player, std::getenv("HALVERN_ERROR_DIALOG"))) shell::show_error_dialog(caption, message);
  err_line(message);
  return 1;
}

// The icon as the window takes it; one that does not decode is left out.
std::optional<shell::WindowIcon> window_icon(const std::optional<SquareImage>& icon) {
  if (!icon) return std::nullopt;
  return shell::WindowIcon{icon->pixels, icon->side};
}

}  // namespace

std::string start_failure_message(const std::string& error, std::optional<render::AppErrorKind> kind) {
  std::string message = "The game could not start.\n\n" + error;
  if (kind && static_cast<uint8_t>(*kind) <= static_cast<uint8_t>(render::AppErrorKind::NoUsableGpu))
    message += "\n\n" + std::string(kVulkanParagraph);
  return message;
}

bool error_dialog_wanted(bool player, const char* variable) {
  return player || (variable && std::string_view(variable) == "1");
}

int run_project(const std::filesystem::path& folder, Args flags, bool player, const WindowlessGame& game,
                const WindowHooks& hooks) {
  const bool code = !player && has_arg(flags, "--code");
  Result<ProjectStart> project = game.open(folder, code);
  if (!project) {
    if (error_dialog_wanted(player, std::getenv("HALVERN_ERROR_DIALOG")))
      shell::show_error_dialog("Halvern Engine", project.error().message);
    err_text(project.error().message + "\n\n" + std::string(kUsage) + "\n");
    return 1;
  }
  StartInputs inputs;
  inputs.title = project->title;
  if (project->window) inputs.manifest_window = Size2{(*project->window)[0], (*project->window)[1]};
  if (project->icon) inputs.icon = window_icon_image(folder, *project->icon);
  const SettingsStart settings = read_start_settings(start_settings_file(folder, saves_folder_flag(flags)));
  const EngineOptions options = build_engine_options(std::move(inputs), settings, flags, player);
  set_crash_game_name(options.title);

  // What the window's start-up can make without a window runs beside the
  // window layer's video; a run without a window lets it go unused.
  std::optional<shell::StartAhead> ahead;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) ahead = shell::start_ahead();
  if (Status loop = shell::open_event_loop(); !loop) {
    ahead.reset();
    if (options.agent) {
      err_line("no display: running without a window (" + loop.error().message + ")");
      return run_windowless(folder, flags, options, code, game);
    }
    return report_failure(options.title, start_failure_message(loop.error().message, std::nullopt), player);
  }

  engine::SimStart start = sim_start_for(folder, flags, options, code, game);
  start.audio_output = engine::AudioOutput::Device;
  // --edit and --code open on the world as its files hold it.
  start.start_paused = (options.edit || options.code) && !options.player;
  // The window draws each frame's instances, taken from the world at the end of each tick.
  start.extraction = std::make_shared<render::InstanceExtraction>();
  auto keep = std::make_shared<engine::RunningAgentChannel>();
  start.agent_server = engine::serve_agent_channel(keep, game.agent);
  shell::AppStart app;
  app.window.title = options.title;
  app.window.width = options.size.width;
  app.window.height = options.size.height;
  app.window.icon = window_icon(options.icon);
  app.window.fullscreen = options.fullscreen;
  app.window.vsync = options.vsync;
  app.window.smaa = options.smaa;
  app.window.bench = options.bench;
  app.window.splash = options.splash;
  app.window.player = options.player;
  // --code opens the editor too, on its Workshop.
  app.window.editor = (options.edit || options.code) && !options.player;
  app.window.msaa = options.msaa;
  app.window.quality = options.quality;
  app.window.shot = options.shot;
  app.window.vr = options.vr;
  app.to_sim = start.app;
  app.from_sim = start.sim;
  app.mailbox = start.mailbox;
  app.ahead = std::move(ahead);
  const std::shared_ptr<engine::DebugGate> gate = start.debug_gate;
  // Every windowed run but a player's has the editor, with the agent chat
  // on the project's agent host; what its collaboration writes into the
  // project reaches the game's reload through one shared record.
  if (!options.player && hooks.editor) {
    std::shared_ptr<const AgentHost> host = make_agent_host(folder, game_commands());
    start.project_changes = std::make_shared<ProjectChanges>(folder);
    app.editor = hooks.editor(editor::EditorHostStart{.agent_host = std::move(host),
                                                      .now = {},
                                                      .debug_gate = gate,
                                                      .open_workshop = options.code,
                                                      .project_changes = start.project_changes});
  }
  // The editor asks before a quit of the game's or an agent's drops its work.
  start.app_decides_quit = app.editor != nullptr;
  app.after_pass = hooks.after_pass;

  auto finished = std::make_shared<std::atomic<bool>>(false);
  app.sim_finished = finished;
  std::thread sim = start_sim_thread(std::move(start), finished);
  std::shared_ptr<Channel<engine::AppMessage>> to_sim = app.to_sim;
  std::expected<void, render::AppError> ran = shell::run_app(std::move(app));

  gate->release();
  to_sim->send(engine::app::Quit{});
  finish_sim_thread(sim, *finished);
  {
    std::lock_guard lock(keep->mutex);
    keep->server.reset();  // waits a moment for the answers still being written
  }

  if (ran) return 0;
  const render::AppErrorKind kind = ran.error().kind;
  const std::string text = render::app_error_text(std::move(ran.error()));
  if (!panic_was_reported()) write_crash_report("the engine stopped: " + text, std::nullopt);
  return report_failure(options.title, start_failure_message(text, kind), player);
}

}  // namespace hv::play
