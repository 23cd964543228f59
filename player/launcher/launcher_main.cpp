#include "player/launcher/launcher_main.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "platform/os/folders.h"
#include "platform/os/output.h"
#include "platform/os/process.h"
#include "platform/text/ascii_case.h"
#include "platform/text/ascii_space.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"
#include "player/update/apply.h"

namespace hv::player {

namespace fs = std::filesystem;

std::uint64_t read_launcher_release(std::string_view text) {
  return parse_release_name(trim_ascii_space(text)).value_or(0);
}

bool in_build_output(const fs::path& folder) {
  for (const fs::path& part : folder) {
    std::string name = part.string();
    if (ascii_iequals(name, "target") || ascii_iequals(name, "build")) return true;
  }
  return false;
}

bool folder_writable(const fs::path& folder) {
  fs::path probe = folder / (".halvern-write-test-" + std::to_string(::getpid()));
  bool written = static_cast<bool>(std::ofstream(probe, std::ios::binary | std::ios::trunc));
  std::error_code ignored;
  fs::remove(probe, ignored);
  return written;
}

std::optional<UpdateSetup> pass_update_gates(const StartContext& context) {
  UpdateSetup setup;
  setup.own_release = read_launcher_release(context.release_text);
  if (setup.own_release == 0) return std::nullopt;
  if (context.local_data.empty() || !context.program) return std::nullopt;
  auto key = load_update_key(context.public_key);
  if (!key) return std::nullopt;
  setup.key = *key;
  setup.update_dir = context.local_data / "Halvern Rire" / "update";
  if (!context.program->has_parent_path()) return std::nullopt;
  setup.install_dir = context.program->parent_path();
  if (in_build_output(setup.install_dir)) return std::nullopt;
  if (!folder_writable(setup.install_dir)) return std::nullopt;
  return setup;
}

Result<StartChoice> choose_start(const StartContext& context) {
  StartLauncherWindow launcher{read_launch_options(context.args)};
  auto setup = pass_update_gates(context);
  if (!setup) return launcher;

  // Maintenance first, also when the online check is switched off.
  auto applied = apply_staged_update(setup->install_dir, setup->update_dir, setup->own_release, setup->key);
  if (applied && std::holds_alternative<Applied>(*applied) && relaunch_launcher(setup->install_dir, context.args))
    return Relaunched{};
  clear_update_leftovers(setup->install_dir, setup->update_dir, setup->own_release);

  for (std::size_t i = 1; i < context.args.size(); ++i)
    if (context.args[i] == "--skip-update") return launcher;
  if (!context.platform_base_url) return launcher;
  std::string base = context.platform_base_url();
  auto check = fetch_update_manifest(base, setup->own_release, setup->key);
  if (!check || !std::holds_alternative<NewerRelease>(*check)) return launcher;

  auto& newer = std::get<NewerRelease>(*check);
  StartUpdateWindow update{std::make_shared<OutcomeQueue>(), std::make_shared<UpdateProgress>(),
                           newer.payload.release};
  UpdateJob job{base,          setup->update_dir, setup->install_dir, std::move(newer.payload),
                std::move(newer.manifest_text), context.args, setup->own_release, setup->key};
  Status started = spawn_detached(std::size_t{8} << 20, [job = std::move(job), progress = update.progress,
                                                         outcome = update.outcome]() mutable {
    set_thread_name("play-update");
    run_update_task(std::move(job), std::move(progress), std::move(outcome));
  });
  if (!started) return fail("start update thread: " + started.error().message);
  return update;
}

namespace {

// The build's settings; nothing in the environment changes them.
constexpr std::string_view kLauncherRelease = HV_LAUNCHER_RELEASE;
constexpr std::string_view kUpdatePublicKey = HV_UPDATE_PUBLIC_KEY;

}  // namespace

int launcher_main(int argc, char** argv, const LauncherWindows& windows) {
  if (windows.open_display)
    if (Status shown = windows.open_display(); !shown) {
      err_line("halvernplay: the launcher window cannot open: " + shown.error().message +
               "; run it in a desktop session, or under xvfb-run for a virtual display");
      return 1;
    }
  StartContext context;
  context.args.assign(argv, argv + argc);
  context.release_text = kLauncherRelease;
  context.public_key = kUpdatePublicKey;
  context.program = program_path();
  context.local_data = local_data_folder();
  context.platform_base_url = windows.platform_base_url;
  auto choice = choose_start(context);
  if (!choice) {
    err_line("halvernplay: " + choice.error().message);
    return 1;
  }
  if (std::holds_alternative<Relaunched>(*choice)) return 0;
  if (auto* update = std::get_if<StartUpdateWindow>(&*choice)) {
    UpdateWindowApp app(update->outcome, update->progress, update->release);
    return windows.open_update_window ? windows.open_update_window(std::move(app)) : run_update_window_unpainted(app);
  }
  return windows.open_launcher_window(std::get<StartLauncherWindow>(*choice).options);
}

}  // namespace hv::player
