#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/random.h"
#include "platform/text/ascii_case.h"
#include "platform/text/duration_text.h"
#include "platform/text/hex.h"
#include "platform/text/lower_case.h"
#include "platform/text/path_segment.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"
#include "platform/threads/channel.h"
#include "platform/threads/named.h"
#include "platform/threads/pool.h"
#include "platform/threads/signal_stack.h"

namespace hv {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("hv-platform-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

constexpr PoolThreads kBothKinds[] = {PoolThreads::Shared, PoolThreads::Own};

const char* kind_name(PoolThreads from) { return from == PoolThreads::Own ? "own threads" : "shared workers"; }

TEST(WorkerPool, CoversEveryIndexOnce) {
  for (PoolThreads from : kBothKinds) {
    SCOPED_TRACE(kind_name(from));
    WorkerPool pool(3, "halvern-fg-", ThreadPriority::Normal, from);
    for (std::size_t n : {1u, 63u, 64u, 65u, 10000u}) {
      std::vector<std::atomic<int>> seen(n);
      pool.parallel_for(seen.size(), 64, [&](std::size_t b, std::size_t e) {
        ASSERT_LT(b, e);
        for (std::size_t i = b; i < e; ++i) seen[i]++;
      });
      for (auto& s : seen) ASSERT_EQ(s.load(), 1) << n;
    }

    // Workers carry the pool's names; the calling thread may join in too,
    // but holds its chunk until a worker has taken one, so that however
    // busy the machine, the loop cannot end on the caller alone.
    std::mutex m;
    std::condition_variable seen_worker;
    std::set<std::string> names;
    const auto any_worker = [&] {
      return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("halvern-fg-"); });
    };
    pool.parallel_for(3000, 1, [&](std::size_t, std::size_t) {
      std::unique_lock lock(m);
      names.insert(thread_name());
      seen_worker.notify_all();
      seen_worker.wait_for(lock, std::chrono::seconds(20), any_worker);
    });
    EXPECT_TRUE(any_worker());
  }
}

TEST(WorkerPool, SpawnedJobsRunOnPoolThreads) {
  for (PoolThreads from : kBothKinds) {
    SCOPED_TRACE(kind_name(from));
    WorkerPool pool(2, "hv-test-", ThreadPriority::Normal, from);
    // Shared, so a job still leaving send() never touches a destroyed channel.
    auto done = std::make_shared<Channel<std::string>>();
    for (int i = 0; i < 4; ++i) pool.spawn([done] { done->send(thread_name()); });
    for (int i = 0; i < 4; ++i) {
      auto name = done->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
      ASSERT_TRUE(name) << "job " << i << " never ran";
      EXPECT_TRUE(name->starts_with("hv-test-")) << *name;
    }
  }
}

TEST(WorkerPool, GoingWaitsForTheJobsSpawnedOnIt) {
  for (PoolThreads from : kBothKinds) {
    auto ended = std::make_shared<std::atomic<int>>(0);
    {
      WorkerPool pool(2, "hv-test-", ThreadPriority::Normal, from);
      for (int i = 0; i < 3; ++i)
        pool.spawn([ended] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ++*ended;
        });
    }
    EXPECT_EQ(*ended, 3) << kind_name(from);
  }
}

TEST(Channel, DeliversInOrderAndEndsAfterClose) {
  Channel<int> ch;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) ch.send(i);
    ch.close();
  });
  int expected = 0;
  while (auto v = ch.recv()) EXPECT_EQ(*v, expected++);
  producer.join();
  EXPECT_EQ(expected, 1000);
  EXPECT_FALSE(ch.send(5));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ch.recv_until(t0 + std::chrono::seconds(5)));  // closed: no wait
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(Channel, ALastValueIsDeliveredAndEndsTheChannel) {
  Channel<int> ch;
  std::optional<int> first, second;
  std::thread receiver([&] {
    first = ch.recv();
    second = ch.recv();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the receiver waits
  EXPECT_TRUE(ch.send_last(7));
  receiver.join();
  EXPECT_EQ(first, 7);
  EXPECT_FALSE(second);
  EXPECT_TRUE(ch.closed());
  EXPECT_FALSE(ch.send_last(8));
  EXPECT_FALSE(ch.send(9));
  EXPECT_EQ(ch.size(), 0u);
}

// The alternate signal stack of the calling thread: where it starts and its
// size, or nothing when the thread has none.
std::optional<std::pair<void*, std::size_t>> own_signal_stack() {
  stack_t ss{};
  if (::sigaltstack(nullptr, &ss) != 0 || (ss.ss_flags & SS_DISABLE)) return std::nullopt;
  return std::make_pair(ss.ss_sp, ss.ss_size);
}

// A fatal-signal handler can only report a stack overflow from a stack of
// its own, and the system keeps one per thread.
TEST(NamedThread, EachThreadHasItsOwnSignalStack) {
  std::optional<std::pair<void*, std::size_t>> first, second, plain;
  spawn_named("hv-test-a", [&] { first = own_signal_stack(); }).join();
  std::thread t2 = spawn_named("hv-test-b", [&] {
    second = own_signal_stack();
    // Asking again keeps the stack the thread has.
    ensure_signal_stack();
    EXPECT_EQ(own_signal_stack(), second);
  });
  t2.join();
  std::thread([&] { plain = own_signal_stack(); }).join();
  ASSERT_TRUE(first && second);
  EXPECT_GE(first->second, kSignalStackBytes);
  EXPECT_GE(second->second, kSignalStackBytes);
  EXPECT_FALSE(plain) << "a thread not started through spawn_named has none of its own";

  // Pool workers have one too.
  WorkerPool pool(2, "hv-stack-");
  auto seen = std::make_shared<Channel<std::pair<std::string, bool>>>();
  for (int i = 0; i < 4; ++i) pool.spawn([seen] { seen->send({thread_name(), own_signal_stack().has_value()}); });
  for (int i = 0; i < 4; ++i) {
    auto job = seen->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(job) << "job " << i << " never ran";
    EXPECT_TRUE(job->first.starts_with("hv-stack-")) << job->first;
    EXPECT_TRUE(job->second) << job->first;
  }
}

TEST(NamedThread, NamesAreCutTo15Bytes) {
  std::string seen;
  spawn_named("halvern-a-very-long-name", [&] { seen = thread_name(); }).join();
  EXPECT_EQ(seen, "halvern-a-very-");
}

TEST(Process, CapturesOutputAndStatusWithoutAShell) {
  auto run = run_captured({.program = "/bin/sh", .args = {"-c", "echo out; echo err >&2; exit 3"}});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "out\n");
  EXPECT_EQ(run->err, "err\n");
  EXPECT_EQ(run->status, 3);

  // Arguments reach the child as they are: no shell sees them.
  auto echo = run_captured({.program = "printf", .args = {"%s|", "a b", "$(x);'"}});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->out, "a b|$(x);'|");

  auto missing = run_captured({.program = "/no/such/program"});
  EXPECT_FALSE(missing);
}

