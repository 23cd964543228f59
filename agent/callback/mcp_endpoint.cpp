// The MCP endpoint at /mcp: JSON-RPC 2.0, one request per POST, answered in
// the same reply. It lists the editor's tools and runs tools/call through
// the running turn; nothing else of MCP is offered.
#include "agent/callback/callback_server.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::agent {
namespace {

// The raw text of a member of a request object, as it came.
struct RpcRequest {
  std::string id;  // raw JSON; empty when absent
  std::string method;
  std::string params;  // raw JSON; empty when absent
};

Result<RpcRequest> read_rpc(std::string_view body) {
  json::Failure failure;
  json::TextReader in(body, failure);
  RpcRequest req;
  auto raw = [&](std::string& out) {
    in.peek();
    const std::size_t start = in.index();
    if (!in.skip_value()) return false;
    out.assign(in.text().substr(start, in.index() - start));
    return true;
  };
  auto member = [&](std::string_view key) {
    if (key == "id") {
      if (!raw(req.id)) return false;
      if (req.id == "null") req.id.clear();
      return true;
    }
    if (key == "params") return raw(req.params);
    if (key == "method") {
      json::Scalar s;
      if (!in.read_scalar(s)) return false;
      if (s.kind == json::Kind::String) req.method.assign(s.text);
      else if (s.kind != json::Kind::Null) return in.fail_here("\"method\" must be a string");
      return true;
    }
    return in.skip_value();
  };
  const bool ok = (in.peek() == '{' ? in.read_object(member) : in.fail_peek("the request must be one JSON object")) &&
                  in.finish();
  if (!ok) return fail(json::describe(body, failure));
  return req;
}

CallbackServer::Reply rpc_answer(std::string_view id, const json::Value* result, int code, std::string_view message) {
  std::string body = "{\"jsonrpc\":\"2.0\",\"id\":";
  body += id.empty() ? std::string_view("null") : id;
  if (!result) {
    json::Value error = json::Value::object();
    error.set("code", code);
    error.set("message", message);
    body += ",\"error\":" + json::to_text(error);
  } else {
    body += ",\"result\":" + json::to_text(*result);
  }
  body += "}\n";
  return {200, "application/json", std::move(body)};
}

CallbackServer::Reply rpc_error(std::string_view id, int code, std::string_view message) {
  return rpc_answer(id, nullptr, code, message);
}

CallbackServer::Reply rpc_result(std::string_view id, const json::Value& result) { return rpc_answer(id, &result, 0, {}); }

}  // namespace

CallbackServer::Reply CallbackServer::serve_mcp(const Request& request, const std::function<bool()>& gone) {
  if (request.method != "POST")
    return {405, "text/plain; charset=utf-8", "the editor's MCP server takes POSTs\n", {{"Allow", "POST"}}};
  if (request.body_error) return {400, "text/plain; charset=utf-8", *request.body_error + "\n"};
  auto rpc = read_rpc(request.body);
  if (!rpc) return rpc_error({}, -32700, "parse error: " + rpc.error().message);
  if (rpc->id.empty() || rpc->method.empty()) return {202, "", ""};
  const std::string& id = rpc->id;
  const std::string& method = rpc->method;
  if (method == "ping") return rpc_result(id, json::Value::object());
  if (method == "initialize") {
    std::string version;
    if (auto params = json::parse(rpc->params); params && params->is_object())
      if (const json::Value* v = params->find("protocolVersion"); v && v->is_string()) version = v->as_string();
    json::Value result = json::Value::ordered_object();
    result.set("protocolVersion", version.empty() ? std::string("2025-06-18") : version);
    json::Value caps = json::Value::object();
    caps.set("tools", json::Value::object());
    result.set("capabilities", std::move(caps));
    json::Value info = json::Value::ordered_object();
    info.set("name", "halvern-editor");
    info.set("version", "1");
    result.set("serverInfo", std::move(info));
    return rpc_result(id, result);
  }
  if (method == "tools/list") {
    json::Value list = json::Value::array();
    for (const Tool& t : tools_ ? tools_() : std::vector<Tool>{}) {
      json::Value item = json::Value::ordered_object();
      item.set("name", t.name);
      item.set("description", t.description);
      auto schema = json::parse(t.input_schema.empty() ? std::string_view("{\"type\":\"object\"}") : t.input_schema);
      item.set("inputSchema", schema ? *schema : json::Value::object());
      list.push_back(std::move(item));
    }
    json::Value result = json::Value::object();
    result.set("tools", std::move(list));
    return rpc_result(id, result);
  }
  if (method == "tools/call") {
    auto params = json::parse(rpc->params);
    std::string name;
    json::Value args;
    bool ok = params && params->is_object();
    if (ok) {
      if (const json::Value* n = params->find("name")) {
        ok = n->is_string() || n->is_null();
        name = n->as_string();
      }
      if (const json::Value* a = params->find("arguments"); ok && a && !a->is_null()) {
        ok = a->is_object();
        args = *a;
      }
    }
    if (!ok || name.empty()) return rpc_error(id, -32602, "tools/call needs a name");
    auto result = call(name, std::move(args), gone);
    if (!result) {
      if (result.error().message != kErrNoTurn && result.error().message != kErrTurnEnded) return Reply{.none = true};
      return rpc_result(id, result_object(ToolResult{"", "not run: " + result.error().message, true}));
    }
    return rpc_result(id, result_object(*result));
  }
  return rpc_error(id, -32601, "method not found: " + method);
}

}  // namespace hv::agent
