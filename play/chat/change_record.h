#pragma once
// One change the agent's tool call made to the open game or the project,
// kept for the user to review, with the engine command that undoes it when
// the earlier state is known.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

enum class ChangeRecordKind { EntityChanged, EntityAdded, EntityRemoved, FileWritten, CommandRun };
enum class ReviewState { Pending, Reverting, Reverted, Failed };

struct UndoCommand {
  std::string command;
  json::Value args;

  bool operator==(const UndoCommand&) const = default;
};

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
  std::string command;
};

ChangeRecord make_change_record(std::size_t tool_index, std::string_view command, const json::Value& args,
                                const json::Value& result, const json::Value* earlier);

}  // namespace hv::play
