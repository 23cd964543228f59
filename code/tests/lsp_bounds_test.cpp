// What a language server can make the editor hold: the inbox's classing of
// diagnostics and its bounds, and against the stand-in server the two
// floods found by the outside checks (the frames of tests/data): a flood
// of diagnostics is held as one message a document and the newest shown,
// and a server that sends requests without reading the answers is stopped
// with a problem row; neither grows the process by 50 MB.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "code/lsp/inbox.h"
#include "code/text/paths.h"
#include "code/workspace/problems.h"
#include "fake_servers.h"
#include "workspace_fixture.h"

namespace hv::code {
namespace {

using test::FakeServers;
namespace fs = std::filesystem;

// The body of one frame of tests/data.
std::string frame_body(std::string_view file) {
  const std::string frame = test::read_text(fs::path(HV_TEST_DATA) / file);
  const std::size_t header_end = frame.find("\r\n\r\n");
  EXPECT_NE(header_end, std::string::npos) << file;
  return frame.substr(header_end + 4);
}

// The process's resident memory, from the kernel's count of its pages.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

TEST(LspInbox, ClassesOnlyDiagnosticNotificationsByTheirDocument) {
  const struct {
    std::string_view body;
    std::optional<std::string_view> document;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///a.go","diagnostics":[]}})",
       "file:///a.go"},
      {R"({ "params" : {"diagnostics": [{"message": "}{\"x"}], "uri": "file:///b.rs"}, "method": "textDocument/publishDiagnostics"})",
       "file:///b.rs"},
      {R"({"id":3,"method":"textDocument/publishDiagnostics","params":{"uri":"file:///a.go"}})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"uri":"file:///a.go"}})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[]}})", std::nullopt},
      {R"({"method":"textDocument/publishDiagnostics","params":{"uri":"file:///a.go")", std::nullopt},
      {R"([1, 2])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(diagnostics_document(c.body), c.document) << c.body;
}

std::string diagnostics(std::string_view uri, std::string_view message) {
  return R"({"method":"textDocument/publishDiagnostics","params":{"diagnostics":[{"message":")" + std::string(message) +
         R"("}],"uri":")" + std::string(uri) + "\"}}";
}

TEST(LspInbox, KeepsTheNewestDiagnosticsOfADocumentAndWaitsWhileFull) {
  LspInbox inbox;
  ASSERT_TRUE(inbox.put(diagnostics("file:///a", "old")));
  ASSERT_TRUE(inbox.put(R"({"method":"window/logMessage"})"));
  ASSERT_TRUE(inbox.put(diagnostics("file:///b", "b")));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(inbox.put(diagnostics("file:///a", "new " + std::to_string(i))));
  EXPECT_EQ(inbox.waiting(), 3u);
  EXPECT_EQ(inbox.replaced(), 1000u);
  const auto next = [&] {
    const std::optional<LspBody> body = inbox.take();
    return body ? std::string(body->text) : std::string("(none)");
  };
  EXPECT_EQ(next(), diagnostics("file:///a", "new 999")) << "in the place of the first, the newest";
  EXPECT_EQ(next(), R"({"method":"window/logMessage"})");
  // Once taken, a document's next diagnostics wait again behind the rest;
  // the bodies of one read come as one, in order.
  const std::string a = diagnostics("file:///a", "after"), c = diagnostics("file:///c", "c");
  ASSERT_TRUE(inbox.put(LspBodies{a + c + a, {a.size(), a.size() + c.size(), 2 * a.size() + c.size()}}));
  EXPECT_EQ(next(), diagnostics("file:///b", "b"));
  EXPECT_EQ(next(), a);
  EXPECT_EQ(next(), c);
  EXPECT_EQ(next(), "(none)") << "the second a of the read took the first's place";

  // Full: the reader waits until half was taken, and stops when let go.
  for (std::size_t i = 0; i < kLspInboxMessages; ++i) ASSERT_TRUE(inbox.put("{}"));
  std::atomic<int> stage = 0;
  std::thread reader([&] {
    stage = inbox.put("{\"one more\":1}") ? 1 : -1;
    for (std::size_t i = 0; i < kLspInboxMessages; ++i) inbox.put("{}");
    stage = inbox.put("{\"and one\":2}") ? 2 : -2;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage, 0) << "no room, no message";
  ASSERT_TRUE(inbox.take());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage, 0) << "one taken is not room enough";
  // Taken down to half once: a loop on `waiting()` would go on taking what
  // the woken reader puts, until it had put everything.
  for (std::size_t i = inbox.waiting(); i > kLspInboxMessages / 2; --i) EXPECT_TRUE(inbox.take());
  const bool went_on = test::eventually([&] { return stage == 1; });
  EXPECT_TRUE(went_on);
  inbox.release();
  reader.join();
  EXPECT_EQ(stage, -2);
  EXPECT_LE(inbox.waiting(), kLspInboxMessages);
}

