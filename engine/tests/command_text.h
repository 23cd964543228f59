#pragma once
// Runs engine commands the way the agent channel does and gives the result
// as compact JSON text, or "error: <text>" for a refusal.

#include <string>
#include <string_view>

#include "engine/commands/route.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine::testing {

inline std::string run_command(Engine& engine, std::string_view command) {
  static const FrameInfo frame;
  json::Value reply = answer_command(engine, frame, *json::parse(command));
  if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
  return "error: " + std::string(reply.find("error")->as_string());
}

// One case of a table: a command and its whole answer.
struct CommandCase {
  std::string_view command;
  std::string_view answer;
};

}  // namespace hv::engine::testing
