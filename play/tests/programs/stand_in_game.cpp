// Stands in for `halvern-play <folder> --agent <port>` in the MCP tests until
// the windowless run exists: it answers info, list and quit on the command
// channel. HV_STAND_IN_MODE picks a misbehaviour: "exit" fails to load and
// ends with status 3, "silent" never listens, "stubborn" ignores quit,
// "paused" refuses it as a game stopped at a breakpoint does.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "play/tests/mcp_loopback.h"

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  int port = 0;
  std::string all;
  for (int i = 1; i < argc; ++i) {
    all += std::string(i > 1 ? " " : "") + argv[i];
    if (std::string(argv[i]) == "--agent" && i + 1 < argc) port = std::atoi(argv[i + 1]);
  }
  const char* mode_env = std::getenv("HV_STAND_IN_MODE");
  const std::string mode = mode_env ? mode_env : "answer";
  std::printf("stand-in game: %s\n", all.c_str());
  std::fflush(stdout);
  if (mode == "exit") {
    for (int i = 1; i <= 40; ++i) std::printf("loading line %d\n", i);
    std::fflush(stdout);
    std::fprintf(stderr, "error: scenes/main.json: the scene does not read\n");
    return 3;
  }
  if (mode == "silent") {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
  }
  std::atomic<bool> quit{false};
  hv::test::LoopbackServer server(
      [&](const std::string& request) {
        const std::string body = hv::test::request_body(request);
        if (body.find("\"cmd\":\"info\"") != std::string::npos)
          return hv::test::http_reply("{\"ok\":true,\"result\":{\"commands\":[\"info\"],\"entities\":2,\"fps\":60,"
                                      "\"paused\":false,\"title\":\"Stand-in\",\"window\":null}}");
        if (body.find("\"cmd\":\"list\"") != std::string::npos)
          return hv::test::http_reply("{\"ok\":true,\"result\":[{\"id\":1,\"name\":\"ground\"},{\"id\":2,\"name\":"
                                      "\"player\"}]}");
        if (body.find("\"cmd\":\"quit\"") != std::string::npos) {
          if (mode == "paused")
            return hv::test::http_reply(
                "{\"error\":\"the game is paused at a breakpoint (scripts/game.luau:3); send "
                "{\\\"cmd\\\":\\\"debug\\\",\\\"action\\\":\\\"continue\\\"} first\",\"ok\":false,\"paused\":true}");
          if (mode != "stubborn") quit = true;
          return hv::test::http_reply("{\"ok\":true,\"result\":\"closing\"}");
        }
        return hv::test::http_reply("{\"error\":\"unknown command\",\"ok\":false}");
      },
      static_cast<std::uint16_t>(port));
  if (!server.ok()) {
    std::fprintf(stderr, "stand-in game: cannot listen on port %d\n", port);
    return 4;
  }
  while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::printf("stand-in game: quit\n");
  return 0;
}
