/*
 * Keeps an editor in a shared project by driving a child process that takes and gives JSON lines,
 * with the session's state held in one CollabClient. Each line is parsed on the child's reader
 * thread, handed over by drain_collab_output and acted on by apply_collab_line, which passes live
 * room traffic down to on_live and then on_msg. Requests go back through send_request and
 * send_data. A session runs in order: the session reply, a save for someone joining by code,
 * connect, then live at once for the owner, or a project copy first for a member. Whatever ends it
 * goes through stop(), which clears the session's state.
 */
#include "editor/collab/collab_client.h"

#include <cstdlib>

#include "editor/collab/shared_projects.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "platform/text/decimal.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace fs = std::filesystem;

namespace {

// Bounds how much of a child's error line is kept, since that text ends up inside the one-line
// status shown when the child stops.
constexpr std::size_t kChildErrorChars = 300;

bool is_text(const json::Value* v) { return v && v->is_string(); }

// Accepts a non-negative whole JSON number and nothing else: 7 gives 7, while -7, 7.5, the string
// "7" and a missing member all give no id, so callers drop the line or skip the step.
std::optional<std::uint64_t> peer_id_of(const json::Value* v) {
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}


// The caller adds its own members to the object before it is sent; send_request puts in the id
// last.
json::Value op_of(std::string_view name) {
  json::Value v = json::Value::object();
  v.set("op", name);
  return v;
}

// Takes a null or non-object value as a plain no, so that lookups can be chained without a check
// between them.
bool is_text_of(const json::Value* object, std::string_view key, std::string_view text) {
  const json::Value* v = object && object->is_object() ? object->find(key) : nullptr;
  return is_text(v) && v->as_string() == text;
}

// The member client's reader thread makes each line ready as it comes; the
// line's text is not needed after, and its memory goes back there.
std::shared_ptr<HelperLineWork> prepare_on_reader(std::string& line) {
  // The line is parsed before its memory is given up. The swap with an empty string frees the
  // buffer, where clear() would keep its capacity.
  auto ready = std::make_shared<CollabLine>(prepare_collab_line(line));
  std::string().swap(line);
  return ready;
}

}  // namespace

// A line that is no JSON object comes back with no message, and apply_collab_line then ignores it.
// Only a file payload gets a decoded part: the outer type must be "live", its "line" must have
// type "msg", and that line's "data" must have kind "file". Any other message is returned as
// parsed.
CollabLine prepare_collab_line(std::string_view line) {
  CollabLine ready;
  auto parsed = json::parse(line);
  if (!parsed || !parsed->is_object()) return ready;
  ready.message = std::move(*parsed);
  json::Value* live = ready.message->find("line");
  if (!is_text_of(&*ready.message, "type", "live") || !is_text_of(live, "type", "msg")) return ready;
  json::Value* data = live->find("data");
  if (!is_text_of(data, "kind", "file")) return ready;
  // Decoding has to come before the erase, which drops the encoded text so that it is not carried
  // along beside the decoded bytes. The other members, such as path and offset, stay for on_msg to
  // read.
  ready.part = decode_file_data(*data);
  data->erase("data");
  return ready;
}

// USERNAME wins when both variables are set; with neither, the name is empty.
std::string CollabClient::default_display_name() {
  if (const char* name = std::getenv("USERNAME")) return name;
  if (const char* name = std::getenv("USER")) return name;
  return {};
}

// The environment variable overrides the usual place, which is the folder of the running program.
// Without a known folder there is no path, and start() reports that.
std::optional<fs::path> find_collab_exe() {
  if (const char* exe = std::getenv("HALVERN_COLLAB_EXE")) return fs::path(exe);
  auto self = program_path();
  if (!self || !self->has_parent_path() || self->parent_path().empty()) return std::nullopt;
  return self->parent_path() / "halvern-collab";
}

