#pragma once
// The item that undoes a changing command, from the command's arguments,
// its result and the entity's values before it: what the history records
// on the undo side of a removal or a spawn.

#include <functional>
#include <optional>
#include <string_view>

#include "editor/state/history.h"

namespace hv::editor {

// None when the command has no inverse or the facts it needs are missing.
using InverseBuilder = std::function<std::optional<HistoryItem>(
    std::string_view command, const json::Value& args, const json::Value& result, const json::Value* earlier)>;

// set: the earlier values of the members it changed; spawn: removing the
// new entity; remove: spawning the entity again from its earlier values.
std::optional<HistoryItem> built_in_inverse(std::string_view command, const json::Value& args,
                                            const json::Value& result, const json::Value* earlier);

}  // namespace hv::editor
