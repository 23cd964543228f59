#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/helpers/helper_process.h"

namespace hv {
namespace {

using Kind = HelperEvent::Kind;
using Clock = std::chrono::steady_clock;

HelperProcess start_shell(const std::string& script, HelperLimits limits = {}) {
  auto helper = HelperProcess::spawn("/bin/sh", {"-c", script}, limits);
  EXPECT_TRUE(helper.has_value()) << (helper ? "" : helper.error().message);
  return std::move(*helper);
}

// Every event until the queue is disconnected (or 10 s pass).
std::vector<HelperEvent> drain_helper(HelperProcess& helper) {
  std::vector<HelperEvent> events;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    HelperEvent e;
    HelperPoll p = helper.try_event(e);
    if (p == HelperPoll::Disconnected) return events;
    if (p == HelperPoll::Event) {
      events.push_back(std::move(e));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ADD_FAILURE() << "the helper's events never ended";
  return events;
}

struct HelperOutputCase {
  const char* what;
  std::string script;
  std::vector<HelperEvent> events;
};

TEST(HelperProcess, TurnsOutputIntoEvents) {
  const std::string long_line(100000, 'a');
  const HelperOutputCase cases[] = {
      {"one line, then exit", "echo hello", {{Kind::Stdout, "hello"}, {Kind::StdoutClosed, ""}}},
      {"line endings stripped, an empty line kept, a last line without one delivered",
       "printf 'x\\r\\n\\r\\ny'",
       {{Kind::Stdout, "x"}, {Kind::Stdout, ""}, {Kind::Stdout, "y"}, {Kind::StdoutClosed, ""}}},
      {"every CR at the end goes, one inside stays",
       "printf 'a\\rb\\r\\r\\n'",
       {{Kind::Stdout, "a\rb"}, {Kind::StdoutClosed, ""}}},
      {"a long line across many reads",
       "head -c 100000 /dev/zero | tr '\\0' a; echo",
       {{Kind::Stdout, long_line}, {Kind::StdoutClosed, ""}}},
      {"invalid UTF-8 replaced, not dropped",
       "printf 'a\\377b\\n'",
       {{Kind::Stdout, "a\xEF\xBF\xBD" "b"}, {Kind::StdoutClosed, ""}}},
      {"a character split between reads decodes whole",
       "head -c 8191 /dev/zero | tr '\\0' a; printf '\\303\\251\\n'",
       {{Kind::Stdout, std::string(8191, 'a') + "\xC3\xA9"}, {Kind::StdoutClosed, ""}}},
      {"standard error as its own events, nothing when it closes",
       "echo oops >&2; exec 2>&-; sleep 0.1; echo out",
       {{Kind::Stderr, "oops"}, {Kind::Stdout, "out"}, {Kind::StdoutClosed, ""}}},
      {"nothing at all", "exit 0", {{Kind::StdoutClosed, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HelperProcess helper = start_shell(c.script);
    EXPECT_EQ(drain_helper(helper), c.events);
  }
}

TEST(HelperProcess, ALineOverTheLimitEndsTheReaderAsAReadError) {
  HelperLimits limits;
  limits.line_bytes = 1000;
  {
    HelperProcess helper = start_shell("head -c 1000 /dev/zero | tr '\\0' a; echo; echo next", limits);
    auto events = drain_helper(helper);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].line.size(), 1000u);
    EXPECT_EQ(events[1], (HelperEvent{Kind::Stdout, "next"}));
  }
  {
    HelperProcess helper = start_shell("head -c 1001 /dev/zero | tr '\\0' a; echo; echo next", limits);
    EXPECT_EQ(drain_helper(helper), (std::vector<HelperEvent>{{Kind::StdoutClosed, ""}}));
  }
}

// The owner's line work runs on the reader's thread for every standard-
// output line, in order, the last line without a line feed too; standard
// error and the end of output carry none; a line whose text the work took
// arrives empty beside what the work made of it.
TEST(HelperProcess, LineWorkRunsOnTheReaderForEachOutputLine) {
  struct Seen : HelperLineWork {
    std::string text;
    std::thread::id thread;
  };
  auto prepare = [](std::string& line) -> std::shared_ptr<HelperLineWork> {
    auto seen = std::make_shared<Seen>();
    seen->text = line;
    seen->thread = std::this_thread::get_id();
    if (line.starts_with("take")) line.clear();
    return seen;
  };
  auto helper = HelperProcess::spawn("/bin/sh", {"-c", "echo one; echo oops >&2; printf 'take\r\n'; printf last"}, {}, prepare);
  ASSERT_TRUE(helper.has_value());
  std::vector<std::pair<std::string, std::string>> out;  // (line, what the work saw)
  for (const HelperEvent& e : drain_helper(*helper)) {
    if (e.kind != Kind::Stdout) {
      EXPECT_EQ(e.work, nullptr) << e.line;
      continue;
    }
    const auto* seen = dynamic_cast<const Seen*>(e.work.get());
    ASSERT_NE(seen, nullptr) << e.line;
    EXPECT_NE(seen->thread, std::this_thread::get_id());
    out.emplace_back(e.line, seen->text);
  }
  EXPECT_EQ(out, (std::vector<std::pair<std::string, std::string>>{{"one", "one"}, {"", "take"}, {"last", "last"}}));
}

TEST(HelperProcess, LinesQueuedBeforeShutdownReachTheChild) {
  auto file = std::filesystem::temp_directory_path() / ("hv-helper-input-" + std::to_string(::getpid()));
  std::filesystem::remove(file);
  HelperProcess helper = start_shell("cat > '" + file.string() + "'; echo done");
  helper.write_line("first");
  helper.write_line("second");
  helper.shutdown();
  helper.shutdown();
  helper.write_line("dropped");
  auto events = drain_helper(helper);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (HelperEvent{Kind::Stdout, "done"}));
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");
  std::filesystem::remove(file);
}

// Several threads write through their own senders; the child's input stays
// open while one of them is left after shutdown, and every line arrives whole.
TEST(HelperProcess, SendersOfOtherThreadsInterleaveWholeLinesAndKeepTheInputOpen) {
  HelperProcess helper = start_shell("cat; echo end");
  constexpr int kThreads = 4, kLines = 100;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, input = helper.input()] {
      // Longer than a pipe's buffer, so writes of several lines would mix.
      const std::string body(70000, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(input.send(std::to_string(t) + ":" + body));
    });
  }
  HelperInput last = helper.input();
  helper.shutdown();
  EXPECT_FALSE(helper.input());
  for (auto& w : writers) w.join();
  ASSERT_TRUE(last.send("last"));
  last = HelperInput();  // the last sender goes: the input closes
  auto events = drain_helper(helper);
  int counts[kThreads] = {};
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 0; i + 3 < events.size(); ++i) {
    const std::string& line = events[i].line;
    ASSERT_EQ(line.size(), 70002u);
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(line.find_first_not_of(static_cast<char>('a' + t), 2), std::string::npos);
    ++counts[t];
  }
  for (int c : counts) EXPECT_EQ(c, kLines);
  EXPECT_EQ(events[events.size() - 3].line, "last");
  EXPECT_EQ(events[events.size() - 2].line, "end");
  EXPECT_EQ(events.back().kind, Kind::StdoutClosed);
}