// The line a child writes to a file, once it is whole: the shell makes the
// file before it writes to it. Empty if no whole line comes within 5 s.
static std::string whole_line_of(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = read_file(file).value_or("");
    if (text.ends_with('\n')) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(Process, EndingTheGroupEndsTheChildsChildren) {
  TempDir dir("group");
  fs::path pidfile = dir.path / "grandchild";
  auto child = Process::spawn({.program = "/bin/sh",
                               .args = {"-c", "sleep 60 & echo $! > " + pidfile.string() + "; wait"},
                               .pipe_stdin = false});
  ASSERT_TRUE(child);
  const std::string line = whole_line_of(pidfile);
  ASSERT_FALSE(line.empty());
  pid_t grandchild = std::stoi(line);
  child->end_group(500);
  EXPECT_NE(child->try_wait(), std::nullopt);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // Killed but not yet reaped by whoever adopted it counts as ended.
    auto stat = read_file("/proc/" + std::to_string(grandchild) + "/stat");
    gone = ::kill(grandchild, 0) != 0 || !stat || stat->find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// A child that ignores SIGTERM outlives a leader that does not; ending the
// group still ends it.
TEST(Process, EndingTheGroupEndsChildrenThatIgnoreTheRequest) {
  TempDir dir("group-stubborn");
  fs::path pidfile = dir.path / "grandchild";
  auto child = Process::spawn({.program = "/bin/sh",
                               .args = {"-c", "(trap '' TERM; exec sleep 60) & echo $! > " + pidfile.string() + "; wait"},
                               .pipe_stdin = false});
  ASSERT_TRUE(child);
  const std::string line = whole_line_of(pidfile);
  ASSERT_FALSE(line.empty());
  pid_t grandchild = std::stoi(line);
  child->end_group(2000);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    auto stat = read_file("/proc/" + std::to_string(grandchild) + "/stat");
    gone = ::kill(grandchild, 0) != 0 || !stat || stat->find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  if (!gone) ::kill(grandchild, SIGKILL);
}

// Writing to a child that has ended reports a broken pipe; it does not end
// this process with SIGPIPE (whose default action is still in force here).
TEST(Process, WritingToAnEndedChildIsAnError) {
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  auto child = Process::spawn({.program = "true"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), 0);
  EXPECT_FALSE(child->write_stdin("nobody reads this\n"));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// A child that leaves in the middle of a long write: the write has put part
// of the bytes in the pipe when the reader goes, which raises the signal
// though the write returns a count.
TEST(Process, AChildLeavingDuringAWriteIsAnError) {
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  auto child = Process::spawn({.program = "head",
                               .args = {"-c", "100000"},
                               .pipe_stdout = false,
                               .pipe_stderr = false,
                               .null_streams = true});
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->write_stdin(std::string(std::size_t{1} << 22, 'x')));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_EQ(child->wait(), 0);
}

TEST(Process, PipesBothWays) {
  auto child = Process::spawn({.program = "cat"});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_stdin("hello\n"));
  child->close_stdin();
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0) got.append(buf, n);
  EXPECT_EQ(got, "hello\n");
  EXPECT_EQ(child->wait(), 0);
}

TEST(Process, AnEndIsReportedAsItsCodeOrItsSignal) {
  struct Case {
    const char* script;
    ExitStatus status;
    int number;
    const char* text;
  };
  const Case cases[] = {
      {"exit 0", {false, 0}, 0, "exit code: 0"},
      {"exit 3", {false, 3}, 3, "exit code: 3"},
      {"kill -9 $$", {true, 9}, 137, "signal: 9"},
      {"kill -TERM $$", {true, 15}, 143, "signal: 15"},
  };
  for (const Case& c : cases) {
    auto child = Process::spawn({.program = "/bin/sh", .args = {"-c", c.script}, .pipe_stdin = false});
    ASSERT_TRUE(child) << c.script;
    EXPECT_EQ(child->wait_status(), c.status) << c.script;
    EXPECT_EQ(child->wait(), c.number) << c.script;
    EXPECT_EQ(exit_status_text(child->wait_status()), c.text) << c.script;
  }
  EXPECT_EQ(exit_status_text({false, static_cast<int>(0xC0000135u)}), "exit code: 0xc0000135");

  EXPECT_EQ(Process::start({.program = "/no/such/program"}).error(), ENOENT);
  EXPECT_EQ(Process::spawn({.program = "/no/such/program"}).error().message,
            "/no/such/program: No such file or directory");
}

TEST(Process, NullStreamsReplaceOnlyTheStreamsLeftOpen) {
  TempDir dir("null-streams");
  const fs::path seen = dir.path / "seen";
  // Read before the file is opened, so the links are the shell's streams.
  const std::string script =
      "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$links\" > " + seen.string();
  auto child = Process::spawn({.program = "/bin/sh",
                               .args = {"-c", script},
                               .pipe_stdin = false,
                               .pipe_stdout = true,
                               .pipe_stderr = false,
                               .null_streams = true});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), 0);
  const std::string links = read_file(seen).value();
  EXPECT_TRUE(links.starts_with("/dev/null\npipe:[")) << links;
  EXPECT_TRUE(links.ends_with("\n/dev/null\n")) << links;
}

// A child let go goes on after its object is gone (and this program), in a
// group of its own, and is reaped once it ends.
TEST(Process, AChildLetGoOutlivesItsObject) {
  TempDir dir("let-go");
  const fs::path done = dir.path / "done";
  pid_t pid = -1;
  std::shared_ptr<const std::atomic<bool>> ended;
  {
    auto child = Process::spawn({.program = "/bin/sh",
                                 .args = {"-c", "sleep 0.3; echo done > " + done.string()},
                                 .pipe_stdin = false,
                                 .pipe_stdout = false,
                                 .pipe_stderr = false});
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_EQ(::getpgid(pid), pid);
    ended = child->let_go();
    EXPECT_EQ(child->pid(), -1);
  }
  ASSERT_TRUE(ended);
  EXPECT_FALSE(*ended) << "it runs on";
  EXPECT_EQ(whole_line_of(done), "done\n");
  // Once it ended it is reaped: it does not stay behind as a zombie (as
  // each editor the launcher opened did), and its flag says it ended.
  bool reaped = false;
  for (int i = 0; i < 500 && !(reaped && *ended); ++i) {
    reaped = !read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!reaped || !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped) << "the child stayed as a zombie";
  EXPECT_TRUE(*ended);
}

