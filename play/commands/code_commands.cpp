#include "play/commands/code_commands.h"

#include <string>

#include "engine/commands/arg_helpers.h"
#include "platform/os/system_info.h"
#include "play/game/script_requests.h"
#include "play/script/code_tools.h"

namespace hv::play {

using engine::EngineCommandResult;

namespace {

using engine::string_arg;

EngineCommandResult from(Result<json::Value> r) {
  return r ? EngineCommandResult::reply(std::move(*r)) : EngineCommandResult::failed(std::move(r.error().message));
}

}  // namespace

EngineCommandResult run_eval_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                     const json::Value& args) {
  const json::Value* code = string_arg(args, "code");
  if (!code) return EngineCommandResult::failed("give \"code\"");
  // Whether or not the code failed midway, what it changed stays, the
  // requests it made are served and its events reach the scripts' queues,
  // as after a script update.
  Result<json::Value> r = eval_in_running_game(game, engine, exchange, code->as_string());
  game.collect_engine_events(engine, exchange);
  return from(std::move(r));
}

EngineCommandResult run_check_script_command(Game& game, const json::Value& args) {
  const json::Value* source = string_arg(args, "source");
  if (!source) return EngineCommandResult::failed("give \"source\"");
  return EngineCommandResult::reply(check_script_source(game.script_host, source->as_string()));
}

EngineCommandResult run_read_file_command(const Game& game, const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  if (!path) return EngineCommandResult::failed("give \"path\"");
  Result<std::optional<LineRange>> range = read_line_range_args(args);
  if (!range) return EngineCommandResult::failed(std::move(range.error().message));
  Result<json::Value> read = read_file_reply(game.folder, path->as_string(), *range);
  // What reading a large file freed (its lines) would stay resident in this
  // thread's heap otherwise.
  const json::Value* text = read ? string_arg(*read, "text") : nullptr;
  if (text && text->as_string().size() >= kLargeTextBytes) give_back_freed_memory();
  return from(std::move(read));
}

EngineCommandResult run_model_command(Game& game, engine::Engine& engine, const json::Value& args) {
  return from(make_game_model(game, engine, args));
}

}  // namespace hv::play
