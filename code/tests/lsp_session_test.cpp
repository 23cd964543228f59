// A language-server session against the stand-in server on pipes: the queue
// before initialize, replies, the orderly stop, how a server is found and
// started, and GOTMPDIR.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "code/lsp/server_program.h"
#include "code/lsp/session.h"
#include "fake_servers.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "platform/os/program_search.h"

namespace hv::code {
namespace {

using test::FakeServers;
using test::kAnswersInitialize;

class LspSessionTest : public ::testing::Test, public FakeServers {
 protected:
  LspSession start(CodeLanguage language) {
    auto s = LspSession::start(language, project);
    EXPECT_TRUE(s) << (s ? "" : s.error().message);
    return std::move(*s);
  }
  // Sends initialize as the workspace does and waits for its answer.
  json::Value initialize(LspSession& s) {
    s.pending[s.next_id()] = {PendingLspRequest::Kind::Initialize};
    s.send(lsp_request(s.last_id, "initialize", json::Value::object()));
    std::optional<json::Value> answer;
    EXPECT_TRUE(test::eventually([&] { return (answer = s.try_receive()).has_value(); }));
    return answer.value_or(json::Value());
  }
};

TEST_F(LspSessionTest, HoldsMessagesUntilInitializedAndRepliesAtOnce) {
  install("rust-analyzer",
          std::string(kAnswersInitialize) +
              "send {\"id\":\"cfg-1\",\"jsonrpc\":\"2.0\",\"method\":\"workspace/configuration\"}\n");
  LspSession s = start(CodeLanguage::Rust);
  EXPECT_EQ(s.language, CodeLanguage::Rust);
  EXPECT_EQ(s.last_id, 1u);
  s.notify("textDocument/didOpen", json::Value::object());
  EXPECT_EQ(s.request("textDocument/completion", std::nullopt, {PendingLspRequest::Kind::Completion, 7}), 2u);
  EXPECT_EQ(s.queue.size(), 2u);

  // Initialize itself goes out at once, with the next id.
  const json::Value answer = initialize(s);
  EXPECT_EQ(json::to_text(answer), R"({"id":3,"jsonrpc":"2.0","result":{"capabilities":{}}})");
  std::optional<json::Value> request;
  ASSERT_TRUE(test::eventually([&] { return (request = s.try_receive()).has_value(); }));
  // A reply goes out at once, before initialization, with the id as it came.
  s.reply(*request->find("id"), LspResult{nullptr});
  ASSERT_TRUE(wait_frames(0, 2));
  EXPECT_EQ(frames(0), (std::vector<std::string>{R"({"id":3,"jsonrpc":"2.0","method":"initialize","params":{}})",
                                                 R"({"id":"cfg-1","jsonrpc":"2.0","result":null})"}));

  s.initialized = true;
  s.flush_queue();
  EXPECT_TRUE(s.queue.empty());
  s.notify("after", std::nullopt);
  ASSERT_TRUE(wait_frames(0, 5));
  const std::vector<std::string> got = frames(0);
  EXPECT_EQ(got[2], R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})");
  EXPECT_EQ(got[3], R"({"id":2,"jsonrpc":"2.0","method":"textDocument/completion"})");
  EXPECT_EQ(got[4], R"({"jsonrpc":"2.0","method":"after"})");
  EXPECT_EQ(s.pending.at(2), (PendingLspRequest{PendingLspRequest::Kind::Completion, 7}));
}

TEST_F(LspSessionTest, BodiesThatAreNotJsonAreDroppedAndTheRestComeInOrder) {
  // A cut body, one nested past the limit, then one over two writes, after
  // two frames in one write.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  install("rust-analyzer", "raw Content-Length: 7\\r\\n\\r\\n{\"a\":1}Content-Length: 7\\r\\n\\r\\n{\"b\":2}\n"
                           "raw Content-Length: 5\\r\\n\\r\\n{\"c\":\n"
                           "raw Content-Length: " + std::to_string(deep.size()) + "\\r\\n\\r\\n" + deep + "\n"
                           "raw Content-Length: 7\\r\\n\\r\\n{\"d\"\n"
                           "sleep 50\n"
                           "raw :4}\n"
                           "exit 0\n");
  LspSession s = start(CodeLanguage::Rust);
  ASSERT_TRUE(test::eventually([&] { return s.inbox_waiting() == 5; })) << "five bodies framed, whatever is in them";
  std::vector<std::string> got;
  while (got.size() < 3 && test::eventually([&] { return s.inbox_waiting() > 0 || s.inbox_ended(); })) {
    std::optional<json::Value> v = s.try_receive();
    if (!v) break;
    got.push_back(json::to_text(*v));
  }
  EXPECT_EQ(got, (std::vector<std::string>{R"({"a":1})", R"({"b":2})", R"({"d":4})"}));
  EXPECT_EQ(s.inbox_waiting(), 0u);
  EXPECT_TRUE(test::eventually([&] { return !s.try_receive() && s.inbox_ended(); }));
}