// Starts the child and puts it in place of any earlier one. On failure the whole client is stopped
// and its phase is Failed, so a caller only has to return on false. The program_path tested here
// is the client's own optional setting, not the function of that name which find_collab_exe calls.
bool CollabClient::start() {
  std::optional<fs::path> program = program_path ? program_path : find_collab_exe();
  if (!program) {
    stop_with_message("Cannot find halvern-collab beside the engine");
    return false;
  }
  std::vector<std::string> args = {"client"};
  if (store_folder) {
    args.push_back("-store");
    args.push_back(store_folder->string());
  }
  auto child = HelperProcess::spawn(*program, args, {}, prepare_on_reader);
  if (!child) {
    stop_with_message("The collab client did not start: " + child.error().message);
    return false;
  }
  // The old child is shut down only once the new one has started.
  if (member_client) member_client->shutdown();
  member_client.emplace(std::move(*child));
  return true;
}

// Ends the children and the scanner, then drops everything that belongs to one session. It leaves
// phase, role, mode, status and the project folder alone: the callers set those to suit why they
// stopped. It can be called when nothing is running, as resume() does before each start.
void CollabClient::stop() {
  if (member_client) member_client->shutdown();
  member_client.reset();
  if (host_server) host_server->shutdown();
  host_server.reset();
  file_sync.reset();
  if (change_scanner) change_scanner->stop();
  change_scanner.reset();
  pin.reset();
  self_id.reset();
  peers.clear();
  members.clear();
  invite.reset();
  invite_asked = false;
  skipped_files.clear();
  copy_end.reset();
  pending_have.reset();
  scan_baseline.reset();
  // Permission from one owner does not carry over to the next session; it is off until a new
  // owner's "code_edits" message turns it on.
  owner_allows_code_edits = false;
  live.reset();
}

// The text is taken by value, so it outlives anything stop() clears. The phase is set after the
// stop, and Failed is one of the two phases from which resume() may start again.
void CollabClient::stop_with_message(std::string text) {
  stop();
  phase = CollabPhase::Failed;
  failure = text;
  status = CollabStatus{std::move(text), true};
}

void CollabClient::set_status(std::string text, bool error) { status = CollabStatus{std::move(text), error}; }

// Ends without a failure to show: the client is back at Idle with its role unknown. on_error uses
// this when a resumed folder has no session, and the "forgot" reply does too.
void CollabClient::forget_session() {
  stop();
  phase = CollabPhase::Idle;
  role = SelfRole::Unknown;
  status.reset();
}

// Does nothing while a session is connecting, copying or live, so a second call cannot tear down a
// running one.
void CollabClient::resume(const fs::path& folder) {
  if (phase != CollabPhase::Idle && phase != CollabPhase::Failed) return;
  stop();
  if (!start()) return;
  mode = CollabMode::Resume;
  // Resumed, this editor is a member of the folder's session: a connection
  // that fails leaves it one, to reconnect, never to host the copy.
  role = SelfRole::Member;
  project_folder = folder;
  phase = CollabPhase::Connecting;
  json::Value op = op_of("resume");
  // The key is derived from the folder in the same way as in on_session's "save", which is how a
  // session saved on joining is found again.
  op.set("key", session_key(folder));
  send_request(std::move(op));
}

// Without a running child the line is dropped silently, so callers need not check for one.
void CollabClient::send_line(const json::Value& value) {
  if (member_client) member_client->write_line(json::to_text(value));
}

void CollabClient::send_request(json::Value op) {
  op.set("id", take_request_id());
  send_line(op);
}

// Unlike send_request this adds no request id. Leaving `to` empty omits the member, which is how
// announce_code_edits addresses the peers already in the room.
void CollabClient::send_data(std::optional<std::uint64_t> to, json::Value data) {
  json::Value op = op_of("send");
  op.set("data", std::move(data));
  if (to) op.set("to", *to);
  send_line(op);
}

std::optional<std::uint64_t> CollabClient::owner_peer() const {
  for (const auto& [id, peer] : peers)
    if (peer.owner) return id;
  return std::nullopt;
}

