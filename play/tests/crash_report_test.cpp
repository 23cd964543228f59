#include "play/crash/crash_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/fs/files.h"
#include "platform/os/clock.h"
#include "platform/threads/named.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("hv-crash-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Runs `fail` in a child process whose stderr goes to `err_file`; the
// child's wait status.
int status_of_failing_child(const fs::path& err_file, const std::function<void()>& fail) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!::freopen(err_file.c_str(), "w", stderr)) std::_Exit(3);
    fail();
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<fs::path> crash_reports(const fs::path& project) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(project / ".halvern" / "crash", ec)) files.push_back(e.path());
  return files;
}

TEST(CrashReport, RecentLineCutsAt400BytesOnCharacterBoundary) {
  const std::string prefix = crash_time_text(0) + " command: ";  // 29 bytes
  struct Case {
    std::size_t text_bytes;
    bool multibyte_at_cut;
    std::size_t expected_kept;  // bytes of the line before any " ..."
    bool cut;
  };
  const Case cases[] = {
      {400 - prefix.size(), false, 400, false},  // exactly 400: whole
      {401 - prefix.size(), false, 400, true},   // 401: cut to 400 + " ..."
      {401 - prefix.size(), true, 399, true},    // a two-byte character across byte 400
  };
  for (const auto& c : cases) {
    std::string text(c.text_bytes, 'a');
    if (c.multibyte_at_cut) {
      text.resize(c.text_bytes - 2);
      text += "\xC3\xA9";  // é occupies bytes 400 and 401 of the line
    }
    std::string line = format_recent_line(0, "command", text);
    if (c.cut) {
      ASSERT_EQ(line.size(), c.expected_kept + 4) << c.text_bytes;
      EXPECT_TRUE(line.ends_with(" ...")) << line;
    } else {
      EXPECT_EQ(line.size(), c.expected_kept);
      EXPECT_FALSE(line.ends_with(" ..."));
    }
  }
}

TEST(CrashReport, TimeTextFollowsTheCalendar) {
  EXPECT_EQ(crash_time_text(0), "1970-01-01 00:00:00");
  EXPECT_EQ(crash_time_text(-5), "1970-01-01 00:00:00");
  EXPECT_EQ(crash_time_text(1797375887), "2026-12-15 23:04:47");
  EXPECT_EQ(crash_time_text(951782400), "2000-02-29 00:00:00");  // leap day
}

TEST(CrashReport, LayoutWithAndWithoutBacktrace) {
  std::string plain = format_crash_report("Space Race", "the engine stopped: boom", std::nullopt, {}, 0);
  EXPECT_EQ(plain,
            "Halvern Engine crash report\n"
            "game: Space Race\n"
            "engine: 0.1.0\n"
            "time: 1970-01-01 00:00:00 UTC\n"
            "os: linux x86_64\n"
            "\n"
            "== what happened\n"
            "the engine stopped: boom\n"
            "\n"
            "== last commands and errors (oldest first)\n"
            "(none)\n");
  std::string traced = format_crash_report("g", "w", std::string("0: frame\n"),
                                           {"1970-01-01 00:00:00 error: x"}, 0);
  EXPECT_TRUE(traced.ends_with(
      "== last commands and errors (oldest first)\n1970-01-01 00:00:00 error: x\n\n== backtrace\n0: frame\n"))
      << traced;
}

TEST(CrashReport, KeepsTheLast64NotesAndNamesFilesUniquely) {
  reset_crash_context_for_tests();
  EXPECT_FALSE(write_crash_report("no folder yet", std::nullopt).has_value());

  fs::path dir = fresh_dir("notes");
  set_crash_project_folder(dir);
  set_crash_game_name("Game");
  for (int i = 0; i < 65; ++i) note_recent_event("command", "n" + std::to_string(i));

  auto first = write_crash_report("first", std::nullopt);
  auto second = write_crash_report("second", std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->parent_path(), dir / ".halvern" / "crash");
  EXPECT_TRUE(first->filename().string().starts_with("crash-"));
  EXPECT_NE(*first, *second);
  // Same second: the second name carries -1 (unless the clock ticked over).
  std::string a = first->stem().string(), b = second->stem().string();
  if (b.starts_with(a)) {
    EXPECT_EQ(b, a + "-1");
  }

  std::string text = read_file(*first).value();
  EXPECT_EQ(text.find(" command: n0\n"), std::string::npos);
  auto n1 = text.find(" command: n1\n"), n64 = text.find(" command: n64\n");
  ASSERT_NE(n1, std::string::npos);
  ASSERT_NE(n64, std::string::npos);
  EXPECT_LT(n1, n64);
  EXPECT_NE(text.find("game: Game\n"), std::string::npos);
  reset_crash_context_for_tests();
  fs::remove_all(dir);
}

volatile bool g_stop_recursing = false;

// Recurses until the stack runs out; the work after the call keeps it from
// becoming a loop.
[[gnu::noinline]] int overflow_the_stack(volatile char* caller) {
  volatile char frame[1024];
  frame[0] = caller ? static_cast<char>(caller[0] + 1) : 0;
  if (g_stop_recursing) return frame[0];
  return overflow_the_stack(frame) + frame[1];
}