TEST(HelperProcess, ASenderSeesAtOnceThatTheWriterEnded) {
  HelperProcess helper = start_shell("exec 0<&-; echo closed; sleep 5");
  HelperInput input = helper.input();
  HelperEvent e;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (helper.try_event(e) != HelperPoll::Event && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(e.line, "closed");
  // The first lines may still go to the pipe; once a write fails, every
  // later send is refused.
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    refused = !input.send(std::string(1000, 'x'));
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(input.send("again"));
}

// A child that says why on standard error and exits: the reason comes
// before the end of its output, every time.
TEST(HelperProcess, TheLastErrorLineOfAnEndedChildComesBeforeTheEndOfItsOutput) {
  for (int run = 0; run < 40; ++run) {
    HelperProcess helper = start_shell("echo why >&2; exit 1");
    const auto events = drain_helper(helper);
    ASSERT_EQ(events, (std::vector<HelperEvent>{{Kind::Stderr, "why"}, {Kind::StdoutClosed, ""}})) << "run " << run;
  }
}

TEST(HelperProcess, WritingAfterTheChildDiedDoesNothing) {
  HelperProcess helper = start_shell("exit 3");
  drain_helper(helper);
  for (int i = 0; i < 100; ++i) helper.write_line(std::string(10000, 'x'));
  HelperEvent e;
  EXPECT_EQ(helper.try_event(e), HelperPoll::Disconnected);
}

TEST(HelperProcess, AChildThatIgnoresItsClosedInputIsEndedAfterTheGrace) {
  HelperLimits limits;
  limits.grace = std::chrono::milliseconds(300);
  // The child keeps the output pipe open until it is ended, so the end of
  // the output shows when that happened.
  HelperProcess helper = start_shell("exec sleep 30", limits);
  auto start = Clock::now();
  helper.shutdown();
  auto events = drain_helper(helper);
  auto took = Clock::now() - start;
  EXPECT_EQ(events, (std::vector<HelperEvent>{{Kind::StdoutClosed, ""}}));
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(HelperProcess, AChildThatExitsIsReapedQuickly) {
  HelperProcess helper = start_shell("echo $$; read line");
  HelperEvent e;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (helper.try_event(e) != HelperPoll::Event && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(e.kind, Kind::Stdout);
  std::filesystem::path proc = "/proc/" + e.line;
  ASSERT_TRUE(std::filesystem::exists(proc));
  helper.shutdown();
  // Reaped, the child's entry is gone; a zombie would keep it.
  auto start = Clock::now();
  while (std::filesystem::exists(proc) && Clock::now() - start < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(std::filesystem::exists(proc));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(HelperProcess, AProgramThatCannotStartGivesTheSystemsMessage) {
  auto helper = HelperProcess::spawn("/nonexistent/helper-program", {});
  ASSERT_FALSE(helper.has_value());
  EXPECT_EQ(helper.error().message, "No such file or directory");
}

}  // namespace
}  // namespace hv