// True means the change must not be applied. This check acts for an owner with code edits off and
// lets files through that do not run code. For a script sent in several parts, the part at offset
// 0 sets the status and tells the sender, and the later ones return true quietly, so one file
// gives one notice.
bool CollabClient::refuse_code_change(std::uint64_t from, std::string_view path, bool first_part) {
  if (role != SelfRole::Owner || allow_code_edits) return false;
  // Scripts run on the owner's computer as surely as a build file does.
  const bool code = runs_code(path);
  // A later part of a refused file goes without a word.
  if (!first_part || !code) return code;
  // The sender may no longer be among the peers; it is then named by its number, as in "Peer 7".
  auto peer = peers.find(from);
  const std::string name = peer != peers.end() ? peer->second.name : "Peer " + std::to_string(from);
  set_status("Refused " + name + "'s change to " + std::string(path) + ": Allow Code Edits is off", true);
  json::Value refused = json::Value::object();
  refused.set("kind", "refused");
  refused.set("path", path);
  refused.set("v", 1);
  send_data(from, std::move(refused));
  return true;
}

// The member's counterpart of refuse_code_change: code from a peer is taken only if that peer is
// the owner or the owner has allowed code edits. A sender not in the peer list counts as no owner.
// Nothing is sent back; only the local status tells of it, once per file.
bool CollabClient::refuse_peer_code(std::uint64_t from, std::string_view path, bool first_part) {
  if (role == SelfRole::Owner || owner_allows_code_edits || !runs_code(path)) return false;
  auto peer = peers.find(from);
  if (peer != peers.end() && peer->second.owner) return false;
  if (first_part) {
    const std::string name = peer != peers.end() ? peer->second.name : "Peer " + std::to_string(from);
    set_status("Did not take " + name + "'s change to " + std::string(path) + ": code comes only from the host", true);
  }
  return true;
}

void CollabClient::announce_code_edits(std::optional<std::uint64_t> to) {
  if (role != SelfRole::Owner) return;
  json::Value m = json::Value::object();
  m.set("allowed", allow_code_edits);
  m.set("kind", "code_edits");
  m.set("v", 1);
  send_data(to, std::move(m));
}

// Outside a live session the choice is just stored. Peers learn it later, from the announcements
// on_live makes on a welcome or a join.
void CollabClient::set_allow_code_edits(bool allowed) {
  allow_code_edits = allowed;
  if (phase == CollabPhase::Live) announce_code_edits(std::nullopt);
}

// Takes what the child has sent without waiting. Only output lines count towards max_lines: with a
// limit of 2 and output, error, output, output queued, it returns two lines, remembers the error
// and leaves the last output for the next call. The caller keeps last_child_error between calls,
// so a stop can still name an error read earlier.
std::vector<CollabOutput> drain_collab_output(std::optional<HelperProcess>& child, std::string& last_child_error,
                                              std::size_t max_lines) {
  std::vector<CollabOutput> out;
  if (!child) return out;
  for (std::size_t lines = 0; lines < max_lines;) {
    HelperEvent e;
    const HelperPoll poll = child->try_event(e);
    if (poll == HelperPoll::Nothing) break;
    if (poll == HelperPoll::Event && e.kind == HelperEvent::Kind::Stdout) {
      // The cast gives back the work prepare_on_reader attached, and gives null if the event
      // carries no such work.
      out.push_back(
          {CollabOutput::Kind::Line, std::move(e.line), std::dynamic_pointer_cast<CollabLine>(std::move(e.work))});
      ++lines;
      continue;
    }
    if (poll == HelperPoll::Event && e.kind == HelperEvent::Kind::Stderr) {
      const std::string_view trimmed = trim_white_space(e.line);
      if (!trimmed.empty()) last_child_error = std::string(first_chars(trimmed, kChildErrorChars));
      continue;
    }
    // The output closed, or nothing is left to send events.
    out.push_back({CollabOutput::Kind::Stopped, last_child_error.empty() ? "halvern-collab stopped"
                                                                         : "halvern-collab stopped: " + last_child_error});
    break;
  }
  return out;
}

