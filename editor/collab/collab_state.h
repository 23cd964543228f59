#pragma once
// The editor's share of collaboration: the client (held apart, so that
// naming the editor's state does not pull the client's own header), whether
// this run has looked for a saved member session of its project, the open
// code files registered with the live session, the invite pop-up and the
// Join Project dialog. Part of the editor state.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "editor/values/view_ray.h"
#include "platform/core/owned.h"
#include "platform/core/result.h"

namespace hv::editor {

struct CollabClient;  // collab_client.h

// The Join Project dialog's form while it is shown.
struct JoinRequest {
  std::string invite;
  std::string name;
};

struct CollabState {
  Owned<CollabClient> collab;
  bool collab_resume_checked = false;
  std::set<std::string> registered_doc_paths;
  // The invite pop-up under the title bar's invite button, that button's
  // place as the title bar last drew it, and the Join Project dialog.
  bool collab_invite_open = false;
  std::optional<ScreenRect> invite_button_rect;
  std::optional<JoinRequest> pending_join;
  // Starts the editor on a copy a join finished.
  std::function<Status(const std::filesystem::path& folder)> open_project;
};

}  // namespace hv::editor
