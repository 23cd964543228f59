#pragma once
// A command object's arguments: its members without `id` and `cmd`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value/value.h"

namespace hv::editor {

// An empty object when the value is not an object.
json::Value command_args_of(const json::Value& command);

// {"id": id}.
json::Value id_object(uint64_t id);

// The member as a non-negative whole number; none otherwise.
std::optional<uint64_t> unsigned_member(const json::Value& object, std::string_view key);

}  // namespace hv::editor
