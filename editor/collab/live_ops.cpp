// Scene edits between this editor and the room: this editor's own edits
// coalesced and turned into ops, the host's ops applied on a member, and
// the entity ids translated on their way.

#include <charconv>

#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "editor/values/edit_calls.h"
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

// The row of a command a live room shares; null for any other.
const engine::CommandRow* shared_row(std::string_view name) {
  const engine::CommandRow* row = edit_row(name);
  return row && row->live_shared ? row : nullptr;
}

// What a call that changes fields changes them on: the entity its `id`
// names, or the scene when its row names none; none for an `id` that is
// no unsigned integer.
std::optional<std::uint64_t> fields_key(const engine::CommandRow& row, const json::Value& args) {
  if (!row.entity_args.id) return kLightingKey;
  return live_unsigned_member(args, "id");
}

std::optional<json::Value> same_unsigned(const json::Value& id) {
  if (!live_unsigned(&id)) return std::nullopt;
  return id;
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
  const engine::CommandRow* row = shared_row(name);
  if (!row) return;
  switch (row->edit) {
    case engine::EditForm::Fields:
      // A call that changes no field (a read of the values) is no edit.
      if (changed_fields(*row, args).empty()) return;
      if (auto key = fields_key(*row, args)) coalesce_edit(*key, name, args);
      return;
    case engine::EditForm::Stroke:
      if (!applied_dab(args)) return;
      [[fallthrough]];
    case engine::EditForm::Entities:
      // After what waits, so the room keeps the local order of edits.
      flush_outgoing();
      return send(name, args, std::nullopt);
    case engine::EditForm::Made:  // once the engine names the entity: forward_spawn
    case engine::EditForm::None: return;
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
  const engine::CommandRow* row = shared_row(name);
  if (!row) return;
  json::Value m = json::Value::object();
  m.set("kind", "op");
  m.set("cmd", name);
  if (row->edit == engine::EditForm::Entities) args = entity_args_only(*row, args);
  if (is_host) {
    // The room gets the call as this editor made it: the host's ids are the room's.
    if (!map_entity_args(*row, args, same_unsigned)) return;
    m.set("seq", ++seq_counter);
    m.set("from", self_id);
    m.set("n", 0);
    m.set("args", std::move(args));
    if (lid) m.set("id", *lid);
    return send_to(std::nullopt, std::move(m));
  }
  const std::uint64_t n = op_counter++;
  std::vector<std::pair<std::uint64_t, std::string>> fields;
  if (row->edit == engine::EditForm::Fields) {
    const std::optional<std::uint64_t> key = fields_key(*row, args);
    if (!key) return;
    for (std::string_view f : changed_fields(*row, args)) fields.emplace_back(*key, std::string(f));
  }
  const bool named = map_entity_args(*row, args, [&](const json::Value& id) -> std::optional<json::Value> {
    const std::optional<std::uint64_t> local = live_unsigned(&id);
    return local ? outgoing_entity_ref(*local) : std::nullopt;
  });
  if (!named) return;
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

namespace {

// The key this member's own field edits go by for a peer's field edit (the
// host's ids): the lighting's, or the local id of its entity; none for an
// entity this member does not know.
std::optional<std::uint64_t> own_fields_key(const LiveSession& s, const engine::CommandRow& row,
                                            const json::Value& args) {
  if (!row.entity_args.id) return kLightingKey;
  const auto id = live_unsigned_member(args, "id");
  if (!id) return std::nullopt;
  const auto local = s.host_to_local.find(*id);
  return local == s.host_to_local.end() ? std::nullopt : std::optional(local->second);
}

// The fields a waiting peer's edit shares with these, of this member's own
// edit, leave it.
void leave_fields(const LiveSession& s, LiveCommand& c, const std::vector<std::pair<std::uint64_t, std::string>>& fields) {
  const engine::CommandRow* row = shared_row(c.name);
  if (!row || row->edit != engine::EditForm::Fields || !c.args.is_object()) return;
  const std::optional<std::uint64_t> key = own_fields_key(s, *row, c.args);
  if (!key) return;
  for (const auto& [field_key, name] : fields)
    if (field_key == *key && name != "id") c.args.erase(name);
}

}  // namespace

bool leave_own_fields(const LiveSession& s, std::string_view name, json::Value& args) {
  const engine::CommandRow* row = shared_row(name);
  if (!row || row->edit != engine::EditForm::Fields) return true;
  if (const std::optional<std::uint64_t> key = own_fields_key(s, *row, args))
    drop_pending_fields(s, *key, args, row->entity_args.id ? std::optional<std::string_view>("id") : std::nullopt);
  return !changed_fields(*row, args).empty();
}

void apply_peer_command(LiveSession& s, const json::Value& m) {
  const std::uint64_t from = live_unsigned_member(m, "from").value_or(0);
  const json::Value* cmd_value = live_member(m, "cmd");
  const engine::CommandRow* row = cmd_value && cmd_value->is_string() ? shared_row(cmd_value->as_string()) : nullptr;
  if (!row) return;
  const std::string cmd(cmd_value->as_string());
  if (from == s.self_id) {
    const std::uint64_t n = live_unsigned_member(m, "n").value_or(0);
    if (auto it = s.op_fields.find(n); it != s.op_fields.end()) {
      // A peer's edit still waiting here came to the host before this one,
      // which the host ran after it: those fields keep this member's values.
      for (LiveCommand& c : s.command_queue)
        if (c.purpose.kind == LivePurposeKind::PeerOp) leave_fields(s, c, it->second);
      for (const auto& f : it->second) {
        auto count = s.pending_fields.find(f);
        if (count != s.pending_fields.end() && --count->second == 0) s.pending_fields.erase(count);
      }
      s.op_fields.erase(it);
    }
    if (row->edit == engine::EditForm::Made) {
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
  if (row->edit == engine::EditForm::Entities) args = entity_args_only(*row, args);
  // The host's ids stay until just before the command runs (map_entity_ids).
  if (!map_entity_args(*row, args, same_unsigned, kLiveRemoveIds)) return;
  switch (row->edit) {
    case engine::EditForm::Fields:
      if (!leave_own_fields(s, cmd, args)) return;
      break;
    case engine::EditForm::Made: {
      auto id = live_unsigned_member(m, "id");
      if (!id) return;
      purpose.kind = LivePurposeKind::MirrorSpawn;
      purpose.host_id = *id;
      break;
    }
    case engine::EditForm::Stroke:
      if (auto stroke = live_unsigned_member(args, "stroke")) args.set("stroke", peer_stroke(from, *stroke));
      break;
    case engine::EditForm::Entities:
    case engine::EditForm::None: break;
  }
  s.queue_command({from, cmd, std::move(args), std::move(purpose)});
}

bool LiveSession::map_entity_ids(PeerId sender, std::string_view name, json::Value& args) {
  const engine::CommandRow* row = shared_row(name);
  if (!row) return true;
  if (is_host) {
    return map_entity_args(*row, args, [&](const json::Value& ref) -> std::optional<json::Value> {
      auto host_id = resolve_member_ref(*this, sender, ref);
      return host_id ? std::optional(json::Value(*host_id)) : std::nullopt;
    });
  }
  // An entity the call removes leaves both maps.
  const bool removes = row->entity_change == engine::EntityChange::Removed;
  return map_entity_args(*row, args, [&](const json::Value& ref) -> std::optional<json::Value> {
    auto host_id = live_unsigned(&ref);
    if (!host_id) return std::nullopt;
    auto local = host_to_local.find(*host_id);
    if (local == host_to_local.end()) return std::nullopt;
    const std::uint64_t id = local->second;
    if (removes) {
      local_to_host.erase(id);
      host_to_local.erase(local);
    }
    return json::Value(id);
  });
}

}  // namespace hv::editor
