#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/fs/files.h"
#include "platform/os/pipe_write.h"
#include "platform/os/program_search.h"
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

// One step of a child's set-up: `from` put onto `onto`, or, when `flags`
// is not -1, /dev/null opened there with those flags.
struct StreamStep {
  int from = -1;
  int onto = -1;
  int flags = -1;
};

// A child that could not become the program tells its parent why.
[[noreturn]] void give_up_in_child(int report, int error) {
  [[maybe_unused]] ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of a start that has it end with its parent, between fork
// and exec: nothing here allocates or takes a lock, as another thread of
// the parent may have held one at the fork. All signals are blocked on the
// way in. A failure is written to `report` as the error number.
[[noreturn]] void become_child(const std::vector<StreamStep>& steps, const char* cwd, const char* program,
                               char* const* argv, char* const* envp, pid_t parent, int report) {
  auto give_up = [report](int e) { give_up_in_child(report, e); };
  if (::setpgid(0, 0) != 0) give_up(errno);
  // The parent's handlers would run the parent's code here (one writes to
  // the parent's own stop pipe), so every caught signal goes back to its
  // default action, and SIGPIPE too, as exec would leave it ignored.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &now) != 0) continue;
    if (sig == SIGPIPE || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(sig, &dfl, nullptr);
    }
  }
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) give_up(errno);
  // The parent may have ended before the line above: then no signal comes.
  if (::getppid() != parent) ::_exit(127);
  for (const StreamStep& step : steps) {
    int from = step.from;
    if (step.flags != -1) {
      from = ::open("/dev/null", step.flags);
      if (from < 0) give_up(errno);
    }
    if (from == step.onto) {
      // Already in place: only its close-on-exec mark has to go.
      if (::fcntl(from, F_SETFD, 0) != 0) give_up(errno);
    } else if (::dup2(from, step.onto) < 0) {
      give_up(errno);
    }
    if (step.flags != -1 && from != step.onto) ::close(from);
  }
  if (cwd && ::chdir(cwd) != 0) give_up(errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  give_up_in_child(report, errno);
}

// Starts a child with fork and exec, so that it can ask to end with its
// parent, which posix_spawn cannot. The child's id, or the error number.
std::expected<pid_t, int> fork_child(const std::vector<StreamStep>& steps, const std::filesystem::path& cwd,
                                     const std::string& program, char* const* argv, char* const* envp) {
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    std::optional<std::filesystem::path> found = find_program(program);
    if (!found) return std::unexpected(ENOENT);
    path = found->string();
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  const pid_t parent = ::getpid();
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    become_child(steps, cwd.empty() ? nullptr : cwd.c_str(), path.c_str(), argv, envp, parent, report[1]);
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return std::unexpected(fork_error);
  }
  // The report's write end closes at the exec: nothing read means it ran.
  int child_error = 0;
  ssize_t n = 0;
  do {
    n = ::read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(child_error);
  }
  return pid;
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

  // The child's three streams, set up in this order.
  std::vector<StreamStep> steps;
  if (spec.pipe_stdin) steps.push_back({in[0], STDIN_FILENO});
  if (spec.pipe_stdout) steps.push_back({out[1], STDOUT_FILENO});
  if (spec.pipe_stderr) steps.push_back({err[1], STDERR_FILENO});
  if (!spec.pipe_stdin && spec.stdin_from >= 0) steps.push_back({spec.stdin_from, STDIN_FILENO});
  if (!spec.pipe_stdout && spec.stdout_to >= 0) steps.push_back({spec.stdout_to, STDOUT_FILENO});
  if (!spec.pipe_stderr && spec.stderr_to >= 0) steps.push_back({spec.stderr_to, STDERR_FILENO});
  if (spec.null_streams) {
    if (!spec.pipe_stdin && spec.stdin_from < 0) steps.push_back({-1, STDIN_FILENO, O_RDONLY});
    if (!spec.pipe_stdout && spec.stdout_to < 0) steps.push_back({-1, STDOUT_FILENO, O_WRONLY});
    if (!spec.pipe_stderr && spec.stderr_to < 0) steps.push_back({-1, STDERR_FILENO, O_WRONLY});
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const StreamStep& step : steps) {
    if (step.flags != -1) posix_spawn_file_actions_addopen(&actions, step.onto, "/dev/null", step.flags, 0);
    else posix_spawn_file_actions_adddup2(&actions, step.from, step.onto);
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
    if (spec.end_with_parent) {
      auto forked = fork_child(steps, spec.cwd, program, argv.data(), envp.data());
      if (forked) pid = *forked;
      else rc = forked.error();
      return;
    }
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
