#pragma once
// The item that undoes a changing command, from the command's arguments,
// its result and the entity's values before it: what the history records
// on the undo side of a removal or a spawn. The command rows know how each
// of their commands is undone; the history keeps their answers as items.

#include <functional>
#include <optional>
#include <string_view>

#include "editor/state/history.h"

namespace hv::editor {

// None when the command has no inverse or the facts it needs are missing.
using InverseItems = std::function<std::optional<HistoryItem>(
    std::string_view command, const json::Value& args, const json::Value& result, const json::Value* before)>;

// The engine row's inverse of the command, as a history item: set gives
// the earlier values of what it changed, spawn the removal of the new
// entity, remove a spawn of the entity from its earlier values (the id
// the item re-creates is the removed entity's).
std::optional<HistoryItem> row_inverse(std::string_view command, const json::Value& args, const json::Value& result,
                                       const json::Value* before);

}  // namespace hv::editor
