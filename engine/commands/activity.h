#pragma once
// What each command did and where, for the application to show: captured
// before the command runs and classified after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/command_set.h"
#include "engine/math/vec.h"
#include "json/value/value.h"

namespace hv::engine {

class Engine;

struct CommandContext {
  std::string name;  // for a batch, its last command's
  std::optional<Vec3> target;  // where the named entity stood before
  json::Value args;
};

struct ActivityNote {
  uint8_t state = 2;  // 2: no note; 0: a note without a point; 1: with a point
  Vec3 point;
  uint8_t kind = 1;
};

CommandContext capture_command_context(const Engine& engine, std::string_view name, const json::Value& args,
                                       const CommandSet& commands);
// Where the entity named by `id`, `name` or `entity` stands now.
std::optional<Vec3> command_target_position(const Engine& engine, const json::Value& args);
// The note of a command of `commands`: the kind its row gives (for its
// arguments where they decide it), else 0 for a read-only command that
// names an entity, 1 for any other; no note for a read-only command naming
// none. It points where the row says.
ActivityNote classify_command(const CommandContext& context, const Engine& engine, const CommandSet& commands);

}  // namespace hv::engine
