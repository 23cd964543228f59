/*
 * Supports joining a shared project: reads members and peers from JSON, picks a local folder,
 * decides which paths count as code, and runs the exchange that copies the files. For that copy, a
 * background thread hashes the local files, send_have_list polls for its result, and
 * send_want_files sends the hashes to client.have_owner. The walk behind those hashes waits in
 * client.scan_baseline until finish_project_copy hands it to the change scanner. Joining by code
 * ends with the copy, while the other modes go live.
 */
#include "editor/collab/shared_projects.h"

#include <sys/stat.h>

#include <cstdio>

#include "editor/collab/collab_client.h"
#include "editor/collab/file_sync.h"
#include "editor/collab/sync_paths.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::editor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPeerNameChars = 64;
constexpr std::size_t kHaveBytes = 800'000;
constexpr std::size_t kHaveThreadStack = std::size_t{1} << 20;


// Drops C0 controls, DEL and C1 controls, plus the punctuation that Windows forbids in file names.
// The slash is among them, so a project name can't add a path level.
bool removed_from_folder_names(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}

}  // namespace

ProjectMember members_from_json(const json::Value& value) {
  ProjectMember m;
  m.id = json::string_member(value, "id");
  m.name = json::string_member(value, "name");
  const json::Value* role = value.is_object() ? value.find("role") : nullptr;
  // Ownership needs the exact string "owner"; a missing role, another type or another spelling
  // gives an ordinary member.
  m.owner = role && role->is_string() && role->as_string() == "owner";
  const json::Value* online = value.is_object() ? value.find("online") : nullptr;
  m.online = online && online->is_bool() && online->as_bool();
  return m;
}

void add_room_peer(CollabClient& client, const json::Value& peer) {
  const json::Value* id = peer.is_object() ? peer.find("id") : nullptr;
  if (!id || id->kind() != json::Kind::PosInt) return;
  const std::uint64_t peer_id = id->number().u;
  if (client.self_id && *client.self_id == peer_id) return;
  RoomPeer entry;
  entry.name = std::string(first_chars(json::string_member(peer, "name"), kPeerNameChars));
  entry.member_id = json::string_member(peer, "member");
  const json::Value* role = peer.find("role");
  entry.owner = role && role->is_string() && role->as_string() == "owner";
  // A repeated id replaces the earlier entry, so a peer announced twice is still listed once.
  client.peers[peer_id] = std::move(entry);
}

std::string shared_project_folder_name(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t len = decode_utf8(text, i, c);
    if (len == 0) {
      // A byte that doesn't decode becomes U+FFFD and the scan moves on by one byte, so the valid
      // text after it is kept.
      kept += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (!removed_from_folder_names(c)) kept.append(text.substr(i, len));
    i += len;
  }
  std::string_view name = trim_white_space(kept);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  // Removing dots can expose white space that stood before them: "Game ." becomes "Game " and then
  // "Game".
  name = trim_white_space(name);
  // A name made only of dots is empty by now. A leading dot would make a hidden folder, and device
  // names are reserved on Windows, so these share the fallback.
  if (name.empty() || name.front() == '.' || is_device_name(name)) return "Shared Project";
  return std::string(name);
}

fs::path shared_projects_folder() {
  fs::path base = documents_folder();
  if (base.empty()) base = home_folder();
  if (base.empty()) base = ".";
  return base / "Halvern Projects";
}

