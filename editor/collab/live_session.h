#pragma once
// A live editing session as plain records: what this editor knows of the
// live room (role, peers' presence, the host's scene on its way to a member,
// the id maps between the host's entities and this engine's), the shared
// code documents, and the queues through which the session asks the editor
// to run engine commands and hands the room its messages. The collaboration
// step feeds it the room's messages and the engine's answers each frame;
// nothing here draws, waits or touches another thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/text/text_op.h"
#include "code/text/text_rope.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::code {
struct CodeDocument;
}

namespace hv::editor {

// Shared documents carry the code editor's own edits.
using code::TextOp;
using code::TextPart;
using code::advance_chars;
using code::apply_text_op;
using code::compose_text_ops;
using code::count_chars;
using code::diff_to_text_op;
using code::map_position;
using code::parse_text_op;
using code::text_op_to_json;
using code::transform_text_ops;

using PeerId = std::uint64_t;
using LiveClock = std::chrono::steady_clock;
using LiveInstant = LiveClock::time_point;
using Vec3f = std::array<float, 3>;

// The entity key of the scene's lighting fields.
inline constexpr std::uint64_t kLightingKey = ~0ull;

// Bounds of what one peer can make another hold.
inline constexpr std::size_t kLiveMaxQueued = 50'000;
inline constexpr std::size_t kLiveMaxWaitingOps = 50'000;
inline constexpr std::size_t kLiveLogTexts = 20;
inline constexpr std::size_t kLiveSelected = 64;
inline constexpr std::size_t kLiveBatchItems = 10'000;
inline constexpr std::size_t kLiveRemoveIds = 100'000;
inline constexpr std::size_t kLiveArgsBytes = 262'144;
inline constexpr std::size_t kLiveSceneParts = 1'025;
inline constexpr std::size_t kLiveSceneBytes = 64ull << 20;
inline constexpr std::size_t kLiveRosterEntries = 2'000'000;
inline constexpr std::size_t kLiveRosterPerMessage = 4'000;
inline constexpr std::size_t kLiveSceneChunkChars = 65'536;
inline constexpr std::size_t kLiveSendGroupBytes = 614'400;
inline constexpr std::chrono::nanoseconds kLiveSendInterval{33'000'000};
inline constexpr std::size_t kSharedDocs = 64;
inline constexpr std::size_t kSharedHistory = 2'000;
inline constexpr std::size_t kSharedDiskBytes = 524'288;
inline constexpr std::size_t kSharedTextBytes = 1'048'576;

struct SelectedEntity {
  std::uint64_t id = 0;
  Vec3f position{}, scale{};
  bool operator==(const SelectedEntity&) const = default;
};

struct CodeCursor {
  std::string path;
  std::uint64_t line = 0, column = 0;
  bool operator==(const CodeCursor&) const = default;
};

// What a peer last said of itself; replaced whole by each "here".
struct PeerPresence {
  std::string name;
  std::vector<SelectedEntity> selection;  // in this engine's ids
  std::optional<CodeCursor> code;
  std::optional<Vec3f> at;
  bool operator==(const PeerPresence&) const = default;
};

struct RosterEntry {
  std::uint64_t id = 0;
  std::string name;
  Vec3f position{};
  bool operator==(const RosterEntry&) const = default;
};

struct SnapshotRequest {
  std::uint64_t epoch = 0;
  std::optional<std::string> scene;
  std::optional<std::vector<RosterEntry>> roster;
};

enum class LivePurposeKind {
  PeerOp,
  MirrorSpawn,
  Plain,
  RelaySpawn,
  SaveForJoiner,
  ListForJoiner,
  StoreHostScene,
  RestoreHostScene,
  MatchHostScene,
};

struct LivePurpose {
  LivePurposeKind kind = LivePurposeKind::PeerOp;
  PeerId peer = 0;           // RelaySpawn, SaveForJoiner, ListForJoiner: the member
  std::uint64_t n = 0;       // RelaySpawn: the member's op number
  std::uint64_t lid = 0;     // RelaySpawn: the member's local id
  std::uint64_t host_id = 0; // MirrorSpawn: the host's id of the new entity
  std::uint64_t epoch = 0;   // SaveForJoiner, ListForJoiner
  json::Value message;       // Plain: the prepared "op" for the room
  json::Value args;          // RelaySpawn: the spawn's arguments for its relay
  // StoreHostScene: the file at the answer's path holds this member's own
  // scene, changed since it last had the host's; a copy of it is kept
  // before the host's scene takes its place.
  bool keep_own = false;
  // StoreHostScene: that file is the autosave the editor offers to restore
  // (neither restored nor discarded yet); the offer ends once the host's
  // scene has taken its place, a copy of it kept first.
  bool ends_offer = false;
};

// Whether the editor waits for this purpose's answer before sending the next
// queued command.
bool purpose_is_awaited(LivePurposeKind kind);

// An engine command the session asks the editor to run.
struct LiveCommand {
  std::optional<PeerId> from;  // whose edit it carries: its ids are translated first
  std::string name;
  json::Value args;
  LivePurpose purpose;
};

// A message for the room: to one peer, or to everyone.
struct LiveOutgoing {
  std::optional<PeerId> to;
  json::Value message;
};

enum class SceneState { Waiting, Receiving, Loading, Live };

struct SceneSync {
  SceneState state = SceneState::Live;
  LiveInstant since{};  // Waiting: when it began; Receiving: the last accepted part
  std::vector<std::string> parts;
  std::size_t part_bytes = 0;
  std::vector<RosterEntry> roster;
  std::uint64_t epoch = 0;
  std::uint64_t announced = 0;               // part count, 0 until the first part
  std::optional<std::uint64_t> next_roster;  // nothing: the roster is complete
};

struct SharedDoc {
  std::string text;
  // The editor's document at the last synchronisation: its text (a
  // snapshot) and which version of which loaded text it was, so that the
  // edits made since are taken up as they were made.
  code::TextRope shadow;
  std::uint64_t shadow_version = 0, shadow_serial = 0;
  std::deque<TextOp> history;
  std::optional<TextOp> editor_pending;
  std::optional<TextOp> outstanding;
  std::optional<TextOp> buffer;
  std::uint64_t rev = 0;
  std::uint64_t history_start = 0;
  bool open = false;
  bool fresh = false;
  bool off = false;
  bool in_editor = false;
};

struct LiveSession {
  bool is_host = false;
  PeerId self_id = 0;
  std::optional<PeerId> host_member;
  bool code_edits_allowed = false;
  std::filesystem::path project_folder;
  // The name, below .halvern/collab-conflicts, of the folder that keeps
  // this member's own scene when the host's replaces it: "scene-" and the
  // Unix time the session started.
  std::string conflict_stamp;
  // The same for the code texts of this member's that the host's text
  // replaced: "text-" and the same time, the folder once claimed.
  std::string text_conflict_stamp;
  std::optional<std::string> text_conflict_folder;
  std::map<PeerId, std::string> peer_names;

