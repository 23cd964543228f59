#pragma once
// Checks a command's argument names and value shapes before it runs, with
// messages for whoever sent it: the closest known name, the known names, or
// the shape a value must have. The handlers check meaning themselves.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_set.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Success: the command may run. A failure's message is the command's error.
Status check_command_args(const CommandSet& commands, std::string_view command, const json::Value& args);

// Succeeds when the value fits the schema; a failure's message says what it
// must be ("a list of 3 numbers", "a whole number", ...).
Status check_against_schema(const json::Value& value, const json::Value& schema);
std::string describe_schema(const json::Value& schema);
// " of 3", " of 1 to 4", " of at most 2", " of at least 1", or empty.
std::string list_count_text(const json::Value& schema);

// Each value as compact JSON.
std::vector<std::string> values_to_texts(std::span<const json::Value> values);

}  // namespace hv::engine
