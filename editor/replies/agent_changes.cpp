#include "editor/replies/agent_changes.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "editor/chat/chat_session.h"
#include "editor/state/editor_state.h"
#include "editor/values/edit_calls.h"

namespace hv::editor {

namespace {

// Whether a call changes the world the scene is written from: its row edits
// or changes an entity; a call of several commands, when one of them does.
bool changes_scene(const engine::CommandCall& call) {
  if (const engine::CommandRow* row = edit_row(call.command))
    if (row->edit != engine::EditForm::None || row->entity_change != engine::EntityChange::None) return true;
  const json::Value* commands = call.args.is_object() ? call.args.find("commands") : nullptr;
  if (!commands || !commands->is_array()) return false;
  return std::any_of(commands->items().begin(), commands->items().end(), [](const json::Value& c) {
    const std::string name = json::string_member(c, "cmd");
    return !name.empty() && changes_scene({name, c});
  });
}

std::string change_label(const ChangeRecord& c) {
  switch (c.kind) {
    case ChangeRecordKind::EntityChanged: return "Agent: Edit " + c.name;
    case ChangeRecordKind::EntityAdded: return "Agent: Add " + c.name;
    case ChangeRecordKind::EntityRemoved: return "Agent: Delete " + c.name;
    case ChangeRecordKind::FileWritten:
    case ChangeRecordKind::CommandRun: break;
  }
  return "Agent: " + c.call.command;
}

void take_in(EditorState& s, ChangeRecord& c) {
  c.noted = true;
  if (c.kind == ChangeRecordKind::FileWritten || !changes_scene(c.call) || !s.world_in_edit_mode()) return;
  ++s.edit_generation;
  const std::optional<uint64_t> made = c.kind == ChangeRecordKind::EntityAdded ? c.entity_id : std::nullopt;
  std::optional<HistoryEntry> entry;
  if (c.undo) entry = outside_edit_entry(s.history, change_label(c), c.call, *c.undo, made);
  if (!entry) {
    // Unsaved all the same; the world under the redo list is not the one it knew.
    ++s.history.change_count;
    s.history.redo.clear();
    return;
  }
  entry->agent_change = c.serial;
  s.history.push(std::move(*entry), s.now());
  s.history.entries.back().recorded_at = s.history.change_count;
  c.in_history = true;
}

void take_out(EditorState& s, const ChangeRecord& c) {
  History& h = s.history;
  const auto of_it = [&](const HistoryEntry& e) { return e.agent_change == c.serial; };
  if (!h.entries.empty() && of_it(h.entries.back()) && h.change_count == h.entries.back().recorded_at) {
    // Nothing came after it: the scene is as it was before the change.
    h.change_count = h.entries.back().recorded_at - 1;
    h.entries.pop_back();
  } else {
    std::erase_if(h.entries, of_it);
    std::erase_if(h.redo, of_it);
    ++h.change_count;
  }
  h.last_push.reset();
  ++s.edit_generation;
  // An autosave written since holds the change: it goes, or is written again.
  if (s.autosaved_change_count != 0) {
    if (!s.scene_unsaved()) {
      // This run's own autosave, by its path: not an earlier session's
      // offer that it set aside.
      json::Value args = json::Value::object();
      args.set("action", "discard");
      if (s.autosave_path) args.set("path", *s.autosave_path);
      s.send_command({ReplyKind::AutosaveSave}, "autosave", std::move(args));
      s.autosaved_change_count = 0;
    } else {
      s.autosaved_change_count = std::numeric_limits<uint64_t>::max();
    }
  }
}

// The history id of the one entity a step of the agent's names: the one its
// redo makes, else the one its call names.
std::optional<uint64_t> step_entity(const HistoryEntry& e) {
  if (e.after.size() != 1) return std::nullopt;
  if (e.after[0].brings_back) return e.after[0].brings_back;
  const engine::CommandRow* row = edit_row(e.after[0].call.command);
  const std::vector<uint64_t> named = row ? named_entity_ids(*row, e.after[0].call.args) : std::vector<uint64_t>{};
  if (named.size() != 1) return std::nullopt;
  return named.front();
}

// A change whose step the editor undoes is reverted as the review shows it,
// and waits for a decision again once redone; the entities it names may
// have come back under new ids, so its undo and its entity follow the step.
// While the game plays, the history is the play session's: the review waits
// for the edit mode's.
void follow_history(EditorState& s, ChangeRecord& c) {
  if (!c.in_history || !s.world_in_edit_mode() || s.history_at_play) return;
  const History& h = s.history;
  const auto of_it = [&](const HistoryEntry& e) { return e.agent_change == c.serial; };
  const auto done = std::find_if(h.entries.begin(), h.entries.end(), of_it);
  const bool undone = std::any_of(h.redo.begin(), h.redo.end(), of_it);
  const bool open = c.state == ReviewState::Pending || c.state == ReviewState::Failed;
  if (done == h.entries.end() && !undone) {
    // Gone from the history (a new edit after its undo, or too old): what
    // the review shows now stays.
    c.in_history = false;
    c.undone_from.reset();
    return;
  }
  if (undone) {
    if (open) c.undone_from = std::exchange(c.state, ReviewState::Reverted);
    return;
  }
  // Redone: the entity it brought back is known by its new id once the
  // game has answered.
  if (s.has_pending(ReplyKind::Respawn)) return;
  if (c.undone_from) c.state = *std::exchange(c.undone_from, std::nullopt);
  if (c.state != ReviewState::Pending && c.state != ReviewState::Failed) return;
  if (c.entity_id)
    if (std::optional<uint64_t> entity = step_entity(*done)) c.entity_id = h.live_id(*entity);
  // An undo of several calls names no entity by id (it makes them again).
  if (done->before.size() == 1) c.undo = replay_call(h, done->before[0]);
}

void take_changes_of(EditorState& s, ChatSession& session) {
  for (ChangeRecord& c : session.changes) {
    if (!c.noted) take_in(s, c);
    follow_history(s, c);
    if (c.in_history && c.state == ReviewState::Reverted && !c.undone_from) {
      c.in_history = false;
      take_out(s, c);
    }
  }
}

}  // namespace

void take_agent_changes(EditorState& s) {
  ChatSession* chat = s.chat.get();
  if (!chat) return;
  take_changes_of(s, *chat);
  for (Subagent& sub : chat->subagents)
    if (sub.session) take_changes_of(s, *sub.session);
}

}  // namespace hv::editor
