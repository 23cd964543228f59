#include "agent/callback/callback_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/wire/pbwire.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::agent {
namespace {

struct RawReply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on a connection of its own; the reply read to its end.
RawReply raw_request(const CallbackServer& server, std::string method, std::string path, std::string auth,
                     std::string body = "", std::string content_type = "application/json") {
  const auto port = static_cast<std::uint16_t>(std::stoi(server.url().substr(server.url().rfind(':') + 1)));
  auto socket = net::connect_loopback(port);
  EXPECT_TRUE(socket);
  if (!socket) return {};
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
  if (!auth.empty()) req += "Authorization: " + auth + "\r\n";
  if (!content_type.empty()) req += "Content-Type: " + content_type + "\r\n";
  req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_TRUE(net::send_all(*socket, req));
  std::string all;
  char buf[65536];
  for (;;) {
    auto n = net::receive(*socket, buf, sizeof buf, std::chrono::seconds(10));
    if (!n || *n == 0) break;
    all.append(buf, *n);
  }
  RawReply r;
  const auto split = all.find("\r\n\r\n");
  r.head = all.substr(0, split);
  r.body = split == std::string::npos ? "" : all.substr(split + 4);
  if (all.size() > 12) r.status = std::stoi(all.substr(9, 3));
  return r;
}

std::unique_ptr<CallbackServer> start_server() {
  auto server = CallbackServer::start([] {
    return std::vector<Tool>{{"get", "reads", R"({"type":"object","properties":{"p":{"type":"string"}}})"},
                             {"bare", "", ""}};
  });
  EXPECT_TRUE(server);
  return server ? std::move(*server) : nullptr;
}

TEST(CallbackServer, RoutesTokensMethodsAndPaths) {
  using namespace std::string_literals;
  auto server = start_server();
  ASSERT_TRUE(server);
  const std::string token = server->token();
  ASSERT_EQ(token.size(), 48u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(server->url().starts_with("http://127.0.0.1:"));
  const std::string bad = R"({"code":"unauthenticated","message":"bad token"})"
                          "\n";
  struct Case {
    std::string method, path, auth, body;
    int status;
    std::string reply;
  } cases[] = {
      {"POST", "/mcp", "", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401, bad},
      {"POST", "/mcp", "bearer " + token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401, bad},
      {"POST", "/mcp", "Bearer x" + token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401, bad},
      {"POST", "/mcp", "Bearer " + token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 200,
       R"({"jsonrpc":"2.0","id":1,"result":{}})"
       "\n"},
      {"POST", "/mcp", token, R"({"jsonrpc":"2.0","id":"7","method":"ping"})", 200,
       R"({"jsonrpc":"2.0","id":"7","result":{}})"
       "\n"},
      {"GET", "/mcp", "Bearer " + token, "", 405, "the editor's MCP server takes POSTs\n"},
      {"GET", "/mcp", "", "", 401, bad},
      {"GET", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token, "", 405,
       R"({"code":"unimplemented","message":"callbacks are POSTs"})"
       "\n"},
      {"POST", "/other", token, "", 404,
       R"({"code":"unimplemented","message":"the helper does not serve /other"})"
       "\n"},
      {"POST", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token, R"({"toolName":"get"})", 424,
       R"({"code":"failed_precondition","message":"no turn is running in the editor"})"
       "\n"},
      {"POST", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token, "[1]", 400,
       R"({"code":"invalid_argument","message":"bad CallCustomTool request: the body is not a JSON object"})"
       "\n"},
  };
  for (const auto& c : cases) {
    RawReply r = raw_request(*server, c.method, c.path, c.auth, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.auth;
    EXPECT_EQ(r.body, c.reply) << c.method << " " << c.path << " " << c.auth;
  }
  RawReply get = raw_request(*server, "GET", "/mcp", token);
  EXPECT_NE(get.head.find("Allow: POST"), std::string::npos);
  EXPECT_NE(get.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
}

TEST(McpEndpoint, AnswersTheMethods) {
  using namespace std::string_literals;
  auto server = start_server();
  ASSERT_TRUE(server);
  const std::string token = server->token();
  struct Case {
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-x"}})", 200,
       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"1999-x","capabilities":{"tools":{}},"serverInfo":{"name":"halvern-editor","version":"1"}}})"
       "\n"},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize"})", 200,
       R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"halvern-editor","version":"1"}}})"
       "\n"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", 200,
       R"({"jsonrpc":"2.0","id":3,"result":{"tools":[{"name":"get","description":"reads","inputSchema":{"properties":{"p":{"type":"string"}},"type":"object"}},{"name":"bare","description":"","inputSchema":{"type":"object"}}]}})"
       "\n"},
      {R"([{"jsonrpc":"2.0","id":4,"method":"ping"}])", 200,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: the request must be one JSON object at line 1 column 1"}})"
       "\n"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
      {R"({"jsonrpc":"2.0","id":5,"method":""})", 202, ""},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"arguments":{}}})", 200,
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"tools/call needs a name"}})"
       "\n"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get"}})", 200,
       R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"text":"not run: no turn is running in the editor","type":"text"}],"isError":true}})"
       "\n"},
      {R"({"jsonrpc":"2.0","id":{"a":[1, 2]},"method":"resources/list"})", 200,
       R"({"jsonrpc":"2.0","id":{"a":[1, 2]},"error":{"code":-32601,"message":"method not found: resources/list"}})"
       "\n"},
  };
  for (const auto& c : cases) {
    RawReply r = raw_request(*server, "POST", "/mcp", "Bearer " + token, c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.reply) << c.body;
  }
}

