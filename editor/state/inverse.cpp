#include "editor/state/inverse.h"

#include "editor/values/command_args.h"

namespace hv::editor {

std::optional<HistoryItem> built_in_inverse(std::string_view command, const json::Value& args,
                                            const json::Value& result, const json::Value* earlier) {
  if (command == "set") {
    const std::optional<uint64_t> id = unsigned_member(args, "id");
    if (!id || !earlier || !earlier->is_object()) return std::nullopt;
    json::Value values = json::Value::object();
    for (const json::Member& m : args.members()) {
      if (m.name() == "id" || m.name() == "cmd") continue;
      const json::Value* old = earlier->find(m.name());
      if (!old) return std::nullopt;
      values.set(m.name(), *old);
    }
    return item::Set{*id, std::move(values)};
  }
  if (command == "spawn") {
    const std::optional<uint64_t> id = unsigned_member(result, "id");
    if (!id) return std::nullopt;
    return item::Remove{*id};
  }
  if (command == "remove") {
    const std::optional<uint64_t> id = unsigned_member(args, "id");
    if (!id || !earlier) return std::nullopt;
    return item::Spawn{*id, command_args_of(*earlier)};
  }
  return std::nullopt;
}

}  // namespace hv::editor
