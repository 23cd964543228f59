#pragma once
// The collaboration client's share of each editor frame, in order: the
// saved-session check (once a run), the host server's "ready", the member
// client's lines, the change scanner's records, the files peers changed
// (and which peer changed each), and the opening of a project whose first copy has just finished in a new
// editor; when that editor does not start, the client's status says where
// the copy is and why, for as long as nothing else is said. The editor
// shows the notices and refreshes its file views from what a frame reports.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/collab/collab_client.h"
#include "platform/core/result.h"

namespace hv::editor {

// The role saved for `key` in the member client's sessions file, when the
// file reads as {"sessions": {key: {"role": text}}}.
std::optional<std::string> saved_session_role(const std::filesystem::path& sessions_file, std::string_view key);
// The sessions file the member client keeps: in its store folder, else in
// <roaming data>/HalvernEngine/collab-client.
std::filesystem::path collab_sessions_file(const CollabClient& client);

// Starts a new editor on `folder` without waiting for it.
using OpenProject = std::function<Status(const std::filesystem::path& folder)>;
// `halvern-play <folder> --edit`, the running program on the folder; fails
// with "Cannot find the engine's exe" when the program's path is unknown.
Status open_in_new_editor(const std::filesystem::path& folder);
// `<program> <folder> --edit` with the first of `programs` that starts;
// when none does, the folder, ": " and the first one's system error text.
Status start_editor_on(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& programs);

struct CollabNotice {
  std::string text;
  bool error = false;
  bool operator==(const CollabNotice&) const = default;
};

// A file written for a peer, with the name the room gives that peer.
struct PeerFileChange {
  std::uint64_t peer = 0;
  std::string name;
  std::string path;
  bool operator==(const PeerFileChange&) const = default;
};

// What one frame's step asks of the editor.
struct CollabFrame {
  bool refresh_files = false;  // peers changed files this frame
  // The files peers' messages wrote this frame, for the Workshop's open
  // documents (a deleted file leaves an open document as it is).
  std::vector<PeerFileChange> peer_files;
  bool opened_copy = false;    // a copied project opened (the Join dialog closes)
  std::vector<CollabNotice> notices;
};

// `resume_checked` is the editor's for the whole run: the saved-session
// check runs in the first frame that knows the game folder, and only then.
CollabFrame poll_collab_client(CollabClient& client, const std::optional<std::filesystem::path>& game_folder,
                               bool& resume_checked, const OpenProject& open = open_in_new_editor);

// The scanner's records as file sync payloads to everyone in the room.
void forward_file_changes(CollabClient& client);

}  // namespace hv::editor
