/*
 * Drives the collaboration client once a frame: poll_collab_client takes what both children have
 * said, lets the file sync report, sends this member's own file changes and gathers what the
 * editor must show into a CollabFrame. Lasting state sits in the CollabClient passed in, so the
 * functions here keep nothing between calls. The host server is read first, because its "ready"
 * line starts the member client that is read next. The remaining functions look up a saved
 * session's role and start a new editor process on a copied project.
 */
#include "editor/collab/collab_step.h"

#include <cerrno>
#include <chrono>

#include "editor/collab/shared_projects.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace fs = std::filesystem;

// A missing file, broken JSON and an entry of the wrong shape all give the same empty answer,
// which the caller takes as nothing to resume.
std::optional<std::string> saved_session_role(const fs::path& sessions_file, std::string_view key) {
  auto text = read_file_no_link(sessions_file);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* sessions = value->find("sessions");
  const json::Value* entry = sessions && sessions->is_object() ? sessions->find(key) : nullptr;
  const json::Value* role = entry && entry->is_object() ? entry->find("role") : nullptr;
  if (!role || !role->is_string()) return std::nullopt;
  return std::string(role->as_string());
}

fs::path collab_sessions_file(const CollabClient& client) {
  const fs::path store =
      client.store_folder ? *client.store_folder : roaming_data_folder() / "HalvernEngine" / "collab-client";
  return store / "sessions.json";
}

Status start_editor_on(const fs::path& folder, const std::vector<fs::path>& programs) {
  std::optional<int> first_error;
  // The first program's error is the one reported, since the later ones are fallbacks; with an
  // empty list ENOENT stands in.
  for (const fs::path& program : programs) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = {folder.string(), "--edit"};
    spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
    auto started = Process::start(spec);
    if (started) {
      started->let_go();
      return {};
    }
    if (!first_error) first_error = started.error();
  }
  return fail(folder.string() + ": " + system_error_text(first_error.value_or(ENOENT)));
}

Status open_in_new_editor(const fs::path& folder) {
  auto self = program_path();
  if (!self) return fail("Cannot find the engine's exe");
  // While a build or an update replaces the program, the file at its path
  // may be gone or half written for a moment; the running program's own
  // image starts all the same.
  return start_editor_on(folder, {*self, fs::path("/proc/self/exe")});
}

void forward_file_changes(CollabClient& client) {
  if (!client.change_scanner) return;
  while (auto change = client.change_scanner->try_take()) {
    // Without a file sync the records are still taken, and dropped, so none wait to be sent later.
    if (!client.file_sync) continue;
    if (change->deleted) {
      // note_local_delete answers false for a file the sync itself removed for a peer, so that
      // delete is not echoed to the room. It runs before the peers test because its bookkeeping
      // must happen in an empty room too.
      if (client.file_sync->note_local_delete(change->path) && !client.peers.empty()) {
        json::Value m = json::Value::object();
        m.set("kind", "delete");
        m.set("path", change->path);
        m.set("v", 1);
        client.send_data(std::nullopt, std::move(m));
      }
      continue;
    }
    // The known hash moves on even with nobody in the room.
    if (client.file_sync->note_local_change(change->path, change->hash) && !client.peers.empty()) {
      for (json::Value& part : file_part_messages(change->path, change->bytes)) {
        client.send_data(std::nullopt, std::move(part));
      }
    }
  }
}

namespace {

void read_host_server(CollabClient& c) {
  for (CollabOutput& out : drain_collab_output(c.host_server, c.last_child_error)) {
    if (out.kind == CollabOutput::Kind::Stopped) {
      if (c.host_server) c.stop_with_message(std::move(out.text));
      return;
    }
    auto line = json::parse(out.text);
    if (!line || !line->is_object() || json::string_member(*line, "type") != "ready") continue;
    const std::string pin = json::string_member(*line, "pin");
    if (pin.empty()) {
      c.stop_with_message("The server started without TLS");
      return;
    }
    c.pin = pin;
    if (!c.start() || !c.project_folder) continue;
    json::Value create = json::Value::object();
    create.set("key", session_key(*c.project_folder));
    const bool named = c.project_name && !trim_white_space(*c.project_name).empty();
    create.set("name", named ? *c.project_name : shared_project_folder_name(c.project_folder->string()));
    create.set("op", "create");
    create.set("owner_name", c.display_name);
    create.set("pin", pin);
    // The server is this editor's own child, so the member client reaches it over loopback,
    // whatever address other members use.
    create.set("server", "127.0.0.1:" + std::to_string(c.port));
    c.send_request(std::move(create));
  }
}

// A frame handles the member client's lines for about this long; the
// lines after wait, in order, for the next frame, so that a burst of file
// parts never makes one frame slow.
constexpr std::chrono::microseconds kLineBudget{1000};

void read_member_client(CollabClient& c) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // One line at a time, so that the clock is looked at after each: with lines of 400
    // microseconds the third ends at 1200 and the frame stops there. A single slow line still runs
    // to its end.
    std::vector<CollabOutput> taken = drain_collab_output(c.member_client, c.last_child_error, 1);
    if (taken.empty()) return;
    for (CollabOutput& out : taken) {
      if (out.kind == CollabOutput::Kind::Stopped) {
        if (c.member_client) c.stop_with_message(std::move(out.text));
        return;
      }
      if (out.ready) apply_collab_line(c, *out.ready);
      else handle_collab_client_line(c, out.text);
      // What a stopped child said after this line is nobody's any more.
      if (!c.member_client) return;
    }
    if (std::chrono::steady_clock::now() - start >= kLineBudget) return;
  }
}

}  // namespace

CollabFrame poll_collab_client(CollabClient& c, const std::optional<fs::path>& game_folder, bool& resume_checked,
                               const OpenProject& open) {
  CollabFrame frame;
  if (!resume_checked && game_folder) {
    // Set before the file is read, so a missing or unreadable one is not tried again each frame.
    resume_checked = true;
    const auto role = saved_session_role(collab_sessions_file(c), session_key(*game_folder));
    if (role && *role == "member") c.resume(*game_folder);
  }
  read_host_server(c);
  read_member_client(c);
  send_have_list(c);
  collect_file_sync(c);
  forward_file_changes(c);
  if (!c.changed_files.empty()) {
    c.changed_files.clear();
    frame.refresh_files = true;
  }
  if (c.file_sync) {
    for (PeerWrite& w : c.file_sync->take_peer_writes()) {
      const auto peer = c.peers.find(w.sender);
      // A peer may have left the room before its file was written; the name is then empty.
      frame.peer_files.push_back({w.sender, peer != c.peers.end() ? peer->second.name : std::string(), std::move(w.path)});
    }
  }
  if (c.copied_project) {
    const fs::path folder = std::move(*c.copied_project);
    // Cleared before the opening, so a copy that fails to open is tried once and not again every
    // frame.
    c.copied_project.reset();
    if (auto opened = open(folder); !opened) {
      frame.notices.push_back({opened.error().message, true});
      // The code is spent and the copy is whole: the Join dialog keeps
      // saying where it is after the notice has gone.
      std::string why = opened.error().message;
      // start_editor_on begins its error with the folder, which the status already names:
      // "/p/Game: No such file or directory" is cut to "No such file or directory".
      if (const std::string prefix = folder.string() + ": "; why.starts_with(prefix)) why.erase(0, prefix.size());
      c.set_status("The copy in " + folder.string() + " did not open: " + why + ". Open that folder to carry on.", true);
    } else {
      frame.opened_copy = true;
      frame.notices.push_back({"Opened " + folder.string(), false});
    }
  }
  return frame;
}

}  // namespace hv::editor
