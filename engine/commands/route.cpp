#include "engine/commands/route.h"

namespace hv::engine {

EngineCommandResult route_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                         const json::Value& args, const CommandSet& commands,
                                         const GameExecutor* game) {
  const CommandRow* row = commands.find(name);
  if (row && row->from_rows) return EngineCommandResult::reply(row->from_rows(commands));
  std::optional<EngineCommandResult> played;
  if (game && *game) played = (*game)(engine, name, args);
  EngineCommandResult r = played ? std::move(*played) : run_engine_command(engine, frame, name, args);
  if (row && row->adds_rows && r.kind == EngineCommandResult::Kind::Reply && r.value.is_object())
    row->adds_rows(r.value, commands);
  return r;
}

json::Value ok_reply(json::Value result) {
  json::Value out = json::Value::object();
  out.set("ok", true);
  out.set("result", std::move(result));
  return out;
}

json::Value error_reply(std::string text) {
  json::Value out = json::Value::object();
  out.set("error", std::move(text));
  out.set("ok", false);
  return out;
}

}  // namespace hv::engine
