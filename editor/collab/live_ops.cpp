// Scene edits between this editor and the room: this editor's own edits
// coalesced and turned into ops, the host's ops applied on a member, and
// the entity ids translated on their way.

#include <charconv>

#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "json/text/writer.h"

namespace hv::editor {

namespace {

std::optional<std::uint64_t> member_ref_number(std::string_view text) {
  if (!text.starts_with("m:")) return std::nullopt;
  std::string_view digits = text.substr(2);
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

bool is_live(const LiveSession& s) { return s.is_host || s.scene.state == SceneState::Live; }

// The entities a local "remove" takes: the unsigned elements of "ids" when
// it is an array, else its one "id".
std::vector<std::uint64_t> removed_ids(const json::Value& args) {
  std::vector<std::uint64_t> ids;
  if (const json::Value* list = live_member(args, "ids"); list && list->is_array()) {
    for (const json::Value& e : list->items())
      if (auto id = live_unsigned(&e)) ids.push_back(*id);
  } else if (auto id = live_unsigned_member(args, "id")) {
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace

bool is_entity_ref(const json::Value& ref) {
  if (ref.kind() == json::Kind::PosInt) return true;
  return ref.is_string() && member_ref_number(ref.as_string()).has_value();
}

std::optional<std::uint64_t> resolve_member_ref(const LiveSession& s, PeerId sender, const json::Value& ref) {
  if (auto id = live_unsigned(&ref)) return id;
  if (!ref.is_string()) return std::nullopt;
  auto lid = member_ref_number(ref.as_string());
  if (!lid) return std::nullopt;
  auto it = s.member_lids.find({sender, *lid});
  if (it == s.member_lids.end()) return std::nullopt;
  return it->second;
}

void LiveSession::forward_local_command(std::string_view name, const json::Value& args) {
  if (!is_live(*this)) return;
  if (name == "set") {
    if (auto id = live_unsigned_member(args, "id")) coalesce_edit(*id, name, args);
  } else if (name == "lighting") {
    coalesce_edit(kLightingKey, name, args);
  } else if (name == "paint" || name == "sculpt") {
    const json::Value* apply = live_member(args, "apply");
    if (!apply || !apply->is_bool() || !apply->as_bool()) return;
    flush_outgoing();
    send(name, args, std::nullopt);
  } else if (name == "remove") {
    flush_outgoing();
    send(name, args, std::nullopt);
  }
}

void LiveSession::coalesce_edit(std::uint64_t key, std::string_view name, const json::Value& args) {
  for (PendingEdit& e : pending_edits) {
    if (e.key != key) continue;
    if (!e.args.is_object() || !args.is_object()) break;
    for (const json::Member& m : args.members()) e.args.set(m.name(), m.value);
    return;
  }
  pending_edits.push_back({std::string(name), key, args});
}

void LiveSession::flush_outgoing() {
  std::vector<PendingEdit> taken = std::move(pending_edits);
  pending_edits.clear();
  for (PendingEdit& e : taken) send(e.name, std::move(e.args), std::nullopt);
}

std::optional<json::Value> LiveSession::outgoing_entity_ref(std::uint64_t local_id) const {
  if (auto it = local_to_host.find(local_id); it != local_to_host.end()) return json::Value(it->second);
  if (announced_lids.contains(local_id)) return json::Value("m:" + std::to_string(local_id));
  return std::nullopt;
}

void LiveSession::send(std::string_view name, json::Value args, std::optional<std::uint64_t> lid) {
  json::Value m = json::Value::object();
  m.set("kind", "op");
  m.set("cmd", name);
  if (is_host) {
    // Peers take a removal only as a list of ids; the editor removes one
    // entity by its "id".
    if (name == "remove") {
      json::Value ids = json::Value::array();
      for (std::uint64_t id : removed_ids(args)) ids.push_back(id);
      if (ids.empty()) return;
      args = json::Value::object();
      args.set("ids", std::move(ids));
    }
    m.set("seq", ++seq_counter);
    m.set("from", self_id);
    m.set("n", 0);
    m.set("args", std::move(args));
    if (lid) m.set("id", *lid);
    return send_to(std::nullopt, std::move(m));
  }
  const std::uint64_t n = op_counter++;
  std::vector<std::pair<std::uint64_t, std::string>> fields;
  if (name == "set") {
    auto local = live_unsigned_member(args, "id");
    if (!local) return;
    auto ref = outgoing_entity_ref(*local);
    if (!ref) return;
    args.set("id", std::move(*ref));
    for (const json::Member& f : args.members())
      if (f.name() != "id") fields.emplace_back(*local, std::string(f.name()));
  } else if (name == "remove") {
    json::Value refs = json::Value::array();
    for (std::uint64_t local : removed_ids(args))
      if (auto ref = outgoing_entity_ref(local)) refs.push_back(std::move(*ref));
    if (refs.empty()) return;
    args = json::Value::object();
    args.set("ids", std::move(refs));
  } else if (name == "lighting") {
    for (const json::Member& f : args.members()) fields.emplace_back(kLightingKey, std::string(f.name()));
  }
  for (const auto& f : fields) ++pending_fields[f];
  op_fields[n] = std::move(fields);
  m.set("n", n);
  m.set("args", std::move(args));
  if (lid) {
    m.set("lid", *lid);
    announced_lids.insert(*lid);
  }
  send_to(host_member, std::move(m));
}

void LiveSession::forward_spawn(std::uint64_t new_id, const json::Value& args) {
  if (!is_live(*this)) return;
  flush_outgoing();
  send("spawn", args, new_id);
}

void live_batch_message(std::optional<PeerId> to, std::vector<json::Value> items, std::vector<LiveOutgoing>& out) {
  if (items.empty()) return;
  if (items.size() == 1) return out.push_back({to, std::move(items.front())});
  json::Value batch = json::Value::object();
  batch.set("kind", "batch");
  batch.set("v", 1);
  json::Value list = json::Value::array();
  for (json::Value& item : items) list.push_back(std::move(item));
  batch.set("items", std::move(list));
  out.push_back({to, std::move(batch)});
}

std::vector<LiveOutgoing> group_live_messages(std::vector<LiveOutgoing> queue) {
  std::vector<LiveOutgoing> out;
  std::vector<json::Value> group;
  std::optional<PeerId> target;
  std::size_t bytes = 0;
  for (LiveOutgoing& item : queue) {
    const std::size_t size = json::to_text(item.message).size();
    if (!group.empty() && (item.to != target || bytes + size > kLiveSendGroupBytes)) {
      live_batch_message(target, std::move(group), out);
      group.clear();
      bytes = 0;
    }
    target = item.to;
    bytes += size;
    group.push_back(std::move(item.message));
  }
  live_batch_message(target, std::move(group), out);
  return out;
}

void drop_pending_fields(const LiveSession& s, std::uint64_t key, json::Value& args,
                         std::optional<std::string_view> skipped) {
  if (!args.is_object() || args.empty()) return;
  std::vector<std::string> gone;
  for (const json::Member& m : args.members()) {
    if (skipped && m.name() == *skipped) continue;
    if (s.pending_fields.contains({key, std::string(m.name())})) gone.emplace_back(m.name());
  }
  for (const std::string& name : gone) args.erase(name);
}

void apply_peer_command(LiveSession& s, const json::Value& m) {
  const std::uint64_t from = live_unsigned_member(m, "from").value_or(0);
  const json::Value* cmd_value = live_member(m, "cmd");
  if (!cmd_value || !cmd_value->is_string() || !is_live_edit_command(cmd_value->as_string())) return;
  const std::string cmd(cmd_value->as_string());
  if (from == s.self_id) {
    const std::uint64_t n = live_unsigned_member(m, "n").value_or(0);
    if (auto it = s.op_fields.find(n); it != s.op_fields.end()) {
      for (const auto& f : it->second) {
        auto count = s.pending_fields.find(f);
        if (count != s.pending_fields.end() && --count->second == 0) s.pending_fields.erase(count);
      }
      s.op_fields.erase(it);
    }
    if (cmd == "spawn") {
      auto id = live_unsigned_member(m, "id");
      auto lid = live_unsigned_member(m, "lid");
      if (id && lid) {
        s.announced_lids.erase(*lid);
        s.host_to_local[*id] = *lid;
        s.local_to_host[*lid] = *id;
      }
    }
    return;
  }
  const json::Value* given = live_member(m, "args");
  if (!given || !given->is_object() || json::to_text(*given).size() > kLiveArgsBytes) return;
  json::Value args = *given;
  LivePurpose purpose{LivePurposeKind::PeerOp, from};
  if (cmd == "set") {
    auto id = live_unsigned_member(args, "id");
    if (!id) return;
    if (auto local = s.host_to_local.find(*id); local != s.host_to_local.end()) {
      drop_pending_fields(s, local->second, args, "id");
    }
    if (args.size() < 2) return;
  } else if (cmd == "lighting") {
    drop_pending_fields(s, kLightingKey, args, std::nullopt);
    if (args.empty()) return;
  } else if (cmd == "spawn") {
    auto id = live_unsigned_member(m, "id");
    if (!id) return;
    purpose.kind = LivePurposeKind::MirrorSpawn;
    purpose.host_id = *id;
  } else if (cmd == "remove") {
    json::Value ids = json::Value::array();
    if (const json::Value* given_ids = args.find("ids"); given_ids && given_ids->is_array()) {
      for (const json::Value& e : given_ids->items()) {
        if (ids.size() == kLiveRemoveIds) break;
        if (live_unsigned(&e)) ids.push_back(e);
      }
    }
    if (ids.empty()) return;
    args = json::Value::object();
    args.set("ids", std::move(ids));
  } else if (auto stroke = live_unsigned_member(args, "stroke")) {  // paint, sculpt
    args.set("stroke", peer_stroke(from, *stroke));
  }
  s.queue_command({from, cmd, std::move(args), std::move(purpose)});
}

bool LiveSession::map_entity_ids(PeerId sender, std::string_view name, json::Value& args) {
  if (name != "set" && name != "remove") return true;
  if (name == "set") {
    json::Value* id = args.is_object() ? args.find("id") : nullptr;
    if (!id) return false;
    if (is_host) {
      auto host_id = resolve_member_ref(*this, sender, *id);
      if (!host_id) return false;
      *id = json::Value(*host_id);
      return true;
    }
    auto host_id = live_unsigned(id);
    if (!host_id) return false;
    auto local = host_to_local.find(*host_id);
    if (local == host_to_local.end()) return false;
    *id = json::Value(local->second);
    return true;
  }
  json::Value* ids = args.is_object() ? args.find("ids") : nullptr;
  if (!ids || !ids->is_array()) return false;
  json::Value mapped = json::Value::array();
  for (const json::Value& e : ids->items()) {
    if (is_host) {
      if (auto host_id = resolve_member_ref(*this, sender, e)) mapped.push_back(*host_id);
      continue;
    }
    auto host_id = live_unsigned(&e);
    if (!host_id) continue;
    auto local = host_to_local.find(*host_id);
    if (local == host_to_local.end()) continue;
    mapped.push_back(local->second);
    local_to_host.erase(local->second);
    host_to_local.erase(local);
  }
  if (mapped.empty()) return false;
  *ids = std::move(mapped);
  return true;
}

}  // namespace hv::editor
