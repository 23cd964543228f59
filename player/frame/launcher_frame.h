#pragma once
// The central area of a signed-in launcher: the page the state names, and
// what its pieces report turned into changes of the state (queued actions,
// page changes, notices, saved preferences, a started toolchain check,
// social requests).

#include <vector>

#include "player/app/launcher_state.h"
#include "ui/kit/response.h"

namespace hv::player {

// The page; the rectangles of its controls that the frame's toasts leave
// in sight.
std::vector<ui::Rect> launcher_frame(LauncherApp& app, LayoutClass layout, bool dark);

// What the Home page's content reported, carried out in order.
void carry_out_home_requests(LauncherApp& app, const std::vector<HomeRequest>& requests);

// The Me page's working copies, which its pieces edit while they draw.
struct MeCopies {
  bool dark = true;
  bool show_engine_tab = false;
  std::vector<AccountRequest> requests;
  bool changed = false;
};
MeCopies me_copies(const LauncherApp& app);
// After the Me page: a changed theme or Engine tab is kept and saved once,
// a turned-on Engine tab starts the toolchain check and a turned-off one
// has its list read again next time; each request is queued as its action.
void apply_me_copies(LauncherApp& app, MeCopies copies);

// "Show Engine tab": the tab on, saved, and the toolchain check started
// (also after a failed save).
void turn_engine_tab_on(LauncherApp& app);

// Each account request queued as the action of the same meaning, in order.
void queue_account_requests(LauncherApp& app, const std::vector<AccountRequest>& requests);

// A project request queued as its action.
void queue_project_request(LauncherApp& app, const ProjectRequest& request);

}  // namespace hv::player
