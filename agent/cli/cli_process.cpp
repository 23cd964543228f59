#include "agent/cli/cli_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/fs/files.h"
#include "platform/os/random.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

extern char** environ;

namespace hv::agent {
namespace {

constexpr std::size_t kLineQueue = 64;
constexpr std::size_t kTailLines = 20;
constexpr std::size_t kMaxOutLine = std::size_t{32} << 20;
constexpr std::size_t kMaxErrLine = std::size_t{1} << 20;

constexpr std::string_view kBaseEnv[] = {
    "PATH", "PATHEXT", "SYSTEMROOT", "SYSTEMDRIVE", "WINDIR", "COMSPEC", "HOME", "USERPROFILE", "APPDATA",
    "LOCALAPPDATA", "PROGRAMDATA", "PROGRAMFILES", "PROGRAMFILES(X86)", "TEMP", "TMP", "USERNAME", "HTTP_PROXY",
    "HTTPS_PROXY", "NO_PROXY", "NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
    "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "LANG", "LC_ALL", "TERM", "SHELL", "HOMEDRIVE", "HOMEPATH",
    "ALLUSERSPROFILE", "PUBLIC", "PROGRAMW6432", "COMMONPROGRAMFILES", "COMMONPROGRAMFILES(X86)",
    "COMMONPROGRAMW6432", "COMPUTERNAME", "USERDOMAIN", "OS", "PROCESSOR_ARCHITECTURE", "NUMBER_OF_PROCESSORS",
    "ALL_PROXY", "SSL_CERT_DIR"};

constexpr std::string_view kSignInPhrases[] = {
    "not logged in", "please log in", "please login", "please sign in", "log in to", "run agent login",
    "authentication", "authenticate", "invalid api key", "unauthorized", "status 401", "401 unauthorized",
    "http 401", "error 401"};

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

// Reads `fd` in lines of at most `max` bytes; false when a line was longer.
template <class OnLine>
bool read_lines(int fd, std::size_t max, OnLine&& on_line) {
  std::string pending;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!ok) continue;  // the rest is read to nothing
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::size_t len = nl - start;
      if (len > 0 && pending[nl - 1] == '\r') --len;
      on_line(pending.substr(start, len));
    }
    pending.erase(0, start);
    if (pending.size() > max) {
      ok = false;
      pending.clear();
    }
  }
  if (ok && !pending.empty()) on_line(pending);
  return ok;
}

}  // namespace

Result<std::filesystem::path> find_cli(const char* override_var, const std::vector<std::string>& names,
                                       const std::function<bool(const std::filesystem::path&)>& accept,
                                       const std::vector<std::filesystem::path>& extra) {
  if (const char* v = std::getenv(override_var); v && *v) {
    if (is_file(v)) return std::filesystem::path(v);
    return fail(std::string(override_var) + " points at " + v + ", which is not a file");
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  for (const auto& name : names) {
    for (std::size_t start = 0; start <= dirs.size();) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string_view::npos) end = dirs.size();
      std::filesystem::path dir(dirs.substr(start, end - start));
      start = end + 1;
      if (dir.empty()) continue;
      std::filesystem::path candidate = dir / name;
      if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0 && (!accept || accept(candidate)))
        return candidate;
    }
  }
  for (const auto& p : extra)
    if (is_file(p)) return p;
  return fail("not found");
}

std::vector<std::pair<std::string, std::string>> child_env(const std::vector<std::string>& extra) {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = kv.substr(0, eq);
    bool wanted = false;
    for (auto b : kBaseEnv) wanted = wanted || ascii_iequals(b, name);
    for (const auto& x : extra) wanted = wanted || ascii_iequals(x, name);
    if (wanted) out.emplace_back(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  return out;
}

bool sign_in_error(std::string_view text) {
  const std::string lower = ascii_lower(text);
  for (auto phrase : kSignInPhrases)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

Result<std::filesystem::path> temp_dir(std::string_view prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path dir = base / (std::string(prefix) + std::to_string(random_u64() % 10000000000ull));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST) return fail("could not make a temporary folder: " + system_error_text(errno));
  }
  return fail("could not make a temporary folder");
}