// Each kind of fatal error leaves one report in the project's crash folder
// and says on stderr where it is.
TEST(CrashReport, FatalErrorsWriteAReport) {
  struct Case {
    const char* name;
    void (*fail)();
    const char* what;  // the what-happened section
    bool backtrace;
  } cases[] = {
      {"signal",
       [] {
         volatile int* p = nullptr;
         *p = 1;
       },
       "panic on thread main at signal SIGSEGV\n", true},
      {"exception on a thread",
       // Escaping a thread's function ends the program, as it would in the engine.
       [] { std::thread([] { throw std::runtime_error("thrown and not caught"); }).join(); },
       "panic on thread unnamed at an uncaught exception\nthrown and not caught\n", true},
      {"exception on a named thread",
       [] { spawn_named("halvern-sim", [] { throw std::runtime_error("sim"); }).join(); },
       "panic on thread halvern-sim at an uncaught exception\nsim\n", true},
      {"payload that is not text",
       [] {
         try {
           throw 42;
         } catch (...) {
           std::terminate();  // with the int still in flight
         }
       },
       "panic on thread main at an uncaught exception\na panic with no message\n", true},
      {"internal error", [] { panic("an internal error"); }, "panic on thread main at ", true},
      {"stack overflow on the main thread", [] { (void)overflow_the_stack(nullptr); },
       "panic on thread main at signal SIGSEGV\n", true},
      // Every thread the program starts has its own stack for the handler.
      {"stack overflow on a named thread",
       [] { spawn_named("halvern-gi", [] { (void)overflow_the_stack(nullptr); }).join(); },
       "panic on thread halvern-gi at signal SIGSEGV\n", true},
      {"abort", [] { std::abort(); }, "panic on thread main at signal SIGABRT\n", true},
  };
  for (const auto& c : cases) {
    fs::path dir = fresh_dir("fatal");
    fs::path err_file = dir / "stderr.txt";
    const int status = status_of_failing_child(err_file, [&] {
      install_panic_hook();
      set_crash_project_folder(dir);
      note_recent_event("error", "before the crash");
      c.fail();
    });
    ASSERT_NE(status, -1) << c.name;
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    const std::vector<fs::path> files = crash_reports(dir);
    ASSERT_EQ(files.size(), 1u) << c.name;
    EXPECT_TRUE(files[0].filename().string().starts_with("crash-")) << files[0];
    EXPECT_EQ(files[0].extension(), ".log");
    std::string text = read_file(files[0]).value();
    EXPECT_TRUE(text.starts_with("Halvern Engine crash report\ngame: \nengine: 0.1.0\ntime: ")) << text;
    EXPECT_NE(text.find(std::string("\n== what happened\n") + c.what), std::string::npos) << c.name << "\n" << text;
    EXPECT_NE(text.find("\n== last commands and errors (oldest first)\n"), std::string::npos);
    EXPECT_NE(text.find(" error: before the crash\n"), std::string::npos);
    EXPECT_EQ(text.find("\n== backtrace\n0: ") != std::string::npos, c.backtrace) << text;
    std::string err = read_file(err_file).value_or("");
    EXPECT_NE(err.find("crash report: " + files[0].string() + "\n"), std::string::npos) << err;
    fs::remove_all(dir);
  }
}

// Makes the process's heap unreadable, as a fault can leave it half-changed
// or its lock held by the thread the signal met: whatever uses the heap from
// here faults.
void make_the_heap_unreadable() {
  std::ifstream maps("/proc/self/maps");
  std::uintptr_t from = 0, to = 0;
  for (std::string line; std::getline(maps, line);) {
    if (!line.ends_with("[heap]")) continue;
    std::sscanf(line.c_str(), "%lx-%lx", &from, &to);
  }
  maps.close();
  if (from == 0 || ::mprotect(reinterpret_cast<void*>(from), to - from, PROT_NONE) != 0) std::_Exit(4);
}

