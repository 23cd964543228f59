#pragma once
// Running a project: the window, the simulation thread beside it, and the
// reports of a run that could not start or ended in an error. Without a
// display a run with --agent goes on without a window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "editor/host/editor_host.h"
#include "play/entry/args.h"
#include "play/entry/windowless_run.h"
#include "render/gpu/render_error.h"

namespace hv::play {

// What makes the scene editor of a windowed run; the program's main hands
// it to the entry.
using EditorFactory = std::function<shell::EditorMaker(editor::EditorHostStart)>;

struct WindowHooks {
  EditorFactory editor;  // none: the run has no editor
  // After every pass of the window's loop; false ends the run as a close
  // would (tests drive the window between passes).
  std::function<bool()> after_pass;
};

// The exit status.
int run_project(const std::filesystem::path& folder, Args flags, bool player, const WindowlessGame& game,
                const WindowHooks& hooks = {});

// The message a run that ended in an error reports: "The game could not
// start.", two line feeds, the error, and for the four start-up errors of
// the graphics device the Vulkan 1.3 paragraph.
std::string start_failure_message(const std::string& error, std::optional<render::AppErrorKind> kind);

// The dialog shows in player mode or when HALVERN_ERROR_DIALOG is exactly "1".
bool error_dialog_wanted(bool player, const char* variable);

}  // namespace hv::play
