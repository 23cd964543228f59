#pragma once
// One change the agent's tool call made to the open game or the project,
// kept for the user to review: the plain call that made it, and the call
// that undoes it (its row's inverse) when the earlier state is known.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_row.h"
#include "json/value/value.h"

namespace hv::editor {

enum class ChangeRecordKind { EntityChanged, EntityAdded, EntityRemoved, FileWritten, CommandRun };
enum class ReviewState { Pending, Kept, Reverting, Reverted, Failed };

// The engine command that reverts the change, from the command's row.
using UndoCommand = engine::CommandCall;

struct ChangeRecord {
  ChangeRecordKind kind = ChangeRecordKind::CommandRun;
  std::optional<std::uint64_t> entity_id;
  std::string name;                       // the entity's name, for entity kinds
  std::vector<std::string> changed_keys;  // EntityChanged
  std::string path;                       // FileWritten
  bool created = false;                   // FileWritten
  std::optional<UndoCommand> undo;
  ReviewState state = ReviewState::Pending;
  std::string revert_error;  // with ReviewState::Failed
  std::size_t tool_index = 0;
  engine::CommandCall call;
  // The call that made the change failed after it had done part of its
  // work (code that ran until its error, a batch that stopped at one of its
  // commands): what it did before stays in the game.
  bool call_failed = false;
  // The editor's side: a number no other record of this run has, whether
  // the editor has taken the record in, and whether its undo history holds
  // the change (taken out again once the change is reverted).
  std::uint64_t serial = 0;
  bool noted = false;
  bool in_history = false;
  // The state the record waited for a decision in when the editor's undo
  // took the change back: it shows as reverted until a redo gives it back.
  std::optional<ReviewState> undone_from;
};

// The change a command made, reviewed as its row says: an entity changed,
// added or removed, a file written (any command whose arguments name a
// `path`), or a command that ran; with the row's undo where it has one.
// `row` is null for a command no row has.
ChangeRecord make_change_record(std::size_t tool_index, std::string_view command, const engine::CommandRow* row,
                                const json::Value& args, const json::Value& result, const json::Value* earlier);

}  // namespace hv::editor