// A child asked to end with its parent is started another way (fork and
// exec); what it is given must be what any other child gets.
TEST(Process, AChildThatEndsWithItsParentStartsAsAnyOther) {
  TempDir dir("ends-with-parent");
  const fs::path seen = dir.path / "seen";
  struct Case {
    const char* what;
    ProcessSpec spec;
  };
  const std::vector<Case> cases = {
      {"output, status and arguments", {.program = "/bin/sh", .args = {"-c", "echo out \"$1\"; echo err >&2; exit 3", "sh", "a b"}}},
      {"a name found on PATH", {.program = "printf", .args = {"%s|", "a b", "$(x);'"}}},
      {"the folder it starts in", {.program = "/bin/pwd", .cwd = dir.path}},
      {"the environment", {.program = "/usr/bin/env", .env = {{"HV_SEEN", "1"}}, .clean_env = true}},
      {"no signal blocked", {.program = "/bin/grep", .args = {"^SigBlk", "/proc/self/status"}}},
      {"an input left open reads /dev/null",
       {.program = "/bin/sh", .args = {"-c", "readlink /proc/$$/fd/0 > " + seen.string() + "; echo written"}}},
  };
  // A handler and an ignored SIGPIPE here must not reach the child.
  struct sigaction caught {}, before_usr1 {}, before_pipe {};
  caught.sa_handler = [](int) {};
  ::sigaction(SIGUSR1, &caught, &before_usr1);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before_pipe);
  for (const Case& c : cases) {
    ProcessSpec plain = c.spec, ending = c.spec;
    ending.end_with_parent = true;
    auto a = run_captured(plain);
    const std::string links_a = read_file(seen).value_or("");
    auto b = run_captured(ending);
    const std::string links_b = read_file(seen).value_or("");
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(b->out, a->out) << c.what;
    EXPECT_EQ(b->err, a->err) << c.what;
    EXPECT_EQ(b->ended, a->ended) << c.what;
    EXPECT_EQ(links_b, links_a) << c.what;
  }
  auto ignored = run_captured({.program = "/bin/grep", .args = {"^SigIgn", "/proc/self/status"}, .end_with_parent = true});
  ASSERT_TRUE(ignored && ignored->out.starts_with("SigIgn:\t")) << (ignored ? ignored->out : ignored.error().message);
  const unsigned long long ignored_set = std::stoull(ignored->out.substr(8), nullptr, 16);
  EXPECT_EQ(ignored_set & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE stays ignored in the child";
  ::sigaction(SIGUSR1, &before_usr1, nullptr);
  ::sigaction(SIGPIPE, &before_pipe, nullptr);
  EXPECT_EQ(read_file(seen).value_or(""), "/dev/null\n");

  for (const char* missing : {"/no/such/program", "no-such-program-of-halvern"}) {
    EXPECT_EQ(Process::start({.program = missing, .end_with_parent = true}).error(), ENOENT) << missing;
    EXPECT_EQ(Process::spawn({.program = missing, .end_with_parent = true}).error().message,
              std::string(missing) + ": No such file or directory");
  }
  // Its input from a pipe, both outputs to one given file, as a started
  // game's are.
  const fs::path log = dir.path / "log";
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(log_fd, 0);
  auto child = Process::spawn({.program = "/bin/sh",
                               .args = {"-c", "cat; echo err >&2"},
                               .pipe_stdout = false,
                               .pipe_stderr = false,
                               .stdout_to = log_fd,
                               .stderr_to = log_fd,
                               .end_with_parent = true});
  ::close(log_fd);
  ASSERT_TRUE(child);
  EXPECT_EQ(::getpgid(child->pid()), child->pid()) << "it leads a group of its own";
  ASSERT_TRUE(child->write_stdin("hello\n"));
  child->close_stdin();
  EXPECT_EQ(child->wait(), 0);
  EXPECT_EQ(read_file(log).value_or(""), "hello\nerr\n");
}

