#pragma once
// The editor's side of a collaboration session: the member client child of
// `halvern-collab` it talks to in JSON lines (operations on the child's
// input, messages on its output), the host server child while this editor
// hosts, and what the session knows: phase, role, how this editor entered,
// the live room's peers, the project's members, the invite, a one-line
// status, and the file sync of the current connection. Everything here runs
// on the main thread, once a frame and when the user acts; nothing waits.
// Only the member client's lines are made ready before: the thread that
// reads them parses each and decodes a peer's file part (prepare_collab_line),
// so that a frame that takes a part of a large file stays short.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/collab/file_sync.h"
#include "editor/collab/live_session.h"
#include "editor/collab/sync_sending.h"
#include "json/value/value.h"
#include "platform/helpers/helper_process.h"
#include "platform/threads/channel_ends.h"

namespace hv::editor {

enum class CollabPhase { Idle, Connecting, Copying, Live, Failed };
enum class CollabMode { Host, JoinByCode, Resume };
enum class SelfRole { Owner, Member, Unknown };

struct RoomPeer {
  std::string member_id;
  std::string name;  // at most 64 characters
  bool owner = false;
  bool operator==(const RoomPeer&) const = default;
};

struct ProjectMember {
  std::string id;
  std::string name;
  bool owner = false;
  bool online = false;
  bool operator==(const ProjectMember&) const = default;
};

// A member client's line as the dispatcher takes it: parsed (nothing when
// it is no JSON object) and, for a peer's "file" payload, its "data"
// decoded and taken out of the message.
struct CollabLine : HelperLineWork {
  std::optional<json::Value> message;
  std::optional<DecodedPart> part;
};
CollabLine prepare_collab_line(std::string_view line);

// One event taken from a child: a standard-output line, or its output's end
// with the text the session stops with. A member client's line comes made
// ready, its text then left empty.
struct CollabOutput {
  enum class Kind { Line, Stopped };
  Kind kind = Kind::Line;
  std::string text;
  std::shared_ptr<CollabLine> ready;
  bool operator==(const CollabOutput&) const = default;
};

struct CollabStatus {
  std::string text;
  bool error = false;
  bool operator==(const CollabStatus&) const = default;
};

struct CollabInviteCode {
  std::string code;
  std::string expires_at;
};

struct CollabClient {
  std::optional<std::uint64_t> self_id;
  std::optional<HelperProcess> host_server;
  std::optional<HelperProcess> member_client;
  std::optional<ChangeScanner> change_scanner;
  std::vector<ProjectMember> members;
  std::string public_address;
  std::string display_name = default_display_name();
  std::vector<std::pair<std::string, std::uint64_t>> skipped_files;
  std::vector<std::string> changed_files;
  std::string last_child_error;
  std::string bind_address = "0.0.0.0";
  std::optional<std::string> project_name;
  std::optional<CollabInviteCode> invite;
  // A code asked for and not yet answered: a second click makes no second.
  bool invite_asked = false;
  std::optional<CollabStatus> status;
  std::optional<std::filesystem::path> copied_project;
  std::optional<std::filesystem::path> project_folder;
  std::optional<std::string> pin;
  std::optional<FileSyncState> file_sync;
  // The game's record of the project files changed beside its commands,
  // which the file sync tells of what it writes into the game's project.
  std::shared_ptr<ProjectChanges> project_changes;
  // The owner's "files_done", kept until the file sync has written every
  // file that came before it.
  std::optional<json::Value> copy_end;
  // A resumed member's "have" list while its thread makes it, and the owner
  // peer its "want_files" goes to.
  std::optional<ChannelReceiver<HaveList>> pending_have;
  std::uint64_t have_owner = 0;
  // The walk that list came from, the change scanner's first comparison
  // once the copy is done.
  std::optional<std::map<std::string, FileStamp>> scan_baseline;
  std::optional<std::filesystem::path> program_path;
  std::optional<std::filesystem::path> host_data_folder;
  std::optional<std::filesystem::path> store_folder;
  std::optional<std::filesystem::path> projects_folder;
  CollabPhase phase = CollabPhase::Idle;
  // The text of Failed.
  std::string failure;
  std::uint64_t next_request_id = 1;
  std::map<std::uint64_t, RoomPeer> peers;
  std::uint16_t port = 7780;
  bool allow_code_edits = false;
  // What the owner said of code edits in the room, for a member: until the
  // owner allows them, a member takes code only from the owner.
  bool owner_allows_code_edits = false;
  SelfRole role = SelfRole::Unknown;
  CollabMode mode = CollabMode::Host;
  // The live editing session, from the live phase on; dropped with the connection.
  std::optional<LiveSession> live;

  // $USERNAME, else $USER, else empty.
  static std::string default_display_name();

  // Starts a new member client; false (phase Failed, with a message) when
  // there is no program or it does not start.
  bool start();
  // Ends both children and the connection's state; phase and status stay.
  void stop();
  void stop_with_message(std::string text);
  void set_status(std::string text, bool error);
  void forget_session();
  // Reconnects the saved session of `folder`, only from Idle or Failed.
  void resume(const std::filesystem::path& folder);
  // Queues one compact JSON line for the member client; dropped when none runs.
  void send_line(const json::Value& value);
  // {"op":"send","data":data} with "to" when one peer is meant.
  void send_data(std::optional<std::uint64_t> to, json::Value data);
  // The "id" a request operation carries: the next one, counted up.
  std::uint64_t take_request_id() { return next_request_id++; }
  // Sends a request operation: `op` with the next id.
  void send_request(json::Value op);
  // The owner's refusal of a member's change to a file that runs code
  // (runs_code) while code edits are off; true when the change is dropped.
  bool refuse_code_change(std::uint64_t from, std::string_view path, bool first_part);
  // A member's refusal of code from a peer other than the owner while the
  // owner has not allowed code edits; true when the change is dropped.
  bool refuse_peer_code(std::uint64_t from, std::string_view path, bool first_part);
  // The owner's Allow Code Edits, told to everyone in the room.
  void set_allow_code_edits(bool allowed);
  // Tells one peer, or all, what the owner allows.
  void announce_code_edits(std::optional<std::uint64_t> to);
  // The owner peer: the lowest peer id with the owner flag.
  std::optional<std::uint64_t> owner_peer() const;
  // The live session, made once the room is live and this editor knows its
  // peer id, role and project; none before. Peer names and the code-edit
  // setting are brought up to date on each call.
  LiveSession* ensure_live_session();
};

// Takes the events waiting from `child` without waiting, every one or up to
// `max_lines` standard-output lines; standard-error lines only update
// `last_child_error` (trimmed, its first 300 characters).
std::vector<CollabOutput> drain_collab_output(std::optional<HelperProcess>& child, std::string& last_child_error,
                                              std::size_t max_lines = SIZE_MAX);

// The live session's per-frame send: at most every 33 ms, what waits goes to
// the room in groups; with no one else in the room it is dropped.
void send_live_messages(CollabClient& client, LiveInstant now);

// The member client's line, applied to the client.
void handle_collab_client_line(CollabClient& client, std::string_view line);
// The same for a line made ready by prepare_collab_line; its decoded part
// is taken.
void apply_collab_line(CollabClient& client, CollabLine& line);

// What the file sync finished writing or deleting since the last call: an
// error becomes the status, a path joins the changed files; and a copy's
// end once everything before it is written.
void collect_file_sync(CollabClient& client);

// The collaboration program: $HALVERN_COLLAB_EXE as it is, else
// "halvern-collab" beside the running program (not checked for existence).
std::optional<std::filesystem::path> find_collab_exe();

}  // namespace hv::editor
