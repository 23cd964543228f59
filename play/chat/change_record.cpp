/*
 * Turns one finished tool call into a record, choosing the kind from the command name or, for
 * commands without a case of their own, from a string path in the arguments. An undo is stored
 * just when enough is known: set and remove need the earlier state, spawn needs the id in its
 * result. A call that fits no case stays a CommandRun.
 */
#include "play/chat/change_record.h"

#include "play/chat/chat_text.h"

namespace hv::play {

ChangeRecord make_change_record(std::size_t tool_index, std::string_view command, const json::Value& args,
                                const json::Value& result, const json::Value* earlier) {
  ChangeRecord record;
  record.tool_index = tool_index;
  record.command = std::string(command);
  auto id = json_unsigned(args.is_object() ? args.find("id") : nullptr);
  auto earlier_name = earlier ? json_name(*earlier) : std::nullopt;
  if (command == "set") {
    record.kind = ChangeRecordKind::EntityChanged;
    record.entity_id = id;
    if (args.is_object()) {
      for (const auto& m : args.members()) {
        if (m.name() != "id") record.changed_keys.emplace_back(m.name());
      }
    }
    // The earlier name wins over one in the arguments, so a rename is listed under the old name.
    // With neither, entity 7 reads #7.
    record.name = earlier_name.or_else([&] { return json_name(args); })
                      .value_or(id ? "#" + std::to_string(*id) : std::string("entity"));
    if (id && earlier && earlier->is_object()) {
      json::Value undo_args = json::Value::object();
      undo_args.set("id", *id);
      // Undo is all or nothing: if one changed key has no earlier value, restoring the others
      // would leave the entity half reverted.
      bool whole = true;
      for (const auto& key : record.changed_keys) {
        const json::Value* old = earlier->find(key);
        if (!old) {
          whole = false;
          break;
        }
        undo_args.set(key, *old);
      }
      if (whole) record.undo = UndoCommand{"set", std::move(undo_args)};
    }
    return record;
  }
  if (command == "spawn") {
    // Without an id in the result the record stays a CommandRun with no name and no undo.
    if (auto new_id = json_unsigned(result.is_object() ? result.find("id") : nullptr)) {
      record.kind = ChangeRecordKind::EntityAdded;
      record.entity_id = new_id;
      record.name = json_name(result).or_else([&] { return json_name(args); }).value_or("#" + std::to_string(*new_id));
      json::Value undo_args = json::Value::object();
      undo_args.set("id", *new_id);
      record.undo = UndoCommand{"remove", std::move(undo_args)};
    }
    return record;
  }
  if (command == "remove") {
    record.kind = ChangeRecordKind::EntityRemoved;
    record.entity_id = id;
    record.name = earlier_name.or_else([&] { return json_name(args); }).value_or("entities");
    if (earlier) record.undo = UndoCommand{"spawn", command_args_of(*earlier)};
    return record;
  }
  if (const json::Value* path = args.is_object() ? args.find("path") : nullptr; path && path->is_string()) {
    record.kind = ChangeRecordKind::FileWritten;
    record.path = std::string(path->as_string());
    const json::Value* created = result.is_object() ? result.find("created") : nullptr;
    record.created = created && created->is_bool() && created->as_bool();
  }
  return record;
}

}  // namespace hv::play