// A parent killed outright runs no code of its own to stop its child: the
// child asked to end with it ends all the same.
TEST(Process, AChildThatEndsWithItsParentEndsWhenThatIsKilled) {
  if (std::getenv("HV_PARENT_OF_SLEEP")) {
    // The parent: starts the child, says its id, and waits to be killed.
    auto child = Process::spawn({.program = "sleep", .args = {"60"}, .null_streams = true, .end_with_parent = true});
    if (!child) return;
    std::printf("%d\n", static_cast<int>(child->pid()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return;
  }
  const std::optional<fs::path> self = program_path();
  ASSERT_TRUE(self);
  auto parent = Process::spawn({.program = *self,
                                .args = {"--gtest_filter=Process.AChildThatEndsWithItsParentEndsWhenThatIsKilled"},
                                .env = {{"HV_PARENT_OF_SLEEP", "1"}},
                                .pipe_stdin = false,
                                .pipe_stderr = false,
                                .null_streams = true});
  ASSERT_TRUE(parent) << parent.error().message;
  // The test program's own lines come first; the child's id is the whole
  // line that is a number alone.
  std::string out;
  pid_t child = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (child == 0 && std::chrono::steady_clock::now() < give_up) {
    pollfd p{parent->stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(parent->stdout_fd(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = out.substr(start, end - start);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) child = std::stoi(line);
    }
  }
  ASSERT_GT(child, 0) << out;
  ASSERT_EQ(::kill(child, 0), 0) << "the child runs";
  ASSERT_EQ(::kill(parent->pid(), SIGKILL), 0);
  parent->wait();
  bool gone = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    // Ended but not yet reaped by whoever adopted it counts as ended.
    auto stat = read_file("/proc/" + std::to_string(child) + "/stat");
    gone = ::kill(child, 0) != 0 || !stat || stat->find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the child outlived its killed parent";
  if (!gone) ::kill(child, SIGKILL);
}

// A copy of this test program, run for this test alone: it replaces its own
// file, as an update does, and prints the path it would start itself from.
TEST(Process, AProgramReplacedWhileItRunsStillKnowsItsPath) {
  if (const char* child = std::getenv("HV_REPLACED_PROGRAM")) {
    const fs::path self(child), next = self.string() + ".new";
    fs::copy_file(self, next);
    fs::rename(next, self);
    const std::optional<fs::path> path = program_path();
    std::printf("program path: %s\n", path ? path->c_str() : "none");
    return;
  }
  const std::optional<fs::path> self = program_path();
  ASSERT_TRUE(self);
  const fs::path dir = fs::temp_directory_path() / ("hv-replaced-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path copy = dir / "program";
  fs::copy_file(*self, copy);
  auto run = run_captured({.program = copy.string(),
                           .args = {"--gtest_filter=Process.AProgramReplacedWhileItRunsStillKnowsItsPath"},
                           .env = {{"HV_REPLACED_PROGRAM", copy.string()}}});
  fs::remove_all(dir);
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->status, 0) << run->out << run->err;
  EXPECT_NE(run->out.find("program path: " + copy.string() + "\n"), std::string::npos) << run->out;
}

TEST(Files, AtomicWriteReplacesWholeOrNotAtAll) {
  TempDir dir("atomic");
  fs::path file = dir.path / "sub" / "a.json";
  ASSERT_TRUE(write_file_atomic(file, "one"));
  ASSERT_TRUE(write_file_atomic(file, "two"));
  EXPECT_EQ(read_file(file).value(), "two");
  EXPECT_FALSE(fs::exists(dir.path / "sub" / "a.json.tmp"));
  fs::create_directories(dir.path / "sub" / "a.json.tmp");  // the temporary cannot be made
  EXPECT_FALSE(write_file_atomic(file, "three"));
  EXPECT_EQ(read_file(file).value(), "two");

  // A pipe left where a file belongs is refused at once, not waited on.
  ASSERT_EQ(::mkfifo((dir.path / "fifo.json").c_str(), 0600), 0);
  auto fifo = read_file(dir.path / "fifo.json");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "not a regular file");
  EXPECT_EQ(read_file(file, 2).value(), "tw");

  auto missing = read_file(dir.path / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));
}

// A project may hold a link named like the temporary file; the write must not
// go through it into the file it points at. The new file keeps the old one's
// permissions.
TEST(Files, AtomicWriteNeitherFollowsAStaleTemporaryNorWidensPermissions) {
  TempDir dir("atomic-link");
  fs::path victim = dir.path / "victim";
  ASSERT_TRUE(write_file_atomic(victim, "precious"));
  fs::path file = dir.path / "models.json";
  fs::create_symlink(victim, dir.path / "models.json.tmp");
  ASSERT_TRUE(write_file_atomic(file, "new"));
  EXPECT_EQ(read_file(victim).value(), "precious");
  EXPECT_EQ(read_file(file).value(), "new");
  EXPECT_FALSE(fs::is_symlink(file));

  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file_atomic(file, "newer"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Every name a replacement writes through is made new, whatever stands
// there: a stale file, a link to a file elsewhere, a dangling link.
TEST(AtomicFile, TheTemporaryIsMadeNewWhateverStandsAtItsName) {
  TempDir dir("atomic-planted");
  const fs::path victim = dir.path / "victim";
  ASSERT_TRUE(write_file_atomic(victim, "precious"));
  const fs::path file = dir.path / "slot.json";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"stale file", [](const fs::path& at) { ASSERT_TRUE(write_file_atomic(at, "half")); }},
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(dir.path / "nowhere", at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Through write_file_atomic, a streamed AtomicFile with its own suffix,
    // and a file its writer renames itself.
    c.plant(dir.path / "slot.json.tmp");
    ASSERT_TRUE(write_file_atomic(file, "whole"));
    EXPECT_EQ(read_file(file).value(), "whole");

    c.plant(dir.path / "slot.json.new");
    Result<AtomicFile> streamed = AtomicFile::create(file, {.suffix = ".new"});
    ASSERT_TRUE(streamed) << streamed.error().message;
    ASSERT_TRUE(streamed->write("in "));
    ASSERT_TRUE(streamed->write("parts"));
    ASSERT_TRUE(streamed->commit());
    EXPECT_EQ(read_file(file).value(), "in parts");

    // A hidden temporary: a prefix before the name.
    c.plant(dir.path / ".slot.json.collab-tmp");
    Result<AtomicFile> hidden = AtomicFile::create(file, {.suffix = ".collab-tmp", .prefix = "."});
    ASSERT_TRUE(hidden) << hidden.error().message;
    EXPECT_EQ(hidden->temporary_name(), ".slot.json.collab-tmp");
    ASSERT_TRUE(hidden->write("hidden"));
    ASSERT_TRUE(hidden->commit());
    EXPECT_EQ(read_file(file).value(), "hidden");

    c.plant(dir.path / "slot.part");
    Result<int> fd = open_fresh_file(dir.path / "slot.part");
    ASSERT_TRUE(fd) << fd.error().message;
    EXPECT_EQ(::write(*fd, "p", 1), 1);
    ::close(*fd);
    EXPECT_EQ(read_file(dir.path / "slot.part").value(), "p");
    fs::remove(dir.path / "slot.part");

    EXPECT_EQ(read_file(victim).value(), "precious");
    EXPECT_FALSE(fs::is_symlink(file));
    for (const char* left : {"slot.json.tmp", "slot.json.new", ".slot.json.collab-tmp"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / left))) << left;
  }
}

// A new file takes its name only while nothing stands there: a file, or a
// link (followed or dangling), that took the name meanwhile stays as it was.
TEST(AtomicFile, ANewFileNeverReplacesWhatTookItsName) {
  TempDir dir("atomic-new");
  const fs::path file = dir.path / "ship.glb";
  const fs::path victim = dir.path / "victim";
  ASSERT_TRUE(write_file_atomic(victim, "precious"));
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"file", [&] { ASSERT_TRUE(write_file_atomic(file, "first")); }},
      {"link", [&] { fs::create_symlink(victim, file); }},
      {"dangling link", [&] { fs::create_symlink(dir.path / "nowhere", file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    Result<AtomicFile> copy = AtomicFile::create(file, {.prefix = "."});
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->write("second"));
    c.plant();
    Status done = copy->commit_new();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, system_error_text(EEXIST));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / ".ship.glb.tmp")));
    EXPECT_EQ(read_file(victim).value(), "precious");
    EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
  }
  fs::remove(file);
  Result<AtomicFile> fresh = AtomicFile::create(file);
  ASSERT_TRUE(fresh && fresh->write("third"));
  ASSERT_TRUE(fresh->commit_new());
  EXPECT_EQ(read_file(file).value(), "third");
}

