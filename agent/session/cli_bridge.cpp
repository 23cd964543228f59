// A turn of a command-line tool: the callback server that gives it the
// editor's tools, its MCP configuration, and the serving of the turn, which
// turns each MCP call into a tool_calls line and the editor's results back
// into the call's answer.
#include <map>

#include "agent/session/session.h"
#include "json/text/writer.h"

namespace hv::agent {

std::string mcp_config(const CallbackServer& server, bool with_type) {
  json::Value headers = json::Value::object();
  headers.set("Authorization", "Bearer " + server.token());
  json::Value halvern = json::Value::object();
  halvern.set("headers", std::move(headers));
  if (with_type) halvern.set("type", "http");
  halvern.set("url", server.url() + "/mcp");
  json::Value servers = json::Value::object();
  servers.set("halvern", std::move(halvern));
  json::Value config = json::Value::object();
  config.set("mcpServers", std::move(servers));
  return json::to_text(config, json::Style::Pretty);
}

std::vector<Tool> Session::current_tools() {
  std::lock_guard lock(mu_);
  return raw_tools_;
}

Result<CallbackServer*> Session::tool_server() {
  if (!tool_srv_) {
    auto server = CallbackServer::start([this] { return current_tools(); });
    if (!server) return hv::fail("starting the tool server: " + server.error().message);
    tool_srv_ = std::move(*server);
  }
  return tool_srv_.get();
}

int Session::serve_turn(OpenTurn& turn, std::stop_source& stop, LineFeed& proc, const std::function<bool(const std::string&)>& handler,
                        const std::function<std::string()>& next_id, std::string_view ended_text) {
  const auto& window = turn.window();
  auto wake = std::make_shared<Wake>();
  window->set_wake(wake);
  proc.set_wake(wake);
  in_.set_wake(wake);
  std::map<std::string, std::shared_ptr<ToolRequest>> pending;
  auto answer_all = [&](std::string_view text) {
    for (auto& [id, req] : pending) req->reply(ToolResult{id, std::string(text), true});
    pending.clear();
  };
  auto reply_to = [&](In& answered) {
    for (auto& r : answered.results) {
      auto it = pending.find(r.id);
      if (it == pending.end()) continue;
      it->second->reply(std::move(r));
      pending.erase(it);
    }
  };
  std::stop_callback on_stop(stop.get_token(), [&wake] { wake->notify(); });
  int code = -1;
  while (code < 0) {
    const std::uint64_t seen = wake->count();
    if (stop.stop_requested()) {
      // What the editor finished before it cancelled is answered as it ran.
      for (In answered; in_.take("tool_results", answered);) reply_to(answered);
      answer_all("not run: the user cancelled the turn");
      code = 1;
      break;
    }
    std::string line;
    switch (proc.try_line(line)) {
      case LineFeed::Next::Got:
        if (handler(line)) {
          answer_all("not run: the turn ended");
          code = 0;
        }
        continue;
      case LineFeed::Next::Closed:
        answer_all(ended_text);
        code = 2;
        continue;
      case LineFeed::Next::Empty: break;
    }
    if (auto req = window->try_take()) {
      const std::string id = next_id();
      pending[id] = req;
      out_.send(Out{.type = "tool_calls", .calls = {{id, req->name(), json::to_text(req->args())}}});
      continue;
    }
    In msg;
    const auto got = in_.look(msg);
    if (got == InputQueue::Pop::Closed) {
      answer_all("not run: the editor closed");
      code = 1;
      continue;
    }
    if (got == InputQueue::Pop::Message) {
      if (msg.type == "tool_results") {
        reply_to(msg);
      } else {
        handle(std::move(msg), true);
      }
      continue;
    }
    wake->wait(seen, stop.get_token());
  }
  in_.set_wake(nullptr);
  proc.set_wake(nullptr);
  turn.close();
  return code;
}

}  // namespace hv::agent