TEST_F(LspSessionTest, StopsAServerByAskingOnlyOnceItWasInitialized) {
  struct Case {
    const char* name;
    std::string script;
    bool initialize;
    bool killed;
  };
  const Case cases[] = {
      {"never initialized", "", false, true},
      {"leaves on exit", std::string(kAnswersInitialize), true, false},
      {"ignores exit", std::string(kAnswersInitialize) + "stay\n", true, true},
  };
  std::size_t run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin / "gopls");
    install("gopls", c.script);
    LspSession s = start(CodeLanguage::Go);
    ASSERT_TRUE(wait_started(run + 1));
    if (c.initialize) {
      initialize(s);
      s.initialized = true;
    }
    const auto began = std::chrono::steady_clock::now();
    const std::optional<ExitStatus> ended = s.shutdown();
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signaled, c.killed) << exit_status_text(*ended);
    if (c.killed) { EXPECT_EQ(ended->code, SIGKILL); }
    if (c.initialize && c.killed) { EXPECT_GE(took, std::chrono::milliseconds(kLspExitWaitMs)); }
    if (!c.initialize) { EXPECT_LT(took, std::chrono::milliseconds(kLspExitWaitMs)) << "killed at once"; }
    EXPECT_FALSE(s.shutdown()) << "a stopped session stays stopped";

    const std::vector<std::string> got = frames(run);
    if (c.initialize) {
      // A server that leaves has read both; one killed may not have read
      // them yet on a loaded machine, but what it read came in this order.
      const std::vector<std::string> asked = {R"({"id":3,"jsonrpc":"2.0","method":"shutdown"})",
                                              R"({"jsonrpc":"2.0","method":"exit"})"};
      ASSERT_GE(got.size(), c.killed ? 1u : 3u);
      ASSERT_LE(got.size(), 3u);
      for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], asked[i - 1]);
    } else {
      EXPECT_TRUE(got.empty()) << "neither shutdown nor exit";
    }
    ++run;
  }
}

TEST_F(LspSessionTest, AServerIsFoundOnlyOnAbsolutePathEntriesAndStartedByItsFullPath) {
  // A gopls in the project would be found by the child's own search once it
  // stands in the project folder: it must never run.
  install_shell(project / "gopls", "touch \"$0.ran\"\n");
  const std::filesystem::path other = base / "other";
  std::filesystem::create_directories(other);
  for (const char* path : {".", "", ":.:", "./", "My Game"}) {
    SCOPED_TRACE(std::string("PATH=") + path);
    set_path(path);
    ASSERT_EQ(::chdir(std::string(path) == "My Game" ? base.c_str() : project.c_str()), 0);
    auto s = LspSession::start(CodeLanguage::Go, project);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "gopls not found. Install it: go install golang.org/x/tools/gopls@latest");
  }
  install("gopls", "");
  set_path(".:{bin}");
  ASSERT_EQ(::chdir(project.c_str()), 0);
  {
    LspSession s = start(CodeLanguage::Go);
    ASSERT_TRUE(wait_started(1));
    EXPECT_EQ(runs()[0][0], "start " + project.string() + " GOTMPDIR=-");
  }
  EXPECT_FALSE(std::filesystem::exists(project / "gopls.ran"));
  ASSERT_EQ(::chdir("/"), 0);

  // The lookup on its own: relative and empty entries, folders and files
  // that cannot run are passed over.
  std::filesystem::create_directories(other / "tool");
  test::write_text(other / "plain", "x");
  install_shell(other / "run", "true\n");
  EXPECT_EQ(find_program("tool", other.string()), std::nullopt);
  EXPECT_EQ(find_program("plain", other.string()), std::nullopt);
  EXPECT_EQ(find_program("run", ":.:" + other.string() + "/"), other / "run");
  EXPECT_EQ(find_program("../other/run", bin.string()), std::nullopt);
}

