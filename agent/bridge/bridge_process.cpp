#include "agent/bridge/bridge_process.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "agent/cli/cli_process.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/duration_text.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr std::string_view kBridgeName = "cursor-sdk-bridge";
constexpr std::string_view kReadyPrefix = "cursor-sdk-bridge ready ";
constexpr std::size_t kBridgeKeptLines = 20;
constexpr std::size_t kBridgeLineMax = std::size_t{1} << 20;

bool is_plain_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

const json::Value* member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && !m->is_null() ? m : nullptr;
}

}  // namespace

Result<std::filesystem::path> find_bridge() {
  if (const char* v = std::getenv("CURSOR_SDK_BRIDGE_BIN"); v && *v) {
    if (is_plain_file(v)) return std::filesystem::path(v);
    return fail(std::string("CURSOR_SDK_BRIDGE_BIN points at ") + v + ", which is not a file");
  }
  std::string tried = std::string(kBridgeName) + " on PATH";
  const auto home = home_folder();
  std::vector<std::filesystem::path> extra;
  if (!home.empty()) {
    extra.push_back(home / ".cursor" / "sdk-bridge" / "bin" / std::string(kBridgeName));
    tried += ", " + extra.back().string();
  }
  // The override was handled above, so find_cli only searches.
  auto found = find_cli("", {std::string(kBridgeName)}, nullptr, extra);
  if (found) return found;
  return fail("cursor-sdk-bridge was not found (tried " + tried +
              "). Download it from the cursor/sdk-bridge releases or set CURSOR_SDK_BRIDGE_BIN");
}

Result<BridgeEndpoint> bridge_endpoint(const json::Value& ready) {
  auto text = [&](std::string_view key) { return json::string_member(ready, key); };
  auto integer = [&](std::string_view key) -> std::int64_t {
    const json::Value* m = member(ready, key);
    return m && m->is_integer() ? m->number().i : 0;
  };
  if (const auto schema = integer("schemaVersion"); schema != 1)
    return fail("the bridge speaks discovery schema " + std::to_string(schema) + "; this helper speaks 1");
  if (text("transport") != "tcp" || text("protocol") != "connect")
    return fail("the bridge offers " + text("transport") + "/" + text("protocol") + "; this helper speaks tcp/connect");
  std::string base = text("url");
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) {
    const std::string host = text("host");
    const std::int64_t port = integer("port");
    if (host.empty() || port == 0) return fail("the ready line has neither a url nor a host and port");
    base = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  }
  std::string token = text("authToken");
  if (token.empty()) {
    const std::string file = text("authTokenFile");
    if (file.empty()) return fail("the ready line has neither authToken nor authTokenFile");
    auto content = read_file(file);
    if (!content) return fail("reading the bridge token: " + content.error().message);
    token = std::string(trim_white_space(*content));
  }
  if (token.empty()) return fail("the bridge token is empty");
  return BridgeEndpoint{std::move(base), std::move(token)};
}