TEST(AtomicFile, AnUncommittedFileLeavesTheTargetAndAPrivateOneTakesItsOwnMode) {
  TempDir dir("atomic-modes");
  const fs::path file = dir.path / "secret";
  ASSERT_TRUE(write_file_atomic(file, "old"));
  {
    Result<AtomicFile> dropped = AtomicFile::create(file);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write("never seen"));
  }
  EXPECT_EQ(read_file(file).value(), "old");
  EXPECT_FALSE(fs::exists(dir.path / "secret.tmp"));
  // A 0644 file replaced by a private one does not hand it its mode.
  ASSERT_TRUE(write_file_atomic(file, "new", {.mode = 0600, .keep_mode = false}));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Without folders made, a missing one is an error, not a folder of mode 0755.
  EXPECT_FALSE(write_file_atomic(dir.path / "missing" / "x", "x", {.make_folders = false}));
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

// A copy goes through a temporary: cut short (here by a limit on the size
// of files, as a full disk would), it leaves nothing at the target and says
// why; whole, it has the source's bytes and mode with the added bits.
TEST(AtomicFile, ACopyCutShortLeavesNothingAndAWholeOneKeepsTheMode) {
  TempDir dir("atomic-copy");
  const fs::path from = dir.path / "program";
  const std::string bytes(3 << 20, 'x');
  ASSERT_TRUE(write_file_atomic(from, bytes, {.mode = 0700, .keep_mode = false}));

  ASSERT_TRUE(copy_file_atomic(from, dir.path / "out" / "copy", 0055));
  EXPECT_EQ(read_file(dir.path / "out" / "copy").value(), bytes);
  EXPECT_EQ(fs::status(dir.path / "out" / "copy").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);

  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status cut = copy_file_atomic(from, dir.path / "cut");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, (dir.path / "cut").string() + ": " + system_error_text(EFBIG));
  EXPECT_FALSE(fs::exists(dir.path / "cut"));
  EXPECT_FALSE(fs::exists(dir.path / "cut.tmp"));

  // A pipe is refused, not waited on.
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  const Status pipe = copy_file_atomic(dir.path / "pipe", dir.path / "copy");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().message, (dir.path / "pipe").string() + ": not a regular file");

  const Status missing = copy_file_atomic(dir.path / "none", dir.path / "copy");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, (dir.path / "none").string() + ": " + system_error_text(ENOENT));
}

TEST(Files, ReadingWithoutALinkRefusesOneAtTheLastStep) {
  TempDir dir("no-link");
  ASSERT_TRUE(write_file_atomic(dir.path / "real", "mine"));
  fs::create_symlink(dir.path / "real", dir.path / "alias");
  EXPECT_EQ(read_file_no_link(dir.path / "real").value(), "mine");
  EXPECT_EQ(read_file_no_link(dir.path / "alias").error().message, "is a link, which is not followed");
  EXPECT_TRUE(is_not_found(read_file_no_link(dir.path / "none").error()));
}

// The project path check: every text from outside that names a project
// file meets it, alone (check_project_path) or joined to the folder with a
// look for links (project_path).
TEST(ProjectPath, RefusesWhatLeavesTheFolderOrIsNotPortable) {
  TempDir dir("project-path");
  const fs::path project = dir.path;
  using namespace std::string_literals;
  struct Case {
    std::string relative;
    std::string error;  // empty: passes
  };
  const Case cases[] = {
      {"scenes/main.json", ""},
      {"./scenes/./a.json", ""},
      {"./art//real.png", ""},
      {"art\\real.png", ""},
      {"a..b/c", ""},
      {"models/null.json", ""},
      {"materials/console.json", ""},
      {"com10.json", ""},
      {"new/deeper/x.png", ""},
      {"../other/x.json", "\"../other/x.json\" must be a path inside the project folder"},
      {"scenes/../../x", "\"scenes/../../x\" must be a path inside the project folder"},
      {"a\\..\\b", "\"a\\\\..\\\\b\" must be a path inside the project folder"},
      {"/abs.json", "\"/abs.json\" must be a path inside the project folder"},
      {"\\x", "\"\\\\x\" must be a path inside the project folder"},
      {"C:\\x.json", "\"C:\\\\x.json\" must be a path inside the project folder"},
      {"C:x.json", "\"C:x.json\" must be a path inside the project folder"},
      {"a:b", "\"a:b\" must be a path inside the project folder"},
      {"", "\"\" must be a path inside the project folder"},
      // The system would read these only up to the zero byte.
      {"game.json\0.txt"s, "\"game.json\\0.txt\" must be a path inside the project folder"},
      {"scenes/a\0b.json"s, "\"scenes/a\\0b.json\" must be a path inside the project folder"},
      {"\0"s, "\"\\0\" must be a path inside the project folder"},
      // Texts that do not read are shown as the check quotes them.
      {"x\n:y", "\"x\\n:y\" must be a path inside the project folder"},
      {"models/nul.json", "\"models/nul.json\": nul.json is a device name on Windows, not a file"},
      {"lpt0", "\"lpt0\": lpt0 is a device name on Windows, not a file"},
      {"con.txt", "\"con.txt\": con.txt is a device name on Windows, not a file"},
      {"Aux .json", "\"Aux .json\": Aux .json is a device name on Windows, not a file"},
      {"materials/aux /x.json", "\"materials/aux /x.json\": aux  is a device name on Windows, not a file"},
      {"art/LPT1/x.png", "\"art/LPT1/x.png\": LPT1 is a device name on Windows, not a file"},
      {"x/COM\xC2\xB9", "\"x/COM\xC2\xB9\": COM\xC2\xB9 is a device name on Windows, not a file"},
      {"clock$/a", "\"clock$/a\": clock$ is a device name on Windows, not a file"},
      {"conout$.log", "\"conout$.log\": conout$.log is a device name on Windows, not a file"},
  };
  for (const Case& c : cases) {
    Status plain = check_project_path(c.relative);
    Result<fs::path> joined = project_path(project, c.relative);
    EXPECT_EQ(plain ? std::string() : plain.error().message, c.error) << c.relative;
    EXPECT_EQ(joined ? std::string() : joined.error().message, c.error) << c.relative;
  }
  EXPECT_EQ(*project_path(project, "scenes/main.json"), project / "scenes" / "main.json");
  EXPECT_EQ(*project_path(project, "art\\real.png"), project / "art" / "real.png");
}