TEST_F(LspSessionTest, AStartFailureIsWordedForTheUser) {
  EXPECT_EQ(LspSession::start(CodeLanguage::Rust, project).error().message,
            "rust-analyzer not found. Install it: rustup component add rust-analyzer");
  EXPECT_EQ(LspSession::start(CodeLanguage::Go, project).error().message,
            "gopls not found. Install it: go install golang.org/x/tools/gopls@latest");
  // A file that runs but is no program.
  test::write_text(bin / "rust-analyzer", "not a program");
  ::chmod((bin / "rust-analyzer").c_str(), 0755);
  EXPECT_EQ(LspSession::start(CodeLanguage::Rust, project).error().message,
            "rust-analyzer failed to start: Exec format error");
  // A root that is gone: the program was found, so it is no missing one.
  install("gopls", "");
  EXPECT_EQ(LspSession::start(CodeLanguage::Go, base / "gone").error().message,
            "gopls failed to start: No such file or directory");
}

TEST(GoTmpdir, WhatGoEnvPrintedDecidesTheFolder) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  EXPECT_EQ(gotmpdir_from_go_env(""), std::nullopt);
  EXPECT_EQ(gotmpdir_from_go_env("  \n"), std::nullopt);
  EXPECT_EQ(gotmpdir_from_go_env(temp.string() + "\n"), std::nullopt) << "a folder that exists";
  EXPECT_EQ(gotmpdir_from_go_env("/proc/self/status"), std::nullopt) << "any entry that exists";
  EXPECT_EQ(gotmpdir_from_go_env(" /no/such/folder/here \n"), temp);
}

// The fallback is worked out once per process; the test runs in a process
// of its own so that no earlier test has already asked.
TEST(GoTmpdir, GoEnvRunsOncePerProcessAndOnlyGoplsGetsTheFolder) {
  if (!std::getenv("HV_GOTMPDIR_CHILD")) {
    const std::optional<std::filesystem::path> self = program_path();
    ASSERT_TRUE(self);
    ProcessSpec spec{.program = *self, .args = {"--gtest_filter=GoTmpdir.GoEnvRunsOncePerProcessAndOnlyGoplsGetsTheFolder"}};
    spec.env = {{"HV_GOTMPDIR_CHILD", "1"}};
    auto run = run_captured(std::move(spec));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0) << run->out;
    EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
    return;
  }
  FakeServers f;
  f.install_shell(f.bin / "go", "echo ran >> \"" + (f.logs / "go.runs").string() + "\"\necho /no/such/go/tmp\n");
  f.install("gopls", "");
  f.install("rust-analyzer", "");
  {
    auto rust = LspSession::start(CodeLanguage::Rust, f.project);
    ASSERT_TRUE(rust);
    auto go1 = LspSession::start(CodeLanguage::Go, f.project);
    auto go2 = LspSession::start(CodeLanguage::Go, f.project);
    ASSERT_TRUE(go1 && go2);
    ASSERT_TRUE(f.wait_started(3));
  }
  EXPECT_EQ(test::read_text(f.logs / "go.runs"), "ran\n");
  const std::string temp = std::filesystem::temp_directory_path().string();
  std::vector<std::string> starts;
  for (const auto& run : f.runs()) starts.push_back(run[0]);
  std::sort(starts.begin(), starts.end());
  const std::string root = f.project.string();
  EXPECT_EQ(starts, (std::vector<std::string>{"start " + root + " GOTMPDIR=-", "start " + root + " GOTMPDIR=" + temp,
                                              "start " + root + " GOTMPDIR=" + temp}));
}

}  // namespace
}  // namespace hv::code