Status write_files(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, content] : files) {
    const std::filesystem::path path = dir / rel;
    for (std::filesystem::path p = dir; const auto& part : std::filesystem::path(rel).parent_path()) {
      p /= part;
      if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("could not make " + p.string() + ": " + system_error_text(errno));
    }
    if (auto ok = write_file_atomic(path, content); !ok) return fail("could not write " + path.string() + ": " + ok.error().message);
    ::chmod(path.c_str(), 0600);
  }
  return {};
}

Result<std::unique_ptr<CliProc>> CliProc::start(ProcessSpec spec, bool with_stdin, std::chrono::nanoseconds kill_wait) {
  spec.pipe_stdin = with_stdin;
  spec.pipe_stdout = true;
  spec.pipe_stderr = true;
  spec.clean_env = true;
  spec.null_streams = true;
  auto process = Process::spawn(spec);
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<CliProc> proc(new CliProc());
  proc->kill_wait_ = kill_wait;
  proc->pid_ = process->pid();
  proc->process_ = std::make_unique<Process>(std::move(*process));
  CliProc* p = proc.get();
  p->out_reader_ = std::thread([p] {
    const bool ok = read_lines(p->process_->stdout_fd(), kMaxOutLine, [p](std::string line) { p->push_line(std::move(line)); });
    if (!ok) {
      p->note("the program wrote output the helper cannot read: a line is longer than 32 MiB");
      p->kill_group();
    }
  });
  p->err_reader_ = std::thread([p] {
    read_lines(p->process_->stderr_fd(), kMaxErrLine, [p](std::string line) { p->note(std::move(line)); });
  });
  p->waiter_ = std::thread([p] {
    p->out_reader_.join();
    p->err_reader_.join();
    p->process_->wait();
    std::shared_ptr<Wake> wake;
    {
      std::lock_guard lock(p->mutex_);
      p->exited_ = true;
      p->lines_closed_ = true;
      p->done_ = true;
      wake = p->wake_;
      p->changed_.notify_all();
    }
    if (wake) wake->notify();
  });
  return proc;
}

CliProc::~CliProc() {
  kill();
  if (waiter_.joinable()) waiter_.join();
}

void CliProc::push_line(std::string line) {
  std::shared_ptr<Wake> wake;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() < kLineQueue || draining_; });
    if (draining_) return;
    lines_.push_back(std::move(line));
    wake = wake_;
  }
  if (wake) wake->notify();
}

CliProc::Next CliProc::try_line(std::string& line) {
  std::lock_guard lock(mutex_);
  if (!lines_.empty()) {
    line = std::move(lines_.front());
    lines_.pop_front();
    changed_.notify_all();
    return Next::Got;
  }
  return lines_closed_ ? Next::Closed : Next::Empty;
}

void CliProc::drop_lines() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  changed_.notify_all();
}

void CliProc::set_wake(std::shared_ptr<Wake> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

bool CliProc::write_stdin(std::string_view bytes) { return process_->write_stdin(bytes); }

void CliProc::note(std::string line) {
  std::lock_guard lock(mutex_);
  tail_.push_back(std::move(line));
  while (tail_.size() > kTailLines) tail_.pop_front();
}

std::string CliProc::error_tail() {
  std::lock_guard lock(mutex_);
  std::string joined;
  for (const auto& l : tail_) joined += (joined.empty() ? "" : "\n") + l;
  return std::string(trim_white_space(joined));
}

bool CliProc::running() {
  std::lock_guard lock(mutex_);
  return !done_;
}

void CliProc::kill_group() {
  std::lock_guard lock(mutex_);
  // The waiter reaps the child; a group already reaped is not signalled.
  if (!exited_ && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
}

void CliProc::kill() {
  if (!process_) return;
  process_->close_stdin();
  kill_group();
  std::unique_lock lock(mutex_);
  // Output nobody reads any more is thrown away, so the reader never blocks.
  draining_ = true;
  lines_.clear();
  changed_.notify_all();
  changed_.wait_for(lock, kill_wait_, [&] { return done_; });
}

}  // namespace hv::agent
