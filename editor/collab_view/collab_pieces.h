#pragma once
// The pieces the invite pop-up and the Join Project dialog are built from:
// a captioned text field, the status line, the join warning, the Join and
// Stop or Cancel row, the leave row, the invite code row, Make Code and the
// member rows. They draw into the current toolkit window and act on the
// collaboration client through the hosting calls.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/collab/collab_client.h"
#include "editor/values/view_ray.h"

namespace hv::editor {

struct JoinRequest;

// Where each control of the pop-up and the dialog was drawn in the last
// frame, by its label or field id: what a pointer is aimed at from outside
// the toolkit (the window tests click through it).
const std::map<std::string, ScreenRect>& collab_control_places();
void forget_collab_control_places();
// Records the last item's rectangle under `name`.
void place_collab_control(const std::string& name);
void place_collab_control(const std::string& name, const ScreenRect& rect);

// Everything in the pop-up and the dialog is this wide.
inline constexpr float kCollabWidth = 296;

// A caption (12, muted) and, 4 below it, a one-line field bound to `text`.
void collab_field(std::string_view caption, std::string& text, const char* id);
// An error in red behind its glyph, or information in the muted colour.
void collab_status_line(const CollabStatus& status);
void collab_join_warning(std::string_view text);
// "Join", then "Stop" while `busy` or "Cancel", at the row's right end;
// Cancel clears `keep_open`.
void collab_join_buttons(bool busy, JoinRequest& request, CollabClient& client, bool& keep_open);
// "Stop Hosting" or "Disconnect", and "Leave Project" for a member.
void collab_leave_buttons(bool host, CollabClient& client);
// The code (hover: "Works once, until …") and its Copy button.
void collab_invite_code_row(const CollabInviteCode& invite);
void collab_make_code_button(CollabClient& client);
void collab_member_row(const ProjectMember& member);
// One line of text in the layout.
void collab_text(std::string_view text, float size, int family, std::uint32_t colour);

// "Owner, Online", "Owner, Offline", "Online" or "Offline".
std::string member_status_text(const ProjectMember& member);
// Owners first, otherwise in the client's order.
std::vector<ProjectMember> members_owners_first(std::vector<ProjectMember> members);
// "path  16.5 MB": the size in megabytes of 1,000,000 bytes, one decimal.
std::string unsynced_file_text(std::string_view path, std::uint64_t bytes);

}  // namespace hv::editor