TEST(ProjectPath, ALinkedStepIsRefusedAndAMissingOneEndsTheWalk) {
  TempDir dir("project-path-links");
  const fs::path project = dir.path / "proj";
  fs::create_directories(project / "real");
  fs::create_directories(dir.path / "elsewhere");
  ASSERT_TRUE(write_file_atomic(project / "real" / "scene.json", "{}"));
  fs::create_directory_symlink(project / "real", project / "linked");
  fs::create_directory_symlink(dir.path / "elsewhere", project / "away");
  fs::create_symlink(project / "real" / "scene.json", project / "real" / "alias.json");
  const std::pair<const char*, const char*> refused[] = {
      {"linked/scene.json", "\"linked/scene.json\" goes through a link, which games may not use"},
      {"away/x.png", "\"away/x.png\" goes through a link, which games may not use"},
      {"real/alias.json", "\"real/alias.json\" goes through a link, which games may not use"},
      {"./real\\alias.json", "\"./real\\\\alias.json\" goes through a link, which games may not use"},
  };
  for (const auto& [relative, message] : refused) {
    Result<fs::path> r = project_path(project, relative);
    EXPECT_EQ(r ? "passes" : r.error().message, message) << relative;
    EXPECT_TRUE(check_project_path(relative)) << relative << ": the text alone is fine";
  }
  // The first missing step comes before the link: the walk stops there.
  EXPECT_TRUE(project_path(project, "missing/linked/scene.json"));
}

// A project with a file, links that stay inside it, links that lead out,
// a loop of links and a pipe.
struct LinkedProject {
  TempDir dir{"project-file"};
  fs::path root = dir.path / "proj";
  fs::path outside = dir.path / "outside";
  LinkedProject() {
    fs::create_directories(root / "scenes");
    fs::create_directories(outside);
    EXPECT_TRUE(write_file_atomic(root / "scenes" / "main.json", "scene"));
    EXPECT_TRUE(write_file_atomic(outside / "secret", "secret"));
    fs::create_directory_symlink("scenes", root / "alias");
    fs::create_symlink("scenes/main.json", root / "file_alias");
    fs::create_directory_symlink("../outside", root / "up");
    fs::create_directory_symlink(outside, root / "abs");
    fs::create_symlink("scenes/../../outside/secret", root / "sneaky");
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    EXPECT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  }
};

TEST(ProjectFile, OpensInsideTheProjectInOneStep) {
  using namespace std::string_literals;
  LinkedProject p;
  const std::string out = "leads out of the project folder through a link";
  struct Case {
    std::string relative;
    std::string expected;  // the text read, or the end of the error
    std::string resolved;  // below the project folder, when it opens
  } cases[] = {
      {"scenes/main.json", "scene", "scenes/main.json"},
      {"scenes\\main.json", "scene", "scenes/main.json"},
      {"./scenes//main.json", "scene", "scenes/main.json"},
      {"alias/main.json", "scene", "scenes/main.json"},
      {"file_alias", "scene", "scenes/main.json"},
      {"up/secret", out, ""},
      {"abs/secret", out, ""},
      {"sneaky", out, ""},
      {"loop1", system_error_text(ELOOP), ""},
      {"../outside/secret", "\"../outside/secret\" must be a path inside the project folder", ""},
      {"/etc/passwd", "\"/etc/passwd\" must be a path inside the project folder", ""},
      {"scenes/main.json\0.txt"s, "\"scenes/main.json\\0.txt\" must be a path inside the project folder", ""},
      {"nul.json", "\"nul.json\": nul.json is a device name on Windows, not a file", ""},
      {"scenes", system_error_text(EISDIR), ""},
      {"scenes/main.json/x", system_error_text(ENOTDIR), ""},
      {"fifo", "not a regular file", ""},
      {"missing.json", system_error_text(ENOENT), ""},
  };
  for (const Case& c : cases) {
    Result<ProjectFile> file = open_project_file(p.root, c.relative);
    if (c.resolved.empty()) {
      ASSERT_FALSE(file) << c.relative;
      EXPECT_TRUE(file.error().message.ends_with(c.expected)) << c.relative << ": " << file.error().message;
      continue;
    }
    ASSERT_TRUE(file) << c.relative << ": " << file.error().message;
    EXPECT_EQ(file->read().value(), c.expected) << c.relative;
    EXPECT_EQ(file->path(), p.root / c.resolved) << c.relative;
  }
  EXPECT_EQ(open_project_file(p.root, "up/secret").error().message,
            "\"up/secret\" leads out of the project folder through a link");
  // Game paths and the program's own folders follow no link at all.
  EXPECT_EQ(open_project_file(p.root, "alias/main.json", ProjectLinks::none).error().message,
            "\"alias/main.json\" goes through a link, which games may not use");
  EXPECT_EQ(open_project_file(p.root, "file_alias", ProjectLinks::none).error().message,
            "\"file_alias\" goes through a link, which games may not use");
  EXPECT_TRUE(open_project_file(p.root, "scenes/main.json", ProjectLinks::none));
}

TEST(ProjectFile, WritesAtomicallyWhereTheWalkLeads) {
  LinkedProject p;
  Result<fs::path> made = write_project_file(p.root, "models/trees/oak.json", "oak");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, p.root / "models" / "trees" / "oak.json");
  EXPECT_EQ(read_file(*made).value(), "oak");
  EXPECT_FALSE(fs::exists(p.root / "models" / "trees" / "oak.json.tmp"));

  // Through a link that stays inside; the answer is where the file went.
  EXPECT_EQ(write_project_file(p.root, "alias/b.json", "b").value(), p.root / "scenes" / "b.json");
  EXPECT_EQ(read_file(p.root / "scenes" / "b.json").value(), "b");

  // Nothing is written outside, and no folder is made there; nothing is
  // written under a name cut short at a zero byte either.
  EXPECT_FALSE(write_project_file(p.root, std::string("scenes/main.json\0.txt", 21), "x"));
  EXPECT_EQ(read_file(p.root / "scenes" / "main.json").value(), "scene");
  EXPECT_FALSE(write_project_file(p.root, "up/new/x.json", "x"));
  EXPECT_FALSE(write_project_file(p.root, "sneaky/x.json", "x"));
  EXPECT_FALSE(fs::exists(p.outside / "new"));
  EXPECT_EQ(read_file(p.outside / "secret").value(), "secret");

  // A link where the file goes is replaced, not written through; so is a
  // planted temporary.
  ASSERT_TRUE(write_project_file(p.root, "file_alias", "replaced"));
  EXPECT_FALSE(fs::is_symlink(p.root / "file_alias"));
  EXPECT_EQ(read_file(p.root / "scenes" / "main.json").value(), "scene");
  fs::create_symlink(p.outside / "secret", p.root / "scenes" / "c.json.tmp");
  ASSERT_TRUE(write_project_file(p.root, "scenes/c.json", "c"));
  EXPECT_EQ(read_file(p.outside / "secret").value(), "secret");
  EXPECT_EQ(read_file(p.root / "scenes" / "c.json").value(), "c");
}

