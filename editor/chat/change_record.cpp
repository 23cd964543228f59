/*
 * Builds the review entry of one command from its row, arguments and result. The row's
 * entity_change is looked at first; only a command that changes no entity is then tested for a
 * `path` argument, and whatever matches neither stays CommandRun, the record's default.
 */
#include "editor/chat/change_record.h"

#include "editor/chat/chat_text.h"

namespace hv::editor {

ChangeRecord make_change_record(std::size_t tool_index, std::string_view command, const engine::CommandRow* row,
                                const json::Value& args, const json::Value& result, const json::Value* earlier) {
  ChangeRecord record;
  record.tool_index = tool_index;
  record.call = {std::string(command), args};
  // `earlier` is passed on even when it is null, so an inverse has to check it before use.
  if (row && row->inverse) record.undo = row->inverse(args, result, earlier);
  auto id = json_unsigned(args.is_object() ? args.find("id") : nullptr);
  auto earlier_name = earlier ? json_name(*earlier) : std::nullopt;
  switch (row ? row->entity_change : engine::EntityChange::None) {
    case engine::EntityChange::Changed:
      record.kind = ChangeRecordKind::EntityChanged;
      record.entity_id = id;
      if (args.is_object()) {
        for (const auto& m : args.members()) {
          // `id` says which entity is meant; the other arguments are what changed, so id, name and
          // color list name and color.
          if (m.name() != "id") record.changed_keys.emplace_back(m.name());
        }
      }
      // The name before the change comes first, so a renamed entity shows under its old name. With
      // no name at all, id 7 shows as "#7".
      record.name = earlier_name.or_else([&] { return json_name(args); })
                        .value_or(id ? "#" + std::to_string(*id) : std::string("entity"));
      return record;
    case engine::EntityChange::Added:
      // The new entity's id comes only from the result; without it the record goes back as a plain
      // CommandRun.
      if (auto new_id = json_unsigned(result.is_object() ? result.find("id") : nullptr)) {
        record.kind = ChangeRecordKind::EntityAdded;
        record.entity_id = new_id;
        record.name =
            json_name(result).or_else([&] { return json_name(args); }).value_or("#" + std::to_string(*new_id));
      }
      return record;
    case engine::EntityChange::Removed:
      record.kind = ChangeRecordKind::EntityRemoved;
      record.entity_id = id;
      record.name = earlier_name.or_else([&] { return json_name(args); }).value_or("entities");
      return record;
    case engine::EntityChange::None:
      break;
  }
  if (const json::Value* path = args.is_object() ? args.find("path") : nullptr; path && path->is_string()) {
    record.kind = ChangeRecordKind::FileWritten;
    record.path = std::string(path->as_string());
    const json::Value* created = result.is_object() ? result.find("created") : nullptr;
    record.created = created && created->is_bool() && created->as_bool();
  }
  return record;
}

}  // namespace hv::editor
