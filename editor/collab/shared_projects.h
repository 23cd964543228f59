#pragma once
// The rules a collaboration session applies to its shared project: members
// and room peers read from the child's messages, where a joined project's
// copy goes and what it is called, how a folder's saved session is keyed,
// which files only the owner may change while code edits are off, and the
// "have" and "skipped" lists of a copy.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/collab/sync_sending.h"
#include "json/value/value.h"

namespace hv::editor {

struct CollabClient;
struct ProjectMember;

ProjectMember members_from_json(const json::Value& value);
// Adds or replaces the peer of a peer object; this engine's own id and an
// object without an id are left out.
void add_room_peer(CollabClient& client, const json::Value& peer);

// A project name made safe as a folder name ("Shared Project" when nothing
// usable is left).
std::string shared_project_folder_name(std::string_view text);
// "Halvern Projects" in the Documents folder (else the home folder, else ".").
std::filesystem::path shared_projects_folder();
// `base` joined with the project's folder name, or that name followed by
// " 2", " 3" ..., the first for which nothing exists (links not followed).
std::filesystem::path free_project_folder(const std::filesystem::path& base, std::string_view project_name);
// The folder's absolute path as text, by text (links not resolved), the key
// of its saved session.
std::string session_key(const std::filesystem::path& folder);

// game.json at the project's top, and every .toml, .rs, .go, .mod and .sum.
bool is_protected_code_path(std::string_view path);
// Those and the scripts (.luau, .lua, .rhai): files whose content runs as
// code on a member's computer.
bool runs_code(std::string_view path);

// A "have" object: sync path -> content hash (hexadecimal text).
HaveMap parse_have_list(const json::Value& have);
// A "skipped" list: (path, size) of each well-formed element, in order.
std::vector<std::pair<std::string, std::uint64_t>> parse_skipped_list(const json::Value& skipped);
// The "have" object of the files in `project` (each hash 16 lower-case
// hexadecimal digits; an empty object when its text would pass 800,000
// bytes), with the walk it was made from.
HaveList local_have_walk(const std::filesystem::path& project);
// The same made on a thread of its own ("collab-have"), since reading and
// hashing a whole project would hold up frames; it comes once on the
// channel. Nothing when the thread cannot start.
std::optional<ChannelReceiver<HaveList>> start_local_have_list(const std::filesystem::path& project);
// "want_files" with the list, its walk kept as the change scanner's baseline.
void send_want_files(CollabClient& client, HaveList list);
// "want_files" with `have` to the owner peer of this connection.
void send_want_files(CollabClient& client, json::Value have);
// A resumed member's "want_files", once its list is made.
void send_have_list(CollabClient& client);

// The end of a copy: "files_done" from the owner while copying.
void finish_project_copy(CollabClient& client, const json::Value& payload);
// A resumed member's status line, in step with the host: the files this
// connection wrote, and the copies it kept below the conflicts folder of
// this member's own work, files the host's replaced and scenes the host's
// took the place of.
void set_up_to_date_status(CollabClient& client);

}  // namespace hv::editor