TEST(CallbackServer, CallsReachTheTurnAndItsResultsComeBack) {
  using namespace std::string_literals;
  auto server = start_server();
  ASSERT_TRUE(server);
  const std::string token = server->token();
  OpenTurn open_turn = server->open();
  const auto& window = open_turn.window();
  std::thread turn([&, window = window] {
    // Three calls, answered in order of arrival.
    for (int i = 0; i < 3; ++i) {
      auto req = window->take();
      ASSERT_TRUE(req);
      const std::string args = json::to_text(req->args());
      if (req->name() == "img") req->reply({"", "", false, "iVBOR"});
      else req->reply({"", req->name() + " " + args, true});
    }
  });
  RawReply json_call = raw_request(*server, "POST", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token,
                                   R"({"toolName":"get","toolCallId":"c"})", "application/connect+json");
  EXPECT_EQ(json_call.status, 200);
  EXPECT_EQ(json_call.body,
            R"({"result":{"content":[{"text":"get {}","type":"text"}],"isError":true}})"
            "\n");
  const std::string proto_body = "\x0A\x03img"s;
  RawReply proto = raw_request(*server, "POST", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token, proto_body, "");
  EXPECT_EQ(proto.status, 200);
  EXPECT_NE(proto.head.find("Content-Type: application/proto"), std::string::npos);
  auto fields = pb_fields(proto.body);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 1u);
  auto decoded = decode_struct((*fields)[0].bytes, 0);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(json::to_text(*decoded),
            R"j({"content":[{"text":"(no output)","type":"text"},{"data":"iVBOR","mimeType":"image/png","type":"image"}],"isError":false})j");
  RawReply mcp = raw_request(*server, "POST", "/mcp", token,
                             R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"put","arguments":{"a":1}}})");
  EXPECT_EQ(mcp.body,
            R"({"jsonrpc":"2.0","id":9,"result":{"content":[{"text":"put {\"a\":1}","type":"text"}],"isError":true}})"
            "\n");
  turn.join();
  // A call waiting when the turn ends gets "the turn ended"; a ping is
  // answered meanwhile.
  std::thread waiting([&] {
    RawReply r = raw_request(*server, "POST", "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool", token,
                             R"({"toolName":"slow"})");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body, R"({"code":"aborted","message":"the turn ended"})"
                      "\n");
  });
  for (int i = 0; i < 200; ++i) {
    RawReply ping = raw_request(*server, "POST", "/mcp", token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(ping.status, 200);
    if (window->try_take() == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    break;
  }
  open_turn.close();
  waiting.join();
}

}  // namespace
}  // namespace hv::agent