// Only finds a name and creates nothing. With "Game" and "Game 2" present it returns "Game 3".
fs::path free_project_folder(const fs::path& base, std::string_view project_name) {
  const std::string name = shared_project_folder_name(project_name);
  for (int n = 1;; ++n) {
    const fs::path candidate = base / (n == 1 ? name : name + " " + std::to_string(n));
    // lstat doesn't follow links, so a dangling link still counts as a taken name.
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
}

std::string session_key(const fs::path& folder) {
  // An empty path stays empty; joined to the current folder it would get the key of that folder.
  if (folder.empty()) return lossy_utf8(folder.string());
  std::error_code ec;
  fs::path absolute = folder.is_absolute() ? folder : fs::current_path(ec) / folder;
  if (ec) return lossy_utf8(folder.string());
  // "." and ".." go by text, links stay as they are; no trailing separator.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return lossy_utf8(text);
}

bool is_protected_code_path(std::string_view path) {
  const std::string lower = ascii_lower(path);
  // The whole path is compared, so this matches game.json at the project's root and not one in a
  // subfolder.
  if (lower == "game.json") return true;
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view type = std::string_view(lower).substr(dot + 1);
  return type == "toml" || type == "rs" || type == "go" || type == "mod" || type == "sum";
}

// Wider than is_protected_code_path, adding script files. host_accept_text_op asks this before it
// takes a peer's edit, and without the host's leave answers with the unchanged document.
bool runs_code(std::string_view path) {
  if (is_protected_code_path(path)) return true;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view type = path.substr(dot + 1);
  return ascii_iequals(type, "luau") || ascii_iequals(type, "lua") || ascii_iequals(type, "rhai");
}

// Turns each hexadecimal string into a 64-bit hash, so "ff" gives 15, then 15 * 16 + 15 = 255. An
// entry that is not a string, is empty or has a bad digit is left out alone; the others still
// count.
HaveMap parse_have_list(const json::Value& have) {
  HaveMap out;
  if (!have.is_object()) return out;
  for (const json::Member& m : have.members()) {
    if (!m.value.is_string()) continue;
    std::string_view hex = m.value.as_string();
    if (hex.starts_with('+')) hex.remove_prefix(1);
    if (hex.empty()) continue;
    std::uint64_t value = 0;
    bool ok = true;
    for (char c : hex) {
      int digit = 0;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else { ok = false; break; }
      // Tested before the shift, while the top four bits are still there to see. Leading zeros
      // pass, so the limit is on the value and not on the number of digits.
      if (value >> 60) {
        ok = false;  // a 65th bit
        break;
      }
      value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    if (ok) out[std::string(m.name())] = value;
  }
  return out;
}

std::vector<std::pair<std::string, std::uint64_t>> parse_skipped_list(const json::Value& skipped) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  if (!skipped.is_array()) return out;
  for (const json::Value& e : skipped.items()) {
    if (!e.is_object()) continue;
    const json::Value* path = e.find("path");
    const json::Value* size = e.find("size");
    if (!path || !path->is_string() || !size || size->kind() != json::Kind::PosInt) continue;
    out.emplace_back(std::string(path->as_string()), size->number().u);
  }
  return out;
}

HaveList local_have_walk(const fs::path& project) {
  HaveList list{json::Value::object(), collect_sync_files(project)};
  json::Value& have = list.have;
  // Starts with the two braces of the object. Each entry then adds its path, 16 digits, four
  // quotes, a colon and a comma: a path of 5 bytes adds 27.
  std::size_t bytes = 2;
  for (const auto& [path, stamp] : list.walk) {
    if (stamp.size > kSyncFileBytes) continue;
    // Reading one byte past the limit reveals a file that has grown since the walk noted its size.
    auto content = read_file_no_link(project / path, kSyncFileBytes + 1);
    if (!content || content->size() > kSyncFileBytes) continue;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(content_hash(*content)));
    // "path":"hash", with its comma; a path that needs escapes only grows.
    bytes += path.size() + 16 + 6;
    if (bytes > kHaveBytes) break;
    have.set(path, std::string_view(hex, 16));
  }
  // The list goes out whole or empty, never cut short. The second test measures the real text,
  // since escapes can make it longer than the estimate. list.walk is kept in either case.
  if (bytes > kHaveBytes || json::to_text(have).size() > kHaveBytes) have = json::Value::object();
  return list;
}

std::optional<ChannelReceiver<HaveList>> start_local_have_list(const fs::path& project) {
  auto [sender, receiver] = make_channel<HaveList>();
  // The thread is detached, so it takes its own copy of the path and owns the sender; nothing in
  // it refers to the caller's variables.
  const Status started = spawn_detached(kHaveThreadStack, [project, sender = std::move(sender)] {
    set_thread_name("collab-have");
    sender.send(local_have_walk(project));
  });
  if (!started) return std::nullopt;
  return std::move(receiver);
}

void send_want_files(CollabClient& client, json::Value have) {
  json::Value want = json::Value::object();
  want.set("have", std::move(have));
  want.set("kind", "want_files");
  want.set("v", 1);
  client.send_data(client.have_owner, std::move(want));
}

void send_want_files(CollabClient& client, HaveList list) {
  client.scan_baseline = std::move(list.walk);
  send_want_files(client, std::move(list.have));
}

// Doesn't wait: while the walk runs it returns at once and must be called again. Clearing
// pending_have before sending makes the request go out once per walk.
void send_have_list(CollabClient& client) {
  if (!client.pending_have) return;
  std::optional<HaveList> list = client.pending_have->try_recv();
  if (!list && !client.pending_have->ended()) return;
  client.pending_have.reset();
  if (list) return send_want_files(client, std::move(*list));
  // The walk ended without delivering a list. An empty one is sent so that the join still goes on,
  // and scan_baseline is left untouched.
  send_want_files(client, json::Value::object());
}

void finish_project_copy(CollabClient& client, const json::Value& payload) {
  const json::Value* skipped = payload.is_object() ? payload.find("skipped") : nullptr;
  client.skipped_files = parse_skipped_list(skipped ? *skipped : json::Value());
  // Read before client.stop() below, so the status can still report the count.
  const std::uint64_t written = client.file_sync ? client.file_sync->files_written() : 0;
  if (client.mode == CollabMode::JoinByCode) {
    client.copied_project = client.project_folder;
    client.stop();
    client.phase = CollabPhase::Idle;
    client.set_status("Copied " + std::to_string(written) + " files", false);
    return;
  }
  client.phase = CollabPhase::Live;
  if (client.project_folder) {
    if (client.change_scanner) client.change_scanner->stop();
    ScanOptions options;
    // Taking the baseline out leaves nullopt behind, so a later scanner can't start from an
    // outdated walk.
    options.baseline = std::exchange(client.scan_baseline, std::nullopt);
    client.change_scanner = start_change_scanner(*client.project_folder, std::move(options));
  }
  set_up_to_date_status(client);
}

void set_up_to_date_status(CollabClient& client) {
  const std::uint64_t written = client.file_sync ? client.file_sync->files_written() : 0;
  // Adds replaced files and replaced scenes: 2 kept copies and 1 kept scene are reported as 3.
  // Either source may be absent and then counts as zero.
  const std::size_t kept = (client.file_sync ? client.file_sync->kept_copies().size() : 0) +
                           (client.live ? client.live->scenes_kept : 0);
  std::string text = "Up to date: " + std::to_string(written) + " files changed";
  if (kept != 0) text += ", " + std::to_string(kept) + " replaced copies kept in .halvern/collab-conflicts";
  client.set_status(std::move(text), false);
}

}  // namespace hv::editor