// A fatal signal's report is written without the heap: it is whole, says
// where it went on stderr, and the process still ends by that signal.
TEST(CrashReport, AFatalSignalIsReportedWithoutTheHeap) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    const std::string label = sigabbrev_np(sig);
    fs::path dir = fresh_dir("heapless");
    fs::path err_file = dir / "stderr.txt";
    const int status = status_of_failing_child(err_file, [&] {
      install_panic_hook();
      set_crash_project_folder(dir);
      set_crash_game_name("Heapless");
      for (int i = 0; i < 70; ++i) note_recent_event("command", "note " + std::to_string(i));
      make_the_heap_unreadable();
      ::raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << label << ": " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << label;
    const std::vector<fs::path> files = crash_reports(dir);
    ASSERT_EQ(files.size(), 1u) << label;
    const std::string secs = files[0].stem().string().substr(6);
    const std::string text = read_file(files[0]).value();
    std::string notes;
    for (int i = 6; i < 70; ++i) notes += " command: note " + std::to_string(i) + "\n";
    EXPECT_TRUE(text.starts_with("Halvern Engine crash report\ngame: Heapless\nengine: 0.1.0\ntime: " +
                                 crash_time_text(std::stoll(secs)) + " UTC\nos: linux x86_64\n\n"
                                 "== what happened\npanic on thread main at signal SIG" + label + "\n" +
                                 sigdescr_np(sig) + "\n\n== last commands and errors (oldest first)\n"))
        << text;
    // The 64 newest, oldest first, each stamped, then the stack.
    std::istringstream lines(text.substr(text.find("(oldest first)\n") + 15));
    std::string listed;
    for (std::string line; std::getline(lines, line) && !line.empty();) listed += line.substr(19) + "\n";
    EXPECT_EQ(listed, notes) << text;
    EXPECT_NE(text.find("\n\n== backtrace\n0: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n1: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("]\n")) << text;  // each frame's line ends with its address
    const std::string err = read_file(err_file).value_or("");
    EXPECT_EQ(err, "thread 'main' panicked at signal SIG" + label + ":\n" + sigdescr_np(sig) +
                       "\ncrash report: " + files[0].string() + "\n")
        << label;
    fs::remove_all(dir);
  }
}

// Until the project folder is known there is nowhere to put a report; the
// failure still ends the process and says so.
TEST(CrashReport, NoProjectFolderNoReport) {
  fs::path dir = fresh_dir("nofolder");
  fs::path err_file = dir / "stderr.txt";
  const int status = status_of_failing_child(err_file, [] {
    reset_crash_context_for_tests();
    install_panic_hook();
    panic("too early");
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::string err = read_file(err_file).value_or("");
  EXPECT_NE(err.find("too early\n"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("could not write a crash report\n")) << err;
  EXPECT_FALSE(fs::exists(dir / ".halvern"));
  fs::remove_all(dir);
}

// The crash folder is the program's own: a link planted in the project
// where .halvern or its crash folder goes is not followed out of it.
TEST(CrashReport, PlantedLinksAreNotFollowed) {
  reset_crash_context_for_tests();
  for (const fs::path& link : {fs::path(".halvern"), fs::path(".halvern") / "crash"}) {
    fs::path dir = fresh_dir("planted");
    fs::path outside = fresh_dir("planted-outside");
    fs::create_directories(dir / link.parent_path());
    fs::create_directory_symlink(outside, dir / link);
    set_crash_project_folder(dir);
    EXPECT_FALSE(write_crash_report("boom", std::nullopt)) << link;
    EXPECT_TRUE(fs::is_empty(outside)) << link;
    fs::remove_all(dir);
    fs::remove_all(outside);
  }
  reset_crash_context_for_tests();
}

// Reports never overwrite each other: a taken name gets -1, -2 and so on.
TEST(CrashReport, TakenNamesGetANumber) {
  reset_crash_context_for_tests();
  fs::path dir = fresh_dir("names");
  fs::path crash = dir / ".halvern" / "crash";
  fs::create_directories(crash);
  // Take the plain name and -1 for this second and the next few, so the
  // result does not depend on when the clock ticks over.
  const std::int64_t now = unix_seconds();
  for (std::int64_t s = now; s < now + 5; ++s)
    for (const char* suffix : {".log", "-1.log"}) {
      ASSERT_TRUE(write_file_atomic(crash / ("crash-" + std::to_string(s) + suffix), "older"));
    }
  set_crash_project_folder(dir);
  auto first = write_crash_report("first", std::nullopt);
  auto second = write_crash_report("second", std::nullopt);
  ASSERT_TRUE(first && second);
  const std::string secs = first->filename().string().substr(6, std::to_string(now).size());
  EXPECT_EQ(first->filename().string(), "crash-" + secs + "-2.log");
  std::string secs2 = second->filename().string().substr(6, std::to_string(now).size());
  EXPECT_EQ(second->filename().string(), "crash-" + secs2 + (secs2 == secs ? "-3.log" : "-2.log"));
  EXPECT_EQ(read_file(crash / ("crash-" + std::to_string(now) + ".log")).value(), "older");
  // The name's seconds are the report's own time.
  std::string text = read_file(*first).value();
  EXPECT_NE(text.find("time: " + crash_time_text(std::stoll(secs)) + " UTC\n"), std::string::npos) << text;
  reset_crash_context_for_tests();
  fs::remove_all(dir);
}

// Two threads fail at once: the second must not end the process while the
// first is still writing its report. The first is held up on a full stderr
// pipe until the second has failed too.
TEST(CrashReport, ASecondPanicWaitsForTheFirstReport) {
  fs::path dir = fresh_dir("two");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fds[2];
    if (::pipe(fds) != 0) std::_Exit(3);
    char junk[4096] = {};
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    while (::write(fds[1], junk, sizeof junk) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    ::dup2(fds[1], STDERR_FILENO);
    install_panic_hook();
    set_crash_project_folder(dir);
    std::thread([] { panic("first"); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread([] { panic("second"); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (int i = 0; i < 1500; ++i) {  // drain until a panic ends the process
      while (::read(fds[0], junk, sizeof junk) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::_Exit(4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir / ".halvern" / "crash", ec)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(read_file(files[0]).value().find("== what happened\npanic on thread "), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv::play