namespace {

// What an error does depends on the phase: a live session goes on and only shows it, while any
// earlier phase is stopped. A missing session on resume is no failure, so the client quietly
// becomes idle.
void on_error(CollabClient& c, const json::Value& m) {
  const json::Value* message = m.find("message");
  std::string text = is_text(message) ? std::string(message->as_string()) : "the collab client failed";
  const json::Value* code = m.find("code");
  if (is_text(code) && code->as_string() == "no_session" && c.mode == CollabMode::Resume) return c.forget_session();
  // The failed request may have been the one for an invite, so asking again is allowed.
  c.invite_asked = false;
  if (c.phase == CollabPhase::Live) return c.set_status(std::move(text), true);
  c.stop_with_message(std::move(text));
}

// The reply's role replaces the one assumed before, and anything but "owner" counts as member. A
// known folder connects at once; joining by code first makes a new folder and saves the session
// under its key, and the "saved" reply then sends the connect.
void on_session(CollabClient& c, const json::Value& m) {
  const json::Value* project = m.find("project");
  const json::Value* name = project && project->is_object() ? project->find("name") : nullptr;
  c.project_name = is_text(name) ? std::optional<std::string>(name->as_string()) : std::nullopt;
  const json::Value* member = m.find("member");
  const json::Value* role = member && member->is_object() ? member->find("role") : nullptr;
  c.role = is_text(role) && role->as_string() == "owner" ? SelfRole::Owner : SelfRole::Member;
  if (c.mode != CollabMode::JoinByCode) return c.send_request(op_of("connect"));
  const fs::path base = c.projects_folder ? *c.projects_folder : shared_projects_folder();
  const fs::path folder = free_project_folder(base, c.project_name.value_or(""));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return c.stop_with_message(folder.string() + ": " + ec.message());
  // Set before the save goes out, because on_connected does nothing without a folder.
  c.project_folder = folder;
  json::Value save = op_of("save");
  save.set("key", session_key(folder));
  c.send_request(std::move(save));
}

// The owner already has the project and goes live at once, with a scanner watching the folder. A
// member must copy from the owner first, so the room's welcome, which fills the peer list, has to
// be handled before this for the owner to be found.
void on_connected(CollabClient& c) {
  if (!c.project_folder) return;
  c.file_sync.emplace(*c.project_folder, c.project_changes);
  c.send_request(op_of("members"));
  if (c.role == SelfRole::Owner) {
    c.phase = CollabPhase::Live;
    if (c.change_scanner) c.change_scanner->stop();
    c.change_scanner = start_change_scanner(*c.project_folder);
    return c.set_status("Hosting", false);
  }
  const auto owner = c.owner_peer();
  if (!owner) return c.stop_with_message("The owner is not online; try again when they host");
  c.phase = CollabPhase::Copying;
  c.set_status("Copying the project", false);
  c.have_owner = *owner;
  c.pending_have.reset();
  // A fresh copy says it has no files, with an empty object. A resumed one lists what its folder
  // holds, built in the background where possible.
  if (c.mode != CollabMode::Resume) return send_want_files(c, json::Value::object());
  c.pending_have = start_local_have_list(*c.project_folder);
  // Without a thread of its own the list is made here.
  if (!c.pending_have) send_want_files(c, local_have_walk(*c.project_folder));
}

// A file sync result: an error for the status, a path for the changed list.
void take_outcome(CollabClient& c, SyncOutcome outcome) {
  if (outcome.kind == SyncOutcome::Kind::Error) c.set_status(std::move(outcome.text), true);
  else if (outcome.kind == SyncOutcome::Kind::Done) c.changed_files.push_back(std::move(outcome.text));
}

bool is_live_kind(std::string_view kind) {
  for (std::string_view k : {"op", "top", "doc", "snap", "open", "here", "hello", "reset", "batch", "roster", "snap_begin"})
    if (kind == k) return true;
  return false;
}

// `part`, when set, is the file payload's data decoded ahead.
void on_msg(CollabClient& c, std::uint64_t from, const json::Value& data, std::optional<DecodedPart>& part) {
  // Whether the sender is the owner is read from the peer list, not from the message, so a payload
  // cannot claim it.
  auto peer = c.peers.find(from);
  const bool owner_sender = peer != c.peers.end() && peer->second.owner;
  const json::Value* kind_value = data.is_object() ? data.find("kind") : nullptr;
  if (!is_text(kind_value)) return;
  const std::string_view kind = kind_value->as_string();
  // The live session's kinds go to the live editing session; until it
  // exists they go nowhere.
  if (is_live_kind(kind)) {
    if (LiveSession* live = c.ensure_live_session()) route_live_message(*live, from, owner_sender, data, LiveClock::now());
    return;
  }
  if (kind == "file") {
    // While copying, files are taken from the owner alone; edits from other members would mix with
    // the copy.
    if (c.phase == CollabPhase::Copying && !owner_sender) return;
    const json::Value* path = data.find("path");
    if (is_text(path)) {
      const json::Value* offset = data.find("offset");
      // A missing or malformed offset counts as a later part, so a refusal of it gives no notice.
      const bool first = offset && offset->kind() == json::Kind::PosInt && offset->number().u == 0;
      if (c.refuse_code_change(from, path->as_string(), first)) return;
      if (c.refuse_peer_code(from, path->as_string(), first)) return;
    }
    if (!c.file_sync) return;
    // A part decoded ahead must go to the overload that takes it, because its encoded text has
    // been erased from the message.
    take_outcome(c, part ? c.file_sync->receive_file_part(from, data, std::move(*part))
                         : c.file_sync->receive_file_part(from, data));
    return;
  }
  if (kind == "delete") {
    if (c.phase != CollabPhase::Live) return;
    const json::Value* path = data.find("path");
    // A delete comes in one message, so it is checked as a first part and a refusal is always
    // reported.
    if (is_text(path) && (c.refuse_code_change(from, path->as_string(), true) ||
                          c.refuse_peer_code(from, path->as_string(), true))) {
      return;
    }
    if (c.file_sync) take_outcome(c, c.file_sync->receive_delete(from, data));
    return;
  }
  if (kind == "refused") {
    if (!owner_sender) return;
    const json::Value* path = data.find("path");
    c.set_status("The host did not take " + (is_text(path) ? std::string(path->as_string()) : std::string("a file")) +
                     ": code edits are off",
                 true);
    return;
  }
  if (kind == "code_edits") {
    const json::Value* allowed = data.find("allowed");
    if (owner_sender && c.role != SelfRole::Owner) c.owner_allows_code_edits = allowed && allowed->as_bool();
    return;
  }
  if (kind == "want_files") {
    if (c.role != SelfRole::Owner || !c.project_folder || !c.member_client) return;
    HelperInput input = c.member_client->input();
    if (!input) return;
    const json::Value* have = data.find("have");
    start_project_copy({*c.project_folder, from, parse_have_list(have ? *have : json::Value::object()), input});
    return;
  }
  if (kind == "files_done") {
    if (!owner_sender || c.phase != CollabPhase::Copying) return;
    // The end message can arrive while parts are still being written, so it is kept, and the copy
    // finishes in collect_file_sync once the writer is idle.
    c.copy_end = data;
    collect_file_sync(c);
  }
}

void on_live(CollabClient& c, const json::Value& line, std::optional<DecodedPart>& part) {
  const json::Value* type = line.is_object() ? line.find("type") : nullptr;
  if (!is_text(type)) return;
  const std::string_view t = type->as_string();
  if (t == "welcome") {
    const json::Value* you = line.find("you");
    c.self_id = peer_id_of(you && you->is_object() ? you->find("id") : nullptr);
    // A welcome carries the full list of those online, so it replaces the old one rather than
    // adding to it.
    c.peers.clear();
    if (const json::Value* online = line.find("online"); online && online->is_array()) {
      for (const json::Value& peer : online->items()) add_room_peer(c, peer);
    }
    // An owner who comes back tells those already there what it allows.
    if (!c.peers.empty()) c.announce_code_edits(std::nullopt);
    return;
  }
  if (t == "join") {
    if (const json::Value* peer = line.find("peer")) {
      add_room_peer(c, *peer);
      // A newcomer hears from the owner what it allows.
      if (auto id = peer_id_of(peer->is_object() ? peer->find("id") : nullptr); id && c.peers.contains(*id)) {
        c.announce_code_edits(*id);
      }
    }
    return c.send_request(op_of("members"));
  }
  if (t == "leave") {
    if (auto id = peer_id_of(line.find("id"))) {
      auto it = c.peers.find(*id);
      // Read before the erase, which makes the iterator unusable.
      const bool was_owner = it != c.peers.end() && it->second.owner;
      if (it != c.peers.end()) c.peers.erase(it);
      if (c.file_sync) c.file_sync->forget_member(*id);
      if (c.live) c.live->forget_peer(*id);
      if (was_owner && c.role != SelfRole::Owner) {
        c.set_status("The host left; live edits pause until they return", true);
      }
    }
    return c.send_request(op_of("members"));
  }
  if (t == "bye") {
    const json::Value* reason = line.find("reason");
    return c.stop_with_message(is_text(reason) ? std::string(reason->as_string()) : "the server closed the room");
  }
  if (t == "error") {
    const json::Value* message = line.find("message");
    std::string text = is_text(message) ? std::string(message->as_string()) : "the live room refused a line";
    // A line for a peer that left just before it came: it went with the
    // peer, and there is nothing to tell.
    constexpr std::string_view kNoPeer = "no such peer: ";
    // For "no such peer: 7" the text is dropped if 7 has left the peer list, and shown if 7 is
    // still in it or the rest is not a number.
    if (text.starts_with(kNoPeer))
      if (auto id = parse_unsigned_decimal(std::string_view(text).substr(kNoPeer.size())); id && !c.peers.contains(*id)) return;
    return c.set_status(std::move(text), true);
  }
  if (t == "msg") {
    const auto from = peer_id_of(line.find("from"));
    const json::Value* data = line.find("data");
    // A missing payload reads as null; the payload itself is never copied.
    static const json::Value kNone;
    if (from) on_msg(c, *from, data ? *data : kNone, part);
  }
}

}  // namespace

