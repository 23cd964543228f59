// Sign-in of the command-line tools: the tool's own sign-in command runs
// with its output and error output in one pipe, the first browser address
// it prints goes to the editor, and its end (or 10 minutes, or the user's
// cancel) is reported. One sign-in runs at a time, beside any turn.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>

#include "agent/session/session.h"
#include "platform/fs/files.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr auto kSignInLimit = std::chrono::minutes(10);
constexpr auto kSignInOutputWait = std::chrono::seconds(2);
constexpr std::size_t kSignInLineMax = std::size_t{64} << 10;
constexpr std::size_t kSignInKeptLines = 4;

bool address_char(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != '"' && c != '\'' && c != '<' && c != '>';
}

// Reads the joined output in lines until its end or `quit`, polling so a
// grandchild that keeps the pipe open cannot hold the sign-in.
template <class OnLine>
void read_sign_in_lines(int fd, const std::atomic<bool>& quit, OnLine&& on_line) {
  std::string pending;
  char buf[4096];
  while (!quit.load()) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      on_line(pending.substr(start, nl - start));
    pending.erase(0, start);
    while (pending.size() > kSignInLineMax) {
      on_line(pending.substr(0, kSignInLineMax));
      pending.erase(0, kSignInLineMax);
    }
  }
  if (!pending.empty()) on_line(pending);
}

}  // namespace

std::string first_https_address(std::string_view line) {
  for (std::size_t at = line.find("https://"); at != std::string_view::npos; at = line.find("https://", at + 1)) {
    std::size_t end = at + 8;
    while (end < line.size() && address_char(line[end])) ++end;
    if (end > at + 8) return std::string(line.substr(at, end - at));
  }
  return {};
}

Session::~Session() {
  std::thread task;
  {
    std::lock_guard lock(signin_.mu);
    if (signin_.stop) signin_.stop->request_stop();
    task = std::move(signin_.task);
  }
  if (task.joinable()) task.join();
}

Result<ProcessSpec> Session::login_command(const std::string& provider) {
  if (provider == "claude-code") {
    auto program = find_claude_code();
    if (!program) return std::unexpected(program.error());
    return ProcessSpec{.program = *program, .args = {"auth", "login", "--claudeai"},
                       .env = child_env({"CLAUDE_CONFIG_DIR", "CLAUDE_CODE_GIT_BASH_PATH"})};
  }
  if (provider == "cursor-cli") {
    auto program = find_cursor_cli();
    if (!program) return std::unexpected(program.error());
    return ProcessSpec{.program = *program, .args = {"login"}, .env = child_env({})};
  }
  return hv::fail(R"(login: provider must be "claude-code" or "cursor-cli")");
}

void Session::login(const In& msg) {
  auto report = [this, &msg](std::string stage, std::string message) {
    Out o{.type = "login", .message = std::move(message)};
    o.provider = msg.provider;
    o.stage = std::move(stage);
    out_.send(o);
  };
  if (msg.type == "login_cancel") {
    std::lock_guard lock(signin_.mu);
    if (signin_.stop) signin_.stop->request_stop();
    return;
  }
  auto spec = login_command(msg.provider);
  if (!spec) {
    report("failed", spec.error().message);
    return;
  }
  std::thread finished;
  {
    std::lock_guard lock(signin_.mu);
    if (signin_.stop) {
      report("failed", "a sign-in for " + signin_.provider + " is already waiting");
      return;
    }
    signin_.provider = msg.provider;
    signin_.stop.emplace();
    // The previous sign-in's task has cleared the state as its last step.
    finished = std::move(signin_.task);
    const auto deadline = std::chrono::steady_clock::now() + scaled(kSignInLimit);
    signin_.task = std::thread([this, stop = *signin_.stop, deadline, provider = msg.provider,
                                spec = std::move(*spec)]() mutable {
      run_login(stop, deadline, provider, std::move(spec));
      stop.request_stop();
      std::lock_guard lock(signin_.mu);
      signin_.provider.clear();
      signin_.stop.reset();
    });
  }
  if (finished.joinable()) finished.join();
}

void Session::run_login(std::stop_source stop, std::chrono::steady_clock::time_point deadline,
                        const std::string& provider, ProcessSpec spec) {
  auto report = [&](std::string stage, std::string message, std::string url = {}) {
    Out o{.type = "login", .message = std::move(message)};
    o.provider = provider;
    o.stage = std::move(stage);
    o.url = std::move(url);
    out_.send(o);
  };
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    report("failed", "could not make a pipe: " + system_error_text(errno));
    return;
  }
  spec.clean_env = true;
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  spec.null_streams = true;
  spec.stdout_to = spec.stderr_to = fds[1];
  auto process = Process::spawn(spec);
  ::close(fds[1]);
  if (!process) {
    ::close(fds[0]);
    report("failed", process.error().message);
    return;
  }
  report("waiting", "");
  const pid_t pid = process->pid();

  std::mutex mu;
  std::condition_variable_any changed;
  bool exited = false, read_all = false;
  int status = 0;
  std::atomic<bool> quit_reading{false};
  std::deque<std::string> kept;
  std::thread waiter([&] {
    const int code = process->wait();
    std::lock_guard lock(mu);
    status = code;
    exited = true;
    changed.notify_all();
  });
  std::thread reader([&] {
    bool url_sent = false;
    read_sign_in_lines(fds[0], quit_reading, [&](std::string_view raw) {
      const std::string line(trim_white_space(strip_terminal_escapes(raw)));
      if (line.empty()) return;
      if (!url_sent)
        if (std::string url = first_https_address(line); !url.empty()) {
          url_sent = true;
          report("waiting", "", std::move(url));
        }
      std::lock_guard lock(mu);
      kept.push_back(line);
      if (kept.size() > kSignInKeptLines) kept.pop_front();
    });
    std::lock_guard lock(mu);
    read_all = true;
    changed.notify_all();
  });
  auto end_reading = [&] {
    {
      std::unique_lock lock(mu);
      changed.wait_for(lock, scaled(kSignInOutputWait), [&] { return read_all; });
    }
    quit_reading = true;
    reader.join();
    ::close(fds[0]);
  };

  std::unique_lock lock(mu);
  changed.wait_until(lock, stop.get_token(), deadline, [&] { return exited; });
  if (exited) {
    lock.unlock();
    waiter.join();
    end_reading();
    if (status == 0) {
      report("done", "");
      return;
    }
    std::string message = "the sign-in failed";
    for (std::size_t i = 0; i < kept.size(); ++i) message += (i == 0 ? ": " : " ") + kept[i];
    report("failed", message);
    return;
  }
  const bool cancelled = stop.stop_requested();
  lock.unlock();
  ::kill(-pid, SIGKILL);
  waiter.join();
  end_reading();
  report("failed", cancelled ? "the sign-in was cancelled" : "the sign-in waited 10 minutes for the browser and stopped");
}

}  // namespace hv::agent
