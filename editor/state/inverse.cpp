/*
 * Turns the undo call that a command's row builds into a history item, for undo calls that are a
 * set, a remove or a spawn; other commands give none.
 */
#include "editor/state/inverse.h"

#include "editor/values/command_args.h"
#include "engine/agent/channel_commands.h"

namespace hv::editor {

std::optional<HistoryItem> row_inverse(std::string_view command, const json::Value& args, const json::Value& result,
                                       const json::Value* before) {
  const engine::CommandRow* row = engine::engine_commands().find(command);
  if (!row || !row->inverse) return std::nullopt;
  std::optional<engine::CommandCall> undo = row->inverse(args, result, before);
  if (!undo) return std::nullopt;
  const std::optional<uint64_t> id = unsigned_member(undo->args, "id");
  if (undo->command == "set" && id) return item::Set{*id, command_args_of(undo->args)};
  if (undo->command == "remove" && id) return item::Remove{*id};
  // The id comes from the original call's arguments, as it names the entity that went away and has
  // to be brought back.
  if (undo->command == "spawn")
    if (const std::optional<uint64_t> gone = unsigned_member(args, "id"))
      return item::Spawn{*gone, command_args_of(undo->args)};
  return std::nullopt;
}

}  // namespace hv::editor