// Passes on finished file results, then ends a copy whose end message has come and whose writer
// has nothing left to do. Until both hold, the end message waits for a later call.
void collect_file_sync(CollabClient& c) {
  if (c.file_sync) {
    for (SyncOutcome& outcome : c.file_sync->take_finished()) take_outcome(c, std::move(outcome));
  }
  if (c.copy_end && (!c.file_sync || c.file_sync->idle())) {
    // Anything the writer finished between the two looks is counted too.
    if (c.file_sync) {
      for (SyncOutcome& outcome : c.file_sync->take_finished()) take_outcome(c, std::move(outcome));
    }
    // The end message is moved out and cleared before the finish, so the same copy cannot be
    // finished twice.
    const json::Value payload = std::move(*c.copy_end);
    c.copy_end.reset();
    finish_project_copy(c, payload);
  }
}

void handle_collab_client_line(CollabClient& c, std::string_view line) {
  CollabLine ready = prepare_collab_line(line);
  apply_collab_line(c, ready);
}

// Handles the replies in the thread of the caller. The part is handed down by reference and may be
// moved from, so a line is to be applied once. Types not named here are ignored.
void apply_collab_line(CollabClient& c, CollabLine& ready) {
  if (!ready.message) return;
  const json::Value& m = *ready.message;
  const json::Value* type = m.find("type");
  if (!is_text(type)) return;
  const std::string_view t = type->as_string();
  if (t == "saved") return c.send_request(op_of("connect"));
  if (t == "error") return on_error(c, m);
  if (t == "invite") {
    c.invite_asked = false;
    c.invite = CollabInviteCode{json::string_member(m, "invite"), json::string_member(m, "expires_at")};
    return c.set_status("Code made: it works once, for 24 hours", false);
  }
  if (t == "forgot") return c.forget_session();
  if (t == "members") {
    c.members.clear();
    if (const json::Value* list = m.find("members"); list && list->is_array()) {
      for (const json::Value& e : list->items()) c.members.push_back(members_from_json(e));
    }
    return;
  }
  if (t == "session") return on_session(c, m);
  if (t == "connected") return on_connected(c);
  // Losing the room ends the session as a failure, with the given reason or a general one.
  if (t == "live_closed") {
    const json::Value* reason = m.find("reason");
    return c.stop_with_message("Left the live room: " +
                               (is_text(reason) ? std::string(reason->as_string()) : std::string("the connection closed")));
  }
  if (t == "live") {
    if (const json::Value* inner = m.find("line")) on_live(c, *inner, ready.part);
  }
}

}  // namespace hv::editor