TEST(ProjectFile, FoldersAndNewFiles) {
  LinkedProject p;
  Result<ProjectFile> folder = open_project_folder(p.root, ".halvern/crash", true, ProjectLinks::none);
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(folder->path(), p.root / ".halvern" / "crash");
  EXPECT_TRUE(fs::is_directory(p.root / ".halvern" / "crash"));
  Result<ProjectFile> log = create_new_file(*folder, "a.log");
  ASSERT_TRUE(log);
  ASSERT_TRUE(write_all(*log, "report"));
  EXPECT_EQ(read_file(p.root / ".halvern" / "crash" / "a.log").value(), "report");
  Result<ProjectFile> again = create_new_file(*folder, "a.log");
  ASSERT_FALSE(again);
  EXPECT_TRUE(is_already_there(again.error()));

  // A file made afresh replaces what was there, a planted link included,
  // and never writes through it.
  fs::create_symlink(p.outside / "secret", p.root / ".halvern" / "crash" / "b.log");
  for (const char* name : {"a.log", "b.log"}) {
    Result<ProjectFile> fresh = create_fresh_file(*folder, name);
    ASSERT_TRUE(fresh) << name << ": " << fresh.error().message;
    ASSERT_TRUE(write_all(*fresh, "new"));
    EXPECT_FALSE(fs::is_symlink(p.root / ".halvern" / "crash" / name)) << name;
    EXPECT_EQ(read_file(p.root / ".halvern" / "crash" / name).value(), "new") << name;
  }
  EXPECT_EQ(read_file(p.outside / "secret").value(), "secret");
  fs::create_directories(p.root / ".halvern" / "crash" / "c.log");
  EXPECT_FALSE(create_fresh_file(*folder, "c.log")) << "a folder in the way stays";

  // A link planted where the program's own folder goes is not followed.
  fs::create_directory_symlink(p.outside, p.root / "planted");
  EXPECT_FALSE(open_project_folder(p.root, "planted/crash", true, ProjectLinks::none));
  EXPECT_FALSE(fs::exists(p.outside / "crash"));
  EXPECT_FALSE(open_project_folder(p.root, "missing", false));
}

TEST(ProjectFile, EntryNamesStayInsideAndTravel) {
  TempDir dir("entries");
  const fs::path project = dir.path;
  EXPECT_EQ(*project_entry_name("sounds", "coin"), "sounds/coin.json");
  EXPECT_EQ(*project_entry_name("materials", "stone/wall"), "materials/stone/wall.json");
  EXPECT_EQ(*project_entry_name("sounds", "console"), "sounds/console.json");
  EXPECT_EQ(*project_entry_name("sounds", "com10"), "sounds/com10.json");
  const std::pair<const char*, const char*> refused[] = {
      {"", "an empty name does not name a project file"},
      {"../x", "\"sounds/../x.json\" must be a path inside the project folder"},
      {"a/../../b", "\"sounds/a/../../b.json\" must be a path inside the project folder"},
      {"c:x", "\"sounds/c:x.json\" must be a path inside the project folder"},
      {"nul", "\"sounds/nul.json\": nul.json is a device name on Windows, not a file"},
      {"CON", "\"sounds/CON.json\": CON.json is a device name on Windows, not a file"},
      {"Lpt3", "\"sounds/Lpt3.json\": Lpt3.json is a device name on Windows, not a file"},
      {"aux/boom", "\"sounds/aux/boom.json\": aux is a device name on Windows, not a file"},
      {"prn.old", "\"sounds/prn.old.json\": prn.old.json is a device name on Windows, not a file"},
  };
  for (const auto& [name, message] : refused) {
    auto relative = project_entry_name("sounds", name);
    EXPECT_EQ(relative ? "allowed" : relative.error().message, message) << name;
    // Nothing is written for a refused name.
    EXPECT_EQ(write_project_entry(project, "sounds", name, "{}").error().message, message) << name;
  }
  // A zero byte would end the name early: refused like any path that leaves.
  EXPECT_EQ(write_project_entry(project, "sounds", std::string("x\0y", 3), "{}").error().message,
            "\"sounds/x\\0y.json\" must be a path inside the project folder");
  EXPECT_FALSE(fs::exists(project / "sounds"));

  // Written where the walk from the project folder leads, folders made.
  EXPECT_EQ(*write_project_entry(project, "materials", "stone/wall", "{}"), project / "materials" / "stone" / "wall.json");
  EXPECT_EQ(*read_file(project / "materials" / "stone" / "wall.json"), "{}");
}

// Sets environment variables for one test and puts the old values back.
struct EnvScope {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ~EnvScope() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
};

TEST(UserFolders, FollowTheXdgVariablesAndTheirDefaults) {
  TempDir dir("folders");
  const fs::path home = dir.path / "home";
  fs::create_directories(home);
  struct Case {
    std::optional<std::string> config, data;
    fs::path roaming, local;
  } cases[] = {
      {std::nullopt, std::nullopt, home / ".config", home / ".local" / "share"},
      {"/x/config", "/x/data", "/x/config", "/x/data"},
      // Relative values are invalid by the XDG rules and ignored.
      {"rel/config", "", home / ".config", home / ".local" / "share"},
  };
  for (const auto& c : cases) {
    EnvScope env;
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", c.config);
    env.set("XDG_DATA_HOME", c.data);
    EXPECT_EQ(home_folder(), home);
    EXPECT_EQ(roaming_data_folder(), c.roaming) << c.config.value_or("(unset)");
    EXPECT_EQ(local_data_folder(), c.local) << c.data.value_or("(unset)");
  }
}