class LspBoundsTest : public ::testing::Test, public test::WorkspaceHarness, public FakeServers {
 protected:
  LspBoundsTest() {
    ws.root = project.string();
    ws.trusted_folders = {normalize_path(project.string())};
  }
  void frame() { ws.update_language_servers(); }
  bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    return test::eventually(done, [&] { frame(); }, limit);
  }
};

TEST_F(LspBoundsTest, AFloodOfDiagnosticsHoldsOneMessageADocumentAndShowsTheNewest) {
  // The outside check's frame, for a file no document is, a hundred
  // thousand times (22 MB), then diagnostics for the open file, flooded too.
  const std::string flood = frame_body("lsp-diagnostics-flood.bin");
  const std::string uri = path_to_file_uri((project / "main.go").string());
  const std::string ours = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":")" + uri +
                           R"(","diagnostics":[{"message":"flood","severity":1}]}})";
  const std::string last = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":")" + uri +
                           R"(","diagnostics":[{"message":"last","severity":2}]}})";
  install("gopls", std::string(test::kAnswersInitialize) + "expect textDocument/didOpen\nrepeat 100000 " + flood +
                       "\nrepeat 20000 " + ours + "\nsend " + last + "\n");
  open("main.go", "package main\n");
  const std::size_t before = resident_bytes();
  frame();
  ASSERT_TRUE(until([&] {
    const auto& p = ws.documents[0].problems;
    return p.size() == 1 && p[0].message == "last";
  })) << "the newest diagnostics are shown";
  LspSession& s = ws.servers.begin()->second;
  EXPECT_LE(s.inbox_waiting(), 2u);
  EXPECT_LT(resident_bytes(), before + (std::size_t{50} << 20));
  EXPECT_TRUE(ws.server_failures.empty()) << "a server slowed by its pipe is no failure";
}

TEST_F(LspBoundsTest, AServerThatSendsRequestsAndDoesNotReadTheAnswersIsStoppedWithAProblemRow) {
  // The outside check's request frame without end, and the server never
  // reads again: the answers fill its pipe, the rest are dropped.
  const std::string request = frame_body("lsp-configuration-requests-unread.bin");
  install("gopls", std::string(test::kAnswersInitialize) + "expect textDocument/didOpen\nrepeat 50000 " + request +
                       "\nsleep 30000\n");
  open("main.go", "package main\n");
  const std::size_t before = resident_bytes();
  frame();
  ASSERT_TRUE(until([&] { return ws.server_failures.contains(CodeLanguage::Go); }));
  const std::string why = "gopls stopped: it sends requests and does not read the answers";
  EXPECT_EQ(ws.server_failures.at(CodeLanguage::Go), why);
  EXPECT_TRUE(ws.servers.empty()) << "the server is stopped";
  EXPECT_FALSE(ws.documents[0].server_link);
  const std::vector<ProblemEntry> rows = collect_problems(ws);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message, why);
  EXPECT_TRUE(rows[0].is_warning);
  EXPECT_LT(resident_bytes(), before + (std::size_t{50} << 20));
  // As for any stopped server, its language gets none again.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(ws.servers.empty());
}

}  // namespace
}  // namespace hv::code