  // Outbound.
  std::uint64_t op_counter = 1;
  std::uint64_t seq_counter = 0;
  std::uint64_t pending_spawns = 0;
  struct PendingEdit {
    std::string name;
    std::uint64_t key = 0;
    json::Value args;
  };
  std::vector<PendingEdit> pending_edits;
  std::vector<LiveOutgoing> outgoing;
  std::optional<LiveInstant> last_send;
  std::map<std::uint64_t, std::uint64_t> local_to_host, host_to_local;
  std::set<std::uint64_t> announced_lids;
  std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> pending_fields;
  std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::string>>> op_fields;

  // Inbound.
  std::deque<LiveCommand> command_queue;
  std::map<std::uint64_t, LivePurpose> purposes;
  std::optional<std::uint64_t> awaited_request;
  std::vector<std::pair<PeerId, json::Value>> waiting_ops;
  SceneSync scene;
  std::optional<std::string> received_scene;
  std::vector<RosterEntry> host_roster;
  std::uint64_t unmatched = 0;
  std::optional<std::uint64_t> generation;
  std::deque<std::string> log_texts;
  std::map<PeerId, PeerPresence> presence;
  std::map<PeerId, SnapshotRequest> snapshot_requests;
  std::uint64_t next_epoch = 1;
  std::map<std::pair<PeerId, std::uint64_t>, std::uint64_t> member_lids;
  std::map<std::string, SharedDoc> documents;
  // Set by the answers; the editor's step clears the history or refreshes
  // its views when it sees them.
  bool scene_replaced = false;
  bool scene_changed = false;
  // This member's own scenes that the host's replaced during this
  // connection, each kept first below the conflicts folder; and whether
  // the status line has yet to count the last.
  std::size_t scenes_kept = 0;
  bool scene_kept_untold = false;
  // The host's scene took the place of the autosave the editor offered:
  // the editor's step ends the offer, whose Restore would now bring back
  // the host's scene.
  bool offer_replaced = false;
  // The editor's step: the request ids of the commands it sends for the
  // session, and the last presence it sent.
  std::uint64_t next_request_id = 1;
  std::optional<json::Value> last_here;
  std::optional<LiveInstant> last_here_at;

  // A session as the client starts it once the room is live: a member
  // greets the host at once.
  static LiveSession start(bool is_host, PeerId self_id, std::optional<PeerId> host_member,
                           std::filesystem::path project_folder, LiveInstant now);

  void queue_command(LiveCommand command);
  void log(std::string text);
  std::vector<std::string> take_log();
  void send_to_host(json::Value message);
  void send_to(std::optional<PeerId> to, json::Value message);
  void forget_peer(PeerId peer);