Result<std::unique_ptr<Bridge>> Bridge::start(const std::filesystem::path& program, const std::string& key,
                                              const std::string& callback_url, const std::string& callback_token,
                                              BridgeTimes times, std::stop_token stop) {
  ProcessSpec spec{.program = program,
                   .args = {"--tool-callback-url", callback_url, "--tool-callback-auth-token", callback_token},
                   .env = child_env({})};
  spec.env.emplace_back("CURSOR_API_KEY", key);
  spec.env.emplace_back("CURSOR_SDK_CLIENT_LANGUAGE", std::string(kBridgeClientLanguage));
  spec.clean_env = true;
  spec.pipe_stdin = false;
  spec.pipe_stdout = false;
  spec.pipe_stderr = true;
  spec.null_streams = true;
  auto process = Process::spawn(spec);
  if (!process) return fail("starting " + program.string() + ": " + process.error().message);
  std::unique_ptr<Bridge> bridge(new Bridge());
  bridge->times_ = times;
  bridge->pid_ = process->pid();
  bridge->process_ = std::make_unique<Process>(std::move(*process));
  Bridge* b = bridge.get();
  b->waiter_ = std::thread([b] {
    b->process_->wait();
    std::lock_guard lock(b->mutex_);
    b->exited_ = true;
    b->changed_.notify_all();
  });
  b->reader_ = std::thread([b] {
    const int fd = b->process_->stderr_fd();
    std::string pending;
    char buf[65536];
    bool ready = false, too_long = false;
    auto on_line = [&](std::string line) {
      if (ready) return;
      if (line.starts_with(kReadyPrefix)) {
        auto parsed = json::parse(std::string_view(line).substr(kReadyPrefix.size()));
        std::lock_guard lock(b->mutex_);
        if (!parsed || !parsed->is_object())
          b->ready_ = fail("the bridge's ready line is not valid JSON: " +
                           (parsed ? std::string("it is not an object") : parsed.error().message));
        else
          b->ready_ = std::move(*parsed);
        ready = true;
        b->changed_.notify_all();
        return;
      }
      std::lock_guard lock(b->mutex_);
      b->kept_.push_back(std::move(line));
      while (b->kept_.size() > kBridgeKeptLines) b->kept_.pop_front();
    };
    std::string read_error;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error = system_error_text(errno);
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::size_t len = nl - start;
        if (len > 0 && pending[nl - 1] == '\r') --len;
        if (!too_long) on_line(pending.substr(start, len));
        too_long = false;
      }
      pending.erase(0, start);
      // A line over the limit is dropped; the rest of it is read to nothing.
      if (pending.size() > kBridgeLineMax) {
        pending.clear();
        too_long = true;
      }
    }
    if (!pending.empty() && !too_long) on_line(pending);
    std::lock_guard lock(b->mutex_);
    if (ready) return;
    if (!read_error.empty()) b->kept_.push_back("unreadable output: " + read_error);
    std::string text = "the bridge exited before it was ready";
    if (!b->kept_.empty()) {
      text += ":\n";
      for (std::size_t i = 0; i < b->kept_.size(); ++i) text += (i ? "\n" : "") + b->kept_[i];
    }
    b->ready_ = fail(text);
    b->changed_.notify_all();
  });
  std::optional<Result<json::Value>> ready;
  bool stopped = false;
  {
    // A cancelled turn does not wait out the ready limit.
    std::stop_callback on_stop(stop, [b, &stopped] {
      std::lock_guard lock(b->mutex_);
      stopped = true;
      b->changed_.notify_all();
    });
    std::unique_lock lock(b->mutex_);
    if (b->changed_.wait_for(lock, times.ready, [b, &stopped] { return b->ready_.has_value() || stopped; }) &&
        b->ready_)
      ready = *b->ready_;
  }
  Status failed;
  if (stopped && !ready) {
    failed = fail("the bridge's start was cancelled");
  } else if (!ready) {
    failed = fail("the bridge printed no ready line in " + minutes_seconds(times.ready));
  } else if (!*ready) {
    failed = std::unexpected(ready->error());
  } else if (auto endpoint = bridge_endpoint(**ready); !endpoint) {
    failed = std::unexpected(endpoint.error());
  } else {
    b->rpc_ = std::make_unique<ConnectClient>(endpoint->base, endpoint->token);
  }
  if (!failed) {
    b->end_group();
    return std::unexpected(failed.error());
  }
  return bridge;
}

bool Bridge::exited() {
  std::lock_guard lock(mutex_);
  return exited_;
}

void Bridge::end_group() {
  std::lock_guard lock(mutex_);
  // The waiter reaps the child; a group already reaped is not signalled.
  if (!exited_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

void Bridge::stop() {
  if (rpc_) {
    json::Value request = json::Value::object();
    request.set("graceSeconds", 2);
    (void)rpc_->unary("sdk.v1.SdkBridgeControlService/Shutdown", request,
                      std::chrono::duration_cast<std::chrono::milliseconds>(times_.shutdown_call));
  }
  {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, times_.exit_wait, [this] { return exited_; })) return;
  }
  end_group();
}

Bridge::~Bridge() {
  end_group();
  if (waiter_.joinable()) waiter_.join();
  if (reader_.joinable()) reader_.join();
}

}  // namespace hv::agent
