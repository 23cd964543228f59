#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>

#include "platform/fs/files.h"
#include "platform/os/pipe_write.h"
#include "platform/os/thread_priority.h"

extern char** environ;

namespace hv {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ExitStatus decode_status(int raw) {
  if (WIFEXITED(raw)) return {false, WEXITSTATUS(raw)};
  if (WIFSIGNALED(raw)) return {true, WTERMSIG(raw)};
  return {false, 1};
}

// The shell's convention for a status as one number.
int status_number(const ExitStatus& status) { return status.signaled ? 128 + status.code : status.code; }

// The environment for the child: ours, with the requested entries replaced.
std::vector<std::string> child_env(const ProcessSpec& spec) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = spec.clean_env ? nullptr : environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(kv.substr(0, eq));
    if (!vars.contains(key)) order.push_back(key);
    vars[key] = std::string(kv.substr(eq + 1));
  }
  for (const auto& [k, v] : spec.env) {
    if (!vars.contains(k)) order.push_back(k);
    vars[k] = v;
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& k : order) out.push_back(k + "=" + vars[k]);
  return out;
}

}  // namespace

std::string exit_status_text(const ExitStatus& status) {
  if (status.signaled) return "signal: " + std::to_string(status.code);
  auto code = static_cast<std::uint32_t>(status.code);
  if (code & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(status.code);
}

Result<Process> Process::spawn(const ProcessSpec& spec) {
  auto started = start(spec);
  if (!started) return fail(spec.program.string() + ": " + system_error_text(started.error()));
  return std::move(*started);
}

std::expected<Process, int> Process::start(const ProcessSpec& spec) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((spec.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) ||
      (spec.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) ||
      (spec.pipe_stderr && ::pipe2(err, O_CLOEXEC) != 0)) {
    int e = errno;
    close_all();
    return std::unexpected(e);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (spec.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (spec.pipe_stderr) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!spec.pipe_stdin && spec.stdin_from >= 0) posix_spawn_file_actions_adddup2(&actions, spec.stdin_from, STDIN_FILENO);
  if (!spec.pipe_stdout && spec.stdout_to >= 0) posix_spawn_file_actions_adddup2(&actions, spec.stdout_to, STDOUT_FILENO);
  if (!spec.pipe_stderr && spec.stderr_to >= 0) posix_spawn_file_actions_adddup2(&actions, spec.stderr_to, STDERR_FILENO);
  if (spec.null_streams) {
    if (!spec.pipe_stdin && spec.stdin_from < 0)
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!spec.pipe_stdout && spec.stdout_to < 0)
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!spec.pipe_stderr && spec.stderr_to < 0)
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::string program = spec.program.string();
  std::vector<std::string> args_store;
  args_store.push_back(program);
  args_store.insert(args_store.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : args_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = child_env(spec);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  bool search = program.find('/') == std::string::npos;
  int rc = 0;
  // A child begins at its parent thread's priority: not at a raised one.
  at_starting_priority([&] {
    rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  });
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    return std::unexpected(rc);
  }

  Process p;
  p.pid_ = pid;
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  p.in_ = in[1];
  p.out_ = out[0];
  p.err_ = err[0];
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(o.pid_), in_(o.in_), out_(o.out_), err_(o.err_), status_(o.status_) {
  o.pid_ = -1;
  o.in_ = o.out_ = o.err_ = -1;
}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    release();
    pid_ = o.pid_;
    in_ = o.in_;
    out_ = o.out_;
    err_ = o.err_;
    status_ = o.status_;
    o.pid_ = -1;
    o.in_ = o.out_ = o.err_ = -1;
  }
  return *this;
}

Process::~Process() { release(); }

void Process::release() {
  close_fd(in_);
  if (pid_ > 0 && !status_) end_group(200);
  close_fd(out_);
  close_fd(err_);
  pid_ = -1;
}

void Process::close_stdin() { close_fd(in_); }

bool Process::write_stdin(std::string_view bytes) {
  if (in_ < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = write_without_sigpipe(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int Process::wait() { return status_number(wait_status()); }

ExitStatus Process::wait_status() {
  if (status_) return *status_;
  if (pid_ <= 0) return {false, 1};
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) {
      status_ = ExitStatus{false, 1};
      return *status_;
    }
  }
  status_ = decode_status(raw);
  return *status_;
}

std::optional<int> Process::try_wait() {
  if (status_) return status_number(*status_);
  if (pid_ <= 0) return 1;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r != pid_) return std::nullopt;
  status_ = decode_status(raw);
  return status_number(*status_);
}

void Process::end_group(int grace_ms) {
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  // Watch for the leader's end without reaping it: while it is an unreaped
  // zombie its id cannot be reused, so the group can still be signalled.
  for (;;) {
    siginfo_t info{};
    int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) {
      // Reaped elsewhere: the id may belong to someone else now.
      status_ = ExitStatus{false, 1};
      return;
    }
    if (info.si_pid == pid_ || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Children that outlived the leader, or ignored SIGTERM, end here too.
  kill_group();
}

void Process::kill_group() {
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, SIGKILL);
  wait();
}

Process::Pipes Process::take_pipes() {
  Pipes pipes{in_, out_, err_};
  in_ = out_ = err_ = -1;
  return pipes;
}

std::shared_ptr<const std::atomic<bool>> Process::let_go() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  auto ended = std::make_shared<std::atomic<bool>>(pid_ <= 0);
  // A thread of its own waits for the child, so that one which ends while
  // this program runs on leaves no zombie behind.
  if (pid_ > 0)
    std::thread([pid = pid_, ended] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      ended->store(true);
    }).detach();
  pid_ = -1;
  return ended;
}

Result<CapturedRun> run_captured(ProcessSpec spec) {
  spec.pipe_stdin = false;
  spec.pipe_stdout = true;
  spec.pipe_stderr = true;
  // The child must not read what was meant for us.
  spec.null_streams = true;
  auto child = Process::spawn(spec);
  if (!child) return std::unexpected(child.error());
  CapturedRun run;
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  char buf[1 << 14];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  run.ended = child->wait_status();
  run.status = status_number(run.ended);
  return run;
}

std::optional<std::filesystem::path> program_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  // A program replaced on disk while it runs (by an update, or a build)
  // reads as its old path and " (deleted)": what stands at that path now is
  // the program to start again.
  constexpr std::string_view kGone = " (deleted)";
  const std::string text = p.string();
  if (text.ends_with(kGone)) {
    std::filesystem::path now(text.substr(0, text.size() - kGone.size()));
    if (std::filesystem::exists(now, ec)) return now;
  }
  return p;
}

}  // namespace hv
