#include "play/crash/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/fs/project_file.h"
#include "platform/os/clock.h"
#include "platform/os/output.h"
#include "platform/text/utf8.h"
#include "platform/threads/named.h"
#include "platform/threads/signal_stack.h"
#include "play/crash/crash_context.h"
#include "play/crash/signal_report.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_panic_reported{false};
// The thread writing the report (0: none yet) and whether it has finished.
std::atomic<pid_t> g_reporter{0};
std::atomic<bool> g_report_done{false};
std::terminate_handler g_previous_terminate = nullptr;

// True when the calling thread is the one to write the report. Another thread
// that fails meanwhile waits (at most 10 s) for that report to be written
// before it goes on to end the process, so it cannot cut the report short; a
// fault inside the reporting thread itself goes straight on. Safe in a signal
// handler.
bool claim_report() {
  pid_t me = ::gettid();
  pid_t reporter = 0;
  if (g_reporter.compare_exchange_strong(reporter, me)) return true;
  if (reporter != me) {
    for (int i = 0; i < 1000 && !g_report_done.load(); ++i) {
      timespec step{0, 10'000'000};
      ::nanosleep(&step, nullptr);
    }
  }
  return false;
}

void report_panic(std::string_view location, std::string_view message, std::string trace) {
  g_panic_reported = true;
  const std::string thread(current_thread_label().view());
  std::string what = "panic on thread " + thread + " at " + std::string(location) + "\n" +
                     std::string(message.empty() ? "a panic with no message" : message);
  err_line("thread '" + thread + "' panicked at " + std::string(location) + ":\n" +
           std::string(message.empty() ? "a panic with no message" : message));
  auto path = write_crash_report(what, std::move(trace));
  if (path)
    err_line("crash report: " + path->string());
  else
    err_line("could not write a crash report");
  g_report_done = true;
}

void on_terminate() {
  if (claim_report()) {
    std::string message;
    if (auto ex = std::current_exception()) {
      try {
        std::rethrow_exception(ex);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
    }
    report_panic("an uncaught exception", message, capture_backtrace(1));
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_fatal_signal(int sig) {
  // Report once; a second fault while reporting goes straight to the default.
  if (claim_report()) {
    g_panic_reported = true;
    // The stack walk may wait on the loader's lock, which the fault may
    // hold; the alarm's default action ends the process then.
    ::alarm(10);
    report_fatal_signal(sig, 2);
    g_report_done = true;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

std::string crash_time_text(std::int64_t unix_secs) { return std::string(time_text(unix_secs).view()); }

std::string format_recent_line(std::int64_t unix_secs, std::string_view kind, std::string_view text) {
  std::string line = crash_time_text(unix_secs);
  line.push_back(' ');
  line.append(kind);
  line.append(": ");
  line.append(text);
  if (line.size() > kRecentLineBytes) {
    line.resize(cut_utf8(line, kRecentLineBytes).size());
    line.append(" ...");
  }
  return line;
}

void note_recent_event(std::string_view kind, std::string_view text) {
  std::string line = format_recent_line(unix_seconds(), kind, text);
  with_context([&](CrashContext& ctx) { ctx.recent.push(line); });
}

void set_crash_game_name(std::string title) {
  with_context([&](CrashContext& ctx) { ctx.game.set(title); });
}

void set_crash_project_folder(fs::path folder) {
  // Opened now, for a signal's handler, which must not walk paths.
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  with_context([&](CrashContext& ctx) {
    ctx.project.set(folder.native());
    const int old = ctx.project_fd.exchange(fd);
    if (old >= 0) ::close(old);
    ctx.has_project = true;
  });
}

void reset_crash_context_for_tests() {
  with_context([](CrashContext& ctx) {
    ctx.game.set("");
    ctx.has_project = false;
    ctx.project.set("");
    const int old = ctx.project_fd.exchange(-1);
    if (old >= 0) ::close(old);
    ctx.recent.clear();
  });
}

std::string format_crash_report(std::string_view game, std::string_view what,
                                const std::optional<std::string>& backtrace,
                                const std::vector<std::string>& recent, std::int64_t unix_secs) {
  std::string out;
  auto append = [&out](std::string_view piece) { out += piece; };
  lay_out_report(append, game, what, [&](auto&& fn) {
    for (const std::string& line : recent) fn(line);
  }, unix_secs);
  if (backtrace) {
    out += "\n== backtrace\n";
    out += *backtrace;
    if (!backtrace->empty() && backtrace->back() != '\n') out += '\n';
  }
  return out;
}

std::optional<fs::path> write_crash_report(std::string_view what,
                                           const std::optional<std::string>& backtrace) {
  std::string game;
  std::optional<fs::path> project;
  std::vector<std::string> recent;
  with_context([&](CrashContext& ctx) {
    game = ctx.game.view();
    if (ctx.has_project) project = fs::path(std::string(ctx.project.view()));
    ctx.recent.for_each([&](std::string_view line) { recent.emplace_back(line); });
  });
  if (!project) return std::nullopt;

  std::string text = format_crash_report(game, what, backtrace, recent, unix_seconds());
  // The folder is the program's own: a link planted in its place (or in
  // place of .halvern) is never followed out of the project.
  Result<ProjectFile> folder = open_project_folder(*project, ".halvern/crash", true, ProjectLinks::none);
  if (!folder) return std::nullopt;

  std::string stem = "crash-" + std::to_string(clamp_epoch(unix_seconds()));
  for (int n = 0;; ++n) {
    // A new file each time: two crashing threads never write into one, and
    // an existing name (or a link under it) is never written through.
    Result<ProjectFile> file = create_new_file(*folder, n == 0 ? stem + ".log" : stem + "-" + std::to_string(n) + ".log");
    if (!file) {
      if (is_already_there(file.error())) continue;
      return std::nullopt;
    }
    if (!write_all(*file, text)) return std::nullopt;
    return file->path();
  }
}

bool panic_was_reported() { return g_panic_reported.load(); }

void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    with_context([](CrashContext& ctx) {
      ctx.main_tid = ::getpid();  // the installing thread is the main thread
      ctx.main_name.set(thread_name());
    });
    g_previous_terminate = std::set_terminate(on_terminate);
    // The first backtrace loads the unwinder; do it now, not in a handler.
    void* warm[1];
    (void)::backtrace(warm, 1);
    // The handlers run on the thread's alternate stack, so a stack overflow
    // is reported too; spawn_named and the worker pool give every other
    // thread one of its own.
    ensure_signal_stack();
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  });
}

void panic(std::string_view message, std::source_location where) {
  if (claim_report()) {
    std::string location = std::string(where.file_name()) + ":" + std::to_string(where.line());
    report_panic(location, message, capture_backtrace(1));
  }
  std::_Exit(101);
}

std::string capture_backtrace(int skip_frames) {
  void* frames[128];
  int n = ::backtrace(frames, 128);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, n), &std::free);
  std::string out;
  int index = 0;
  for (int i = skip_frames + 1; i < n; ++i) {
    std::string line = symbols ? symbols.get()[i] : "?";
    // "binary(mangled+0x12) [0xaddr]": demangle the function name.
    auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      std::unique_ptr<char, decltype(&std::free)> demangled(
          abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
      if (status == 0 && demangled) line = line.substr(0, open + 1) + demangled.get() + line.substr(plus);
    }
    out += std::to_string(index++) + ": " + line + "\n";
  }
  return out;
}

}  // namespace hv::play