TEST(UserFolders, DocumentsFolder) {
  TempDir dir("documents");
  const fs::path home = dir.path / "home", config = dir.path / "config";
  fs::create_directories(home);
  fs::create_directories(config);
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> user_dirs;  // text of user-dirs.dirs
    bool documents_exists;
    fs::path expected;
  } cases[] = {
      {std::nullopt, std::nullopt, false, home},
      {std::nullopt, std::nullopt, true, home / "Documents"},
      {"/srv/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", true, "/srv/docs"},
      {std::nullopt, "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       true, home / "Papers"},
      {std::nullopt, "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", false, "/data/docs"},
      {std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", true, home},
      // Neither $HOME nor absolute: not a usable entry.
      {std::nullopt, "XDG_DOCUMENTS_DIR=\"Papers\"\n", false, home},
  };
  for (const auto& c : cases) {
    EnvScope env;
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("XDG_DOCUMENTS_DIR", c.env);
    fs::remove(config / "user-dirs.dirs");
    if (c.user_dirs) {
      ASSERT_TRUE(write_file_atomic(config / "user-dirs.dirs", *c.user_dirs));
    }
    fs::remove(home / "Documents");
    if (c.documents_exists) fs::create_directory(home / "Documents");
    EXPECT_EQ(documents_folder(), c.expected) << c.user_dirs.value_or("(no user-dirs.dirs)");
  }
}

TEST(Clock, CalendarTextFromUnixSeconds) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},  // leap day of a century leap year
      {4107542400, "2100-03-01 00:00:00"},  // 2100 is not a leap year
      {1797375887, "2026-12-15 23:04:47"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(format_utc(secs), text) << secs;
  // The wall clock is after this code was written.
  EXPECT_GT(unix_seconds(), 1700000000);
}

// The age counts from a fixed start: it grows exactly with the clock, and
// this test process is younger than a day.
TEST(Clock, ProcessAgeGrowsWithTheClockFromAFixedStart) {
  const auto before = std::chrono::steady_clock::now();
  Result<double> first = seconds_since_process_start();
  ASSERT_TRUE(first) << first.error().message;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Result<double> second = seconds_since_process_start();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_GT(*first, 0.0);
  EXPECT_LT(*first, 86400.0);
  EXPECT_GE(*second - *first, 0.029);
  EXPECT_LE(*second - *first, elapsed + 0.002);
}

TEST(Random, FillsTheWholeBufferWithFreshBytes) {
  std::array<std::byte, 64> a{}, b{};
  random_bytes(a);
  random_bytes(b);
  EXPECT_NE(a, b);
  // A 16-byte tail of zeros from a real source has odds of 2^-128.
  std::array<std::byte, 16> zeros{};
  EXPECT_FALSE(std::equal(a.end() - 16, a.end(), zeros.begin()));
  EXPECT_NE(random_u64(), random_u64());
}

TEST(TextLines, FeedsEndLinesAndACarriageReturnBeforeOneGoesWithIt) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}},
      {"a\r\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_lines(c.text), c.lines) << c.text;
    EXPECT_EQ(text_line_count(c.text), c.lines.size()) << c.text;
  }
}

TEST(OutputLines, LongLinesAreCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"short", 8, "short"},
      {"12345678", 8, "12345678"},
      {"123456789", 8, "12345678... (1 bytes cut)"},
      // "é" is two bytes across the limit: it goes whole.
      {"1234567\xC3\xA9z", 8, "1234567... (3 bytes cut)"},
      {std::string(5000, 'a'), kOutputLineBytes, std::string(4096, 'a') + "... (904 bytes cut)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_long_line(c.text, c.max), c.expected) << c.text.substr(0, 20);
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  // Bytes around the letters, and the bytes of "É" (C3 89), stay as they are.
  EXPECT_EQ(ascii_lower("@AZ[`az{ \xC3\x89 Mixed.PNG"), "@az[`az{ \xC3\x89 mixed.png");
  struct Case {
    std::string_view a, b;
    bool equal, starts, ends;
  };
  const Case cases[] = {
      {"Data:x", "data:", false, true, false},
      {"icon.PnG", ".png", false, false, true},
      {"PNG", "png", true, true, true},
      {"\xC3\x89", "\xC3\xA9", false, false, false},  // É and é: not ASCII
      {"ab", "abc", false, false, false},
      {"", "", true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(ascii_istarts_with(c.a, c.b), c.starts) << c.a << " " << c.b;
    EXPECT_EQ(ascii_iends_with(c.a, c.b), c.ends) << c.a << " " << c.b;
  }
}

TEST(PathSegment, OnlyUnreservedBytesStayAndDotsAloneAreEncoded) {
  const struct {
    std::string_view text, want;
  } cases[] = {
      {"my-game_1.0~x", "my-game_1.0~x"},
      {"", ""},
      {"../saves?x=1#y z/\xC3\xA9", "..%2Fsaves%3Fx%3D1%23y%20z%2F%C3%A9"},
      {"a/b", "a%2Fb"},
      {"%2F", "%252F"},
      {"&+;=@:,", "%26%2B%3B%3D%40%3A%2C"},
      {std::string_view("\0\x7F", 2), "%00%7F"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {".hidden", ".hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_segment(c.text), c.want) << c.text;
}

TEST(DurationText, MinutesAndTheSecondsLeftOver) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::nanoseconds span;
    std::string_view between, want;
  } cases[] = {
      {0s, "", "0m0s"},         {59s, "", "0m59s"},     {60s, "", "1m0s"},
      {125s, "", "2m5s"},       {125s, " ", "2m 5s"},   {1999ms, "", "0m1s"},
      {-5s, " ", "0m 0s"},      {3h + 1s, "", "180m1s"},
  };
  for (const auto& c : cases) EXPECT_EQ(minutes_seconds(c.span, c.between), c.want) << c.span.count();
}

TEST(Hex, TwoLowerCaseDigitsPerByte) {
  const std::byte bytes[] = {std::byte{0x00}, std::byte{0x0F}, std::byte{0xA5}, std::byte{0xFF}};
  EXPECT_EQ(lower_hex(bytes), "000fa5ff");
  EXPECT_EQ(lower_hex({}), "");
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(lossy_utf8("plain é"), "plain é");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(lossy_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

}  // namespace
}  // namespace hv

TEST(LowerCaseText, LowersEveryScriptAndKeepsBytesThatAreNotText) {
  EXPECT_EQ(hv::to_lowercase_text("Ada LOVELACE"), "ada lovelace");
  EXPECT_EQ(hv::to_lowercase_text("\xc3\x89MILE \xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91"),
            "\xc3\xa9mile \xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1");  // ÉMILE ΣΟΦΙΑ
  EXPECT_EQ(hv::to_lowercase_text("\xd0\x9f\xd0\xA0\xd0\x98"), "\xd0\xbf\xd1\x80\xd0\xb8");  // ПРИ
  EXPECT_EQ(hv::to_lowercase_text("A\xffZ"), "a\xffz");
  EXPECT_EQ(hv::to_lowercase_text(""), "");
}
