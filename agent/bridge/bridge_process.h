#pragma once
// The SDK bridge as a child: finding the program, starting it with the
// callback server's address and token and the user's Cursor key, reading
// its ready line for the Connect endpoint, and shutting it down. Its
// standard output is dropped; its error output is read for the ready line
// and then drained.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "agent/connect/connect_client.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "platform/os/process.h"

namespace hv::agent {

// The word the bridge takes for the client's implementation language.
inline constexpr std::string_view kBridgeClientLanguage = "cpp";

// CURSOR_SDK_BRIDGE_BIN, else cursor-sdk-bridge on PATH, else
// ~/.cursor/sdk-bridge/bin/cursor-sdk-bridge.
Result<std::filesystem::path> find_bridge();

struct BridgeEndpoint {
  std::string base;
  std::string token;
};
// The endpoint of a ready line, checked.
Result<BridgeEndpoint> bridge_endpoint(const json::Value& ready);

struct BridgeTimes {
  std::chrono::nanoseconds ready{std::chrono::seconds(60)};
  std::chrono::nanoseconds shutdown_call{std::chrono::seconds(3)};
  std::chrono::nanoseconds exit_wait{std::chrono::seconds(5)};
};

class Bridge {
 public:
  // Starts the program and waits for its ready line; a bridge that fails to
  // get ready, or whose start is stopped meanwhile, is ended with its whole
  // group.
  static Result<std::unique_ptr<Bridge>> start(const std::filesystem::path& program, const std::string& key,
                                               const std::string& callback_url, const std::string& callback_token,
                                               BridgeTimes times, std::stop_token stop = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  ConnectClient& rpc() { return *rpc_; }
  // Whether the process has exited.
  bool exited();
  // Asks the bridge to shut down, waits for its exit, and ends its group
  // when it does not go.
  void stop();

 private:
  Bridge() = default;
  void end_group();

  BridgeTimes times_;
  std::unique_ptr<Process> process_;
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::unique_ptr<ConnectClient> rpc_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool exited_ = false;
  // The reader's delivery: the ready line, or why none came.
  std::optional<Result<json::Value>> ready_;
  std::deque<std::string> kept_;
  std::thread waiter_, reader_;
};

}  // namespace hv::agent