  // Forwarding this editor's own edits.
  void forward_local_command(std::string_view name, const json::Value& args);
  void coalesce_edit(std::uint64_t key, std::string_view name, const json::Value& args);
  void flush_outgoing();
  void send(std::string_view name, json::Value args, std::optional<std::uint64_t> lid);
  std::optional<json::Value> outgoing_entity_ref(std::uint64_t local_id) const;
  void forward_spawn(std::uint64_t new_id, const json::Value& args);

  // Scene state.
  void note_generation(std::uint64_t generation, LiveInstant now);
  void send_snapshot(PeerId peer, std::uint64_t epoch, std::optional<std::string> scene,
                     std::optional<std::vector<RosterEntry>> roster);
  bool map_entity_ids(PeerId sender, std::string_view name, json::Value& args);

  void close_document(const std::string& path);
};

// A member's fresh start: Waiting since `now`, its maps and queues of edits
// emptied, a "hello" for the host.
void live_hello_message(LiveSession& session, LiveInstant now);

// One message from the room (batches already unpacked).
void handle_live_message(LiveSession& session, PeerId sender, bool sender_is_owner, const json::Value& message,
                         LiveInstant now);
// A message as the client hands it over: a "batch" is unpacked into at most
// its first 10,000 items, batches inside it skipped.
void route_live_message(LiveSession& session, PeerId sender, bool sender_is_owner, const json::Value& message,
                        LiveInstant now);

// A member: the host's "op".
void apply_peer_command(LiveSession& session, const json::Value& message);
void drop_pending_fields(const LiveSession& session, std::uint64_t key, json::Value& args,
                         std::optional<std::string_view> skipped);
// The fields of a peer's field edit (`args` with the host's ids) that this
// member's own edits in flight change keep their local values: they leave
// `args`. False when no field is left to change.
bool leave_own_fields(const LiveSession& session, std::string_view name, json::Value& args);

// The host's id of an entity reference: an unsigned id, or "m:" and a
// member's local id that `member_lids` knows.
std::optional<std::uint64_t> resolve_member_ref(const LiveSession& session, PeerId sender, const json::Value& ref);
// Whether a value is an entity reference at all.
bool is_entity_ref(const json::Value& ref);

// The queued messages taken for one send, grouped by target and size.
std::vector<LiveOutgoing> group_live_messages(std::vector<LiveOutgoing> queue);
void live_batch_message(std::optional<PeerId> to, std::vector<json::Value> items, std::vector<LiveOutgoing>& out);

// Scene state helpers.
std::vector<RosterEntry> roster_entries_from_reply(const json::Value& answer);
struct RosterMatch {
  std::map<std::uint64_t, std::uint64_t> host_to_local;
  std::uint64_t unmatched = 0;
};
RosterMatch match_roster(const std::vector<RosterEntry>& host, const std::vector<RosterEntry>& local);
// Where the autosave keeps its files, in the project.
inline constexpr std::string_view kLiveAutosavePrefix = ".halvern/autosave/";
Result<std::filesystem::path> live_autosave_path(const std::filesystem::path& project, std::string_view relative);
struct SelectionRecord {
  std::uint64_t id = 0;
  Vec3f position{}, scale{};
};
json::Value selection_entry_json(const std::vector<SelectionRecord>& records, bool is_host,
                                 const std::map<std::uint64_t, std::uint64_t>& local_to_host);
// A 3-vector in the shortest digits that read back as its floats; null for
// a part that is not finite.
json::Value vec3_json(const Vec3f& v);
// A point of presence ("here"), to the centimetre: at most two decimals.
json::Value presence_point_json(const Vec3f& v);
std::optional<Vec3f> vec3_from_json(const json::Value* value);

// The engine's answers to the session's commands.
void forward_live_spawn(LiveSession* session, const json::Value& answer, const json::Value& held_args);
void handle_live_answer(LiveSession* session, const json::Value& answer, std::uint64_t request_id, LiveInstant now);

// Shared code documents.
void handle_text_op_message(LiveSession& session, const json::Value& message);
void handle_doc_message(LiveSession& session, const json::Value& message);
void host_accept_text_op(LiveSession& session, PeerId sender, const json::Value& message);
void host_open_document(LiveSession& session, PeerId sender, const json::Value& message);
void send_document_to_peer(LiveSession& session, PeerId peer, const std::string& path);
void submit_local_edit(LiveSession& session, const std::string& path, const TextOp& edit);
// Keeps the code editor's open documents in step with the shared ones; one
// pass a frame, after the frame's messages.
void sync_editor_documents(LiveSession& session, std::vector<code::CodeDocument>& documents,
                           std::set<std::string>& registered_doc_paths, std::chrono::steady_clock::time_point now);

}  // namespace hv::editor
