// The workspace's language servers against the stand-in server on pipes:
// trust, the root walk, initialize, keeping documents in step, the
// servers' requests, the per-frame limit, failures, diagnostics and
// completion.

#include <gtest/gtest.h>
#include <unistd.h>

#include "code/lsp/file_uri.h"
#include "code/text/paths.h"
#include "code/workspace/language_servers.h"
#include "code/workspace/problems.h"
#include "fake_servers.h"
#include "json/text/writer.h"
#include "workspace_fixture.h"

namespace hv::code {
namespace {

using test::FakeServers;
using test::kAnswersInitialize;
namespace fs = std::filesystem;

// Joins a workspace harness to the scripted servers, so a test can install a server script, open
// documents, run frames by hand and then read what each started process received. It does not
// depend on gtest, which lets one test build a fresh bench for each of its cases. Nothing reaches
// a server unless a frame runs or a test calls a workspace method that sends.
struct ServerBench : test::WorkspaceHarness, FakeServers {
  ServerBench() { ws.root = project.string(); }
  // Writes the trust list directly and replaces what was there, so a test that is not about trust
  // can skip the TrustFolder request. The path is normalized first.
  void trust() { ws.trusted_folders = {normalize_path(project.string())}; }
  void frame() { ws.update_language_servers(); }
  // Runs frames until `done`.
  bool until(const std::function<bool()>& done) {
    // Real processes answer in their own time, so a wait has to keep running frames: the frames
    // are what take the answers in.
    return test::eventually(done, [&] { frame(); });
  }
  // The run whose frames hold `text`, or -1.
  int run_with(std::string_view text) const {
    // Servers may come up in any order, so a test that starts two finds its run by content, not by
    // index. The search covers the raw lines of a run, and the first run that matches wins.
    const auto all = runs();
    for (std::size_t r = 0; r < all.size(); ++r)
      for (const std::string& line : all[r])
        if (line.find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
  }
  // The frames of run `r` whose text holds `text`.
  std::vector<std::string> frames_with(std::size_t r, std::string_view text) const {
    std::vector<std::string> out;
    for (const std::string& f : frames(r))
      if (f.find(text) != std::string::npos) out.push_back(f);
    return out;
  }
  std::string uri(std::string_view path) const { return path_to_file_uri((project / path).string()); }
  LspSession* session(CodeLanguage language, const fs::path& root) {
    // A session is keyed by language and root together, so two modules of one language have two
    // sessions. The pointer aims into the workspace's own map; nullptr means no session has that
    // exact root.
    auto it = ws.servers.find(LspServerKey{language, root.string()});
    return it == ws.servers.end() ? nullptr : &it->second;
  }
  // Edits the document on the hand clock, as typing does.
  void type(std::size_t index, std::string_view text) {
    CodeDocument& doc = ws.documents[index];
    // Appends at the end by setting the whole text, stamped with the bench's clock, so the 200 ms
    // wait before a change is sent counts from here.
    doc.set_text(doc.text.str() + std::string(text), t);
    // The caret lands after the last character with the anchor on it, so nothing is selected.
    doc.head = doc.text.chars();
    doc.anchor = doc.head;
  }
  std::vector<std::string> methods(std::size_t r) const {
    std::vector<std::string> out;
    for (const std::string& f : frames(r)) {
      auto v = json::parse(f);
      // A frame without a method is listed as "(reply)" and one that does not parse as "(bad)", so
      // the indexes here stay the same as in frames(r).
      out.push_back(v ? std::string(json::string_member(*v, "method", "(reply)")) : "(bad)");
    }
    return out;
  }
};

// The bench is a separate base so that its helpers can be called by bare name in each test body.
class LanguageServersTest : public ::testing::Test, public ServerBench {};

// A script step sending publishDiagnostics; the list may span lines here.
std::string publish(std::string_view uri, std::string_view diagnostics) {
  std::string one_line(diagnostics);
  // Script steps end at a newline, so one inside the list would cut the step short. An escaped \n
  // in a raw string is a backslash and a letter here, so it survives and reaches the JSON reader
  // as a line break in the message.
  std::erase(one_line, '\n');
  return "send {\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":\"" +
         std::string(uri) + "\",\"diagnostics\":" + one_line + "}}\n";
}

TEST_F(LanguageServersTest, NothingStartsUntilTheFolderIsTrustedThenEveryDocumentOpens) {
  install("rust-analyzer", kAnswersInitialize);
  install("gopls", kAnswersInitialize);
  open("src/main.rs", "fn main() {}\n");
  open("notes.md", "# notes\n");
  open("main.go", "package main\n");
  // Several frames, so that a start put off by a frame or two would be noticed as well.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(ws.servers.empty());
  EXPECT_FALSE(ws.documents[0].server_link);

  // Goes through the request, unlike trust(), so the test covers the path from granting trust to
  // the first start.
  ws.apply_request(request::TrustFolder{}, send);
  ws.pump(send);  // the editor's per-frame step ends with the servers
  EXPECT_EQ(ws.servers.size(), 2u) << "the frame after trusting starts both";
  EXPECT_TRUE(ws.documents[0].server_link && ws.documents[2].server_link);
  EXPECT_FALSE(ws.documents[1].server_link) << "Markdown has no server";
  // Rust is waited for until four frames and Go until three, because the Rust server gets a
  // didSave right after its didOpen. The r and g checks come first, since run_with gives -1 until
  // a didOpen has been logged and frames must not be asked for that index.
  ASSERT_TRUE(until([&] {
    const int r = run_with("\"languageId\":\"rust\""), g = run_with("\"languageId\":\"go\"");
    return r >= 0 && g >= 0 && frames(r).size() >= 4 && frames(g).size() >= 3;
  }));

  const int rust = run_with("\"languageId\":\"rust\"");
  const int go = run_with("\"languageId\":\"go\"");
  ASSERT_TRUE(rust >= 0 && go >= 0 && rust != go);
  EXPECT_EQ(methods(rust), (std::vector<std::string>{"initialize", "initialized", "textDocument/didOpen",
                                                     "textDocument/didSave"}));
  // The exact list also shows that Go gets no didSave on opening.
  EXPECT_EQ(methods(go), (std::vector<std::string>{"initialize", "initialized", "textDocument/didOpen"}));

  const std::string root = path_to_file_uri(project.string());
  // The whole frame is compared as text, so the order of keys counts: they are written sorted by
  // name. The first request carries id 2, and processId is that of this test process, which is the
  // parent the server is told about.
  EXPECT_EQ(frames(rust)[0],
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"params\":{\"capabilities\":{\"general\":{"
            "\"positionEncodings\":[\"utf-32\",\"utf-8\",\"utf-16\"]},\"textDocument\":{\"completion\":{\"completionItem\":{"
            "\"documentationFormat\":[\"plaintext\"],\"snippetSupport\":false}},\"publishDiagnostics\":{"
            "\"relatedInformation\":false},\"synchronization\":{\"didSave\":true}},\"window\":{\"workDoneProgress\":"
            "true},\"workspace\":{\"configuration\":true,\"workspaceFolders\":true}},\"clientInfo\":{\"name\":"
            "\"halvern-engine\"},\"processId\":" +
                std::to_string(::getpid()) + ",\"rootUri\":\"" + root +
                "\",\"workspaceFolders\":[{\"name\":\"My Game\",\"uri\":\"" + root + "\"}]}}");
  EXPECT_EQ(frames(rust)[1], R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  EXPECT_EQ(frames(rust)[2], "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{"
                             "\"languageId\":\"rust\",\"text\":\"fn main() {}\\n\",\"uri\":\"" +
                                 uri("src/main.rs") + "\",\"version\":1}}}");
  EXPECT_EQ(frames(rust)[3], "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didSave\",\"params\":{\"textDocument\":{"
                             "\"uri\":\"" + uri("src/main.rs") + "\"}}}");
  // The link holds two version numbers: protocol_version is the one sent to the server and starts
  // at 1, while synced_version records which version of the document the server has been given.
  const LspDocumentLink& link = *ws.documents[2].server_link;
  EXPECT_EQ(link.uri, uri("main.go"));
  EXPECT_EQ(link.path_key, (project / "main.go").string());
  EXPECT_EQ(link.protocol_version, 1);
  EXPECT_EQ(link.synced_version, ws.documents[2].version);
}

TEST_F(LanguageServersTest, EachModuleWithItsOwnMarkerGetsItsOwnServer) {
  test::write_text(project / "go.mod", "module game\n");
  test::write_text(project / "tools/cli/go.mod", "module cli\n");
  fs::create_directories(project / "tools/other");
  // Because this marker name is a folder, the walk from crates/a must pass it by and go on up to
  // the real file in crates.
  fs::create_directories(project / "crates/a/Cargo.toml");  // a folder, no marker
  test::write_text(project / "crates/Cargo.toml", "[workspace]\n");

  const std::string root = project.string();
  struct Case {
    const char* path;
    const char* marker;
    fs::path server_root;
  };
  // The nearest folder at or above the document that holds the marker file wins. When none does,
  // the project root is the answer: src/main.rs gets it although no Cargo.toml lies there.
  const Case cases[] = {
      {"tools/cli/main.go", "go.mod", project / "tools/cli"},
      {"tools/cli/deep/x.go", "go.mod", project / "tools/cli"},
      {"tools/other/x.go", "go.mod", project},
      {"main.go", "go.mod", project},
      {"crates/a/src/lib.rs", "Cargo.toml", project / "crates"},
      {"crates/a/lib.rs", "Cargo.toml", project / "crates"},
      {"src/main.rs", "Cargo.toml", project},
  };
  for (const Case& c : cases) EXPECT_EQ(server_root(root, c.path, c.marker), c.server_root.string()) << c.path;

  install("gopls", kAnswersInitialize);
  trust();
  open("tools/cli/main.go", "package main\n");
  open("tools/other/x.go", "package other\n");
  open("tools/cli/deep/y.go", "package deep\n");
  // One frame is enough for three documents to give two sessions: the two under tools/cli share
  // one, and tools/other has no go.mod of its own and falls to the project's.
  frame();
  EXPECT_EQ(ws.servers.size(), 2u);
  ASSERT_TRUE(session(CodeLanguage::Go, project / "tools/cli"));
  ASSERT_TRUE(session(CodeLanguage::Go, project));
  ASSERT_TRUE(wait_started(2, [&] { frame(); }));
  std::vector<std::string> starts = {runs()[0][0], runs()[1][0]};
  // The processes may log their starts in either order, so the lines are sorted before comparing.
  // The project's line comes first because the space after its path sorts before the slash that
  // continues the other path.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::string>{"start " + root + " GOTMPDIR=-",
                                              "start " + (project / "tools/cli").string() + " GOTMPDIR=-"}));
  // The same race decides which run is the cli module's, so its index is read from the start line.
  const int cli = runs()[0][0].find("tools/cli") != std::string::npos ? 0 : 1;
  // Four frames are initialize, initialized and one didOpen for each of the module's two
  // documents.
  ASSERT_TRUE(until([&] { return frames(cli).size() >= 4; }));
  EXPECT_EQ(frames_with(cli, "didOpen").size(), 2u) << "both documents of the module";
  // The workspace folder is named after the last part of the server's root, not after the project.
  EXPECT_NE(frames(cli)[0].find("\"name\":\"cli\""), std::string::npos);
}

TEST_F(LanguageServersTest, ChangesGoOutOnce200MsAfterTheLastEditAndCloseThenReopenStartsAgain) {
  install("gopls", kAnswersInitialize);
  trust();
  open("main.go", "package main\n\nfunc main() {\n\tx := 1\n}\n");
  // The document counts a leading tab as four characters, yet the text expected on the wire below
  // holds a real tab, so the flag is checked before anything is compared.
  ASSERT_TRUE(ws.documents[0].keep_tabs);
  frame();
  ASSERT_TRUE(until([&] { return session(CodeLanguage::Go, project)->initialized && frames(0).size() >= 3; }));

  // Ten edits 15 ms apart span less than 200 ms, and each restarts the wait. The last advance in
  // the loop already puts 15 ms after the last edit, so the 184 ms that follow make 199.
  for (int i = 0; i < 10; ++i) {
    type(0, "y");
    advance(std::chrono::milliseconds(15));
    frame();
  }
  advance(std::chrono::milliseconds(184));
  frame();
  EXPECT_TRUE(frames_with(0, "didChange").empty()) << "199 ms after the last edit";
  advance(std::chrono::milliseconds(1));
  frame();
  // A second frame at the same time shows that a change already sent is not sent again.
  frame();
  ASSERT_TRUE(wait_frames(0, 4));
  const std::vector<std::string> changes = frames_with(0, "didChange");
  ASSERT_EQ(changes.size(), 1u);
  // Ten edits make one step in the protocol version, from 1 to 2, because it counts messages sent
  // and not edits. The entry has no range, so its text stands for the whole document.
  EXPECT_EQ(changes[0], "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"contentChanges\":[{"
                        "\"text\":\"package main\\n\\nfunc main() {\\n\\tx := 1\\n}\\nyyyyyyyyyy\"}],"
                        "\"textDocument\":{\"uri\":\"" + uri("main.go") + "\",\"version\":2}}}");

  // A save sends the latest text first, then didSave.
  type(0, "z");
  // The clock has not moved since the z was typed, so the 200 ms wait cannot have sent it. The
  // save has to push the pending change itself, or the server would be told of a save of text it
  // has never seen.
  ws.mark_saved(reply::Saved{"main.go", ws.documents[0].text, disk_text(ws.documents[0])}, std::nullopt, false);
  ASSERT_TRUE(wait_frames(0, 6));
  EXPECT_EQ(methods(0)[4], "textDocument/didChange");
  EXPECT_NE(frames(0)[4].find("\"version\":3"), std::string::npos);
  EXPECT_EQ(methods(0)[5], "textDocument/didSave");

  // Closing and reopening happen before the next frame, and the server must still see a didClose
  // and then a didOpen: the protocol does not allow a second open of a document without a close
  // between.
  ws.close_document(0);
  open("main.go", "package main\n");
  frame();
  ASSERT_TRUE(wait_frames(0, 8));
  EXPECT_EQ(frames(0)[6],
            "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didClose\",\"params\":{\"textDocument\":{\"uri\":\"" +
                uri("main.go") + "\"}}}");
  EXPECT_EQ(methods(0)[7], "textDocument/didOpen");
  // The version starts over at 1 with the new open. The frames are still those of run 0, so the
  // same process took both.
  EXPECT_NE(frames(0)[7].find("\"version\":1"), std::string::npos);
  EXPECT_EQ(ws.servers.size(), 1u) << "the session outlives its last document";
}

TEST_F(LanguageServersTest, AServerThatTakesRangesGetsTheLinesEachEditTouchedInItsEncoding) {
  // Ranges, counted in bytes; the edits wait while the server starts.
  install("gopls", "expect initialize\nsleep 300\n"
                   "reply {\"capabilities\":{\"positionEncoding\":\"utf-8\",\"textDocumentSync\":{\"change\":2}}}\n");
  // The script's pause runs in real time, while the edit wait runs on the bench's clock. The clock
  // can therefore be moved past 200 ms with the server still not ready.
  trust();
  open("main.go", "package main\n\nfunc main() {\n\tx := 1\n}\n");
  frame();
  CodeDocument& doc = ws.documents[0];
  // "é" after the x of the tab-led line, then a line of its own at the end.
  doc.edit(replacing(doc.text.chars(), 33, 33, "é"), t);
  doc.edit(replacing(doc.text.chars(), doc.text.chars(), doc.text.chars(), "y"), t);
  // The edits are now old enough to send, so only the missing answer to initialize holds them
  // back. Until it comes, neither the position encoding nor whether ranges are accepted is known.
  advance(std::chrono::milliseconds(200));
  frame();
  EXPECT_FALSE(session(CodeLanguage::Go, project)->initialized);
  EXPECT_EQ(session(CodeLanguage::Go, project)->queue.size(), 1u) << "only the didOpen waits, no whole text behind it";
  ASSERT_TRUE(until([&] { return !frames_with(0, "didChange").empty(); }));
  const LspSession* s = session(CodeLanguage::Go, project);
  EXPECT_TRUE(s->incremental);
  EXPECT_EQ(s->encoding, PositionEncoding::Utf8);
  // Each entry replaces whole lines. The old line "\tx := 1" is 7 bytes with its tab counted as
  // one, so the range runs from 0 to 7 and the text is the full new line. Both edits travel in one
  // message, under one version.
  EXPECT_EQ(frames_with(0, "didChange")[0],
            "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"contentChanges\":["
            "{\"range\":{\"end\":{\"character\":7,\"line\":3},\"start\":{\"character\":0,\"line\":3}},"
            "\"text\":\"\\txé := 1\"},"
            "{\"range\":{\"end\":{\"character\":0,\"line\":5},\"start\":{\"character\":0,\"line\":5}},"
            "\"text\":\"y\"}],"
            "\"textDocument\":{\"uri\":\"" + uri("main.go") + "\",\"version\":2}}}");
  // A new text in place of the old goes as the lines it replaced too.
  doc.set_text("package other\n", t);
  advance(std::chrono::milliseconds(200));
  frame();
  // The fifth frame follows initialize, initialized, didOpen and the first didChange.
  ASSERT_TRUE(wait_frames(0, 5));
  EXPECT_NE(frames_with(0, "didChange")[1].find(R"([{"range")"), std::string::npos);
  // Unlike set_text, a reload leaves no ranges to send, even though this server accepts them.
  doc.reload_text("package reloaded\n", 5);
  advance(std::chrono::milliseconds(200));
  frame();
  ASSERT_TRUE(wait_frames(0, 6));
  EXPECT_NE(frames_with(0, "didChange")[2].find(R"("contentChanges":[{"text":"package reloaded\n"}])"),
            std::string::npos)
      << "a reload is no edit to follow: the whole text";
}

TEST_F(LanguageServersTest, TheServersRequestsAreAnsweredAtOnce) {
  // The script neither waits for initialize nor answers it, so all of this is handled while the
  // session is still starting. The answers go out at once, past the queue in which didOpen waits.
  install("rust-analyzer",
          "send {\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"window/workDoneProgress/create\",\"params\":{}}\n"
          "send {\"id\":\"c\",\"jsonrpc\":\"2.0\",\"method\":\"workspace/configuration\",\"params\":{\"items\":"
          "[{},{},{}]}}\n"
          "send {\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"workspace/configuration\",\"params\":{\"items\":7}}\n"
          "send {\"id\":[4],\"jsonrpc\":\"2.0\",\"method\":\"workspace/applyEdit\",\"params\":{}}\n"
          "send {\"id\":5,\"jsonrpc\":\"2.0\",\"method\":\"client/registerCapability\"}\n"
          "send {\"id\":6,\"jsonrpc\":\"2.0\",\"method\":\"client/unregisterCapability\"}\n"
          "send {\"jsonrpc\":\"2.0\",\"method\":\"window/logMessage\",\"params\":{}}\n"
          "send {\"id\":\"2\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"
          "send {\"id\":99,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
          "send [1,2]\n");
  trust();
  open("main.rs", "fn main() {}\n");
  frame();
  // Seven frames are initialize and six answers. Ten messages come in, but the log has no id, two
  // are replies and the last is not an object, so those four get no answer.
  ASSERT_TRUE(until([&] { return frames(0).size() >= 7; }));
  const std::vector<std::string> got = frames(0);
  // Answers keep the order of the requests and give each id back in its own form, be it number,
  // string or array. Configuration gets one null for each item asked, so three items give three
  // nulls, and items that are not a list give an empty list. A method not handled gets -32601, the
  // JSON-RPC code for method not found.
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 7),
            (std::vector<std::string>{
                R"({"id":1,"jsonrpc":"2.0","result":null})",
                R"({"id":"c","jsonrpc":"2.0","result":[null,null,null]})",
                R"({"id":3,"jsonrpc":"2.0","result":[]})",
                R"({"error":{"code":-32601,"message":"not supported"},"id":[4],"jsonrpc":"2.0"})",
                R"({"id":5,"jsonrpc":"2.0","result":null})",
                R"({"id":6,"jsonrpc":"2.0","result":null})",
            }));
  // Replies with a string id, or an id nothing waits for, change nothing.
  for (int i = 0; i < 5; ++i) frame();
  // The initialize request has the number 2 as its id. The reply with the string "2" must not
  // count as its answer, or the session would seem ready and release its queue.
  EXPECT_FALSE(session(CodeLanguage::Rust, project)->initialized);
  EXPECT_EQ(session(CodeLanguage::Rust, project)->queue.size(), 2u) << "didOpen and didSave still wait";
  EXPECT_TRUE(session(CodeLanguage::Rust, project)->pending.contains(2));
}

// The server writes 300 logs, its diagnostics and only then its answer to
// initialize: until that answer is taken nothing more is sent to it, so
// nothing more comes in while the frames take what waits. Its pause lets
// the frame that started it end before anything comes in.
TEST_F(LanguageServersTest, AtMost300MessagesASessionAFrame) {
  const std::string log = R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"busy"}})";
  // In all 302 messages come in: 300 logs, the diagnostics and the answer. The order matters,
  // since the two that have a visible effect lie just past the limit of one frame.
  install("gopls", "expect initialize\nsleep 100\nrepeat 300 " + log + "\n" +
                       publish(uri("main.go"), R"([{"message":"last"}])") + "reply {\"capabilities\":{}}\n");
  trust();
  open("main.go", "package main\n");
  frame();
  LspSession* s = session(CodeLanguage::Go, project);
  // No frames run during this wait, so the inbox fills without being emptied and the count is
  // exact when the next frame begins.
  ASSERT_TRUE(test::eventually([&] { return s->inbox_waiting() >= 302; }));
  frame();
  EXPECT_EQ(s->inbox_waiting(), 2u);
  EXPECT_FALSE(s->initialized);
  EXPECT_TRUE(ws.documents[0].problems.empty()) << "the list waits for the next frame";
  // The two left over are taken in order, so the diagnostics are applied although the session was
  // not yet initialized when they were read.
  frame();
  EXPECT_EQ(s->inbox_waiting(), 0u);
  EXPECT_TRUE(s->initialized);
  ASSERT_EQ(ws.documents[0].problems.size(), 1u);
  EXPECT_EQ(ws.documents[0].problems[0].message, "last");
}

TEST_F(LanguageServersTest, AFailureIsFinalForItsLanguageAndShownAsANoticeAndAWarningRow) {
  struct Case {
    const char* name;
    CodeLanguage language;
    // Runs on a bench that is still empty. A case that installs nothing is the one where the
    // program is not found.
    std::function<void(ServerBench&)> set_up;
    std::string notice;
  };
  const auto bad_program = [](const char* name) {
    return [name](ServerBench& t) {
      // The file is marked executable but is neither a binary nor a script with an interpreter
      // line, so it is found and then the system refuses to run it. That keeps this case apart
      // from the missing program.
      test::write_text(t.bin / name, "not a program");
      ::chmod((t.bin / name).c_str(), 0755);
    };
  };
  const std::vector<Case> cases = {
      {"rust-analyzer missing", CodeLanguage::Rust, [](ServerBench&) {},
       "rust-analyzer not found. Install it: rustup component add rust-analyzer"},
      {"gopls missing", CodeLanguage::Go, [](ServerBench&) {},
       "gopls not found. Install it: go install golang.org/x/tools/gopls@latest"},
      {"gopls cannot run", CodeLanguage::Go, bad_program("gopls"), "gopls failed to start: Exec format error"},
      {"initialize refused without a message", CodeLanguage::Rust,
       [](ServerBench& t) { t.install("rust-analyzer", "expect initialize\nreply-error {\"code\":1}\n"); },
       "rust-analyzer refused to start: unknown error"},
      {"initialize refused with a message", CodeLanguage::Go,
       [](ServerBench& t) {
         t.install("gopls", "expect initialize\nreply-error {\"code\":1,\"message\":\"no module\"}\n");
       },
       "gopls refused to start: no module"},
      {"initialize refused with null", CodeLanguage::Go,
       [](ServerBench& t) { t.install("gopls", "expect initialize\nreply-error null\n"); },
       "gopls refused to start: unknown error"},
      {"gopls stops", CodeLanguage::Go,
       [](ServerBench& t) {
         // The server first reports a problem and stops only after a pause, so that the list has
         // time to reach the document and the failure then has something to clear.
         t.install("gopls", std::string(kAnswersInitialize) + "expect textDocument/didOpen\n" +
                                publish(t.uri("a/x.go"), R"([{"message":"bad"}])") + "sleep 300\nexit 0\n");
       },
       "gopls stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerBench t;  // a workspace and folders of its own
    c.set_up(t);
    const bool rust = c.language == CodeLanguage::Rust;
    const std::string ext = rust ? ".rs" : ".go";
    // Two roots of the language: a failure stops both.
    test::write_text(t.project / "a" / (rust ? "Cargo.toml" : "go.mod"), "");
    t.trust();
    t.open("a/x" + ext, "x\n");
    t.open("b/y" + ext, "y\n");
    t.open("notes.md", "n\n");
    // Planted by hand, as Markdown has no server to report it. It would vanish if a failure
    // cleared the problems of documents outside its language.
    t.ws.documents[2].problems = {CodeProblem{"kept", 1, 1, 0, false}};
    ASSERT_TRUE(t.until([&] { return t.ws.server_failures.contains(c.language); }));
    EXPECT_EQ(t.ws.server_failures.at(c.language), c.notice);
    EXPECT_EQ(t.notice(), c.notice);
    EXPECT_TRUE(t.notice_is_error());
    EXPECT_TRUE(t.ws.servers.empty()) << "every session of the language stops";
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_FALSE(t.ws.documents[i].server_link);
      EXPECT_TRUE(t.ws.documents[i].problems.empty());
    }
    EXPECT_EQ(t.ws.documents[2].problems.size(), 1u) << "other languages keep theirs";
    const std::vector<ProblemEntry> rows = collect_problems(t.ws);
    ASSERT_FALSE(rows.empty());
    // The failure comes after the documents' own problems and belongs to no document, hence the
    // nullopt; line and column are set to 1.
    EXPECT_EQ(rows.back(), (ProblemEntry{c.notice, std::nullopt, 1, 1, true}));

    // None restarts, not even for a document opened later.
    const std::size_t started = t.runs().size();
    t.open("c/z" + ext, "z\n");
    for (int i = 0; i < 5; ++i) t.frame();
    // A process logs its start in its own time, so real time must pass before an unchanged count
    // means that nothing was started.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(t.runs().size(), started);
    EXPECT_TRUE(t.ws.servers.empty());
    EXPECT_FALSE(t.ws.documents.back().server_link);
  }
}

TEST_F(LanguageServersTest, DiagnosticsBecomeProblemsOfTheOpenDocumentTheyName) {
  // The second list is out of order and has gaps on purpose: a severity, an end or a whole range
  // is left out, and one message has two lines. The empty list is held back until the test's own
  // edit has reached the server.
  install("gopls", std::string(kAnswersInitialize) + "expect textDocument/didOpen\n" +
                       publish(uri("other.go"), R"([{"message":"not open"}])") +
                       publish(uri("main.go"), R"([
                         {"message":"second","severity":2,"range":{"start":{"line":3,"character":2},
                                                                   "end":{"line":3,"character":3}}},
                         {"message":"first\nmore","range":{"start":{"line":3,"character":1}}},
                         {"message":"info","severity":3},
                         {"message":"top","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":7}}}
                       ])") +
                       "expect textDocument/didChange\n" + publish(uri("main.go"), "[]"));
  trust();
  open("main.go", "package main\n\nfunc main() {\n\t\tx := 1\n}\n");
  open("other.go", "package main\n");
  // Closed before the first frame, so the list naming other.go finds no open document and is
  // dropped.
  ws.close_document(1);
  ASSERT_TRUE(until([&] { return !ws.documents[0].problems.empty(); })) << ::testing::PrintToString(runs());
  // Problems are sorted by position and count from 1. Each tab takes four columns, so on "\t\tx :=
  // 1" character 1 becomes column 5 and character 2 becomes column 9. A missing end gives length
  // 0, only the first line of a message is kept, severity 2 sets the last field and severity 3 is
  // left out.
  const std::vector<CodeProblem> expected = {
      {"top", 1, 1, 7, false},
      {"first", 4, 5, 0, false},
      {"second", 4, 9, 1, true},
  };
  EXPECT_EQ(ws.documents[0].problems, expected);
  // An edit goes out and the empty list the server answers with ends them.
  type(0, "\n");
  advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(until([&] { return ws.documents[0].problems.empty(); }));
}

TEST_F(LanguageServersTest, CompletionAnswersFillTheListOnlyWhileTheyStillFit) {
  std::string items = "[";
  for (int i = 0; i < 25; ++i) {
    char sort[8];
    // The sort keys run against the labels: item 0 gets "24" and item 24 gets "00". Two digits
    // each make text order the same as number order.
    std::snprintf(sort, sizeof sort, "%02d", 24 - i);
    // Each fifth label begins with "ve", the prefix in the document, and the others only contain
    // it. That gives 5 and 20 items, so the limit of 10 falls within the second group.
    items += std::string(i ? "," : "") + "{\"label\":\"" + (i % 5 ? "xve" : "ve") + std::to_string(i) +
             "\",\"sortText\":\"" + sort + "\"}";
  }
  items += "]";
  // Four exchanges in the order the test asks: an object with items, a bare list, a late answer
  // and an error. Both the object and the bare list are accepted as answers.
  install("rust-analyzer",
          std::string(kAnswersInitialize) + "expect textDocument/completion\n" +
              "reply {\"items\":[{\"label\":\"foo\"},{\"label\":\"prevent\"},{\"label\":\"vec!\",\"kind\":3,"
              "\"textEdit\":{\"newText\":\"vec![]\"}},{\"label\":\"Vec\",\"detail\":\"struct\"}]}\n"
              "expect textDocument/completion\nreply " + items + "\n" +
              "expect textDocument/completion\nsleep 100\nreply [{\"label\":\"vector\"}]\n" +
              "expect textDocument/completion\nreply-error {\"code\":-1}\n");
  trust();
  open("main.rs", "fn main() {\n    let v = ve");
  ws.current = 0;
  // The caret goes to the end, right after "ve", because the prefix to complete is read from
  // there.
  ws.documents[0].head = ws.documents[0].anchor = ws.documents[0].text.chars();
  frame();
  ASSERT_TRUE(until([&] { return session(CodeLanguage::Rust, project)->initialized; }));

  // The request is a flag that one frame takes and clears, so each call asks the server once.
  const auto ask = [&] {
    ws.server_completion_requested = true;
    frame();
    EXPECT_FALSE(ws.server_completion_requested);
  };
  const auto labels = [&] {
    std::vector<std::string> out;
    if (ws.completions)
      for (const CompletionItem& i : ws.completions->items) out.push_back(i.label);
    return out;
  };

  ask();
  ASSERT_TRUE(until([&] { return ws.completions.has_value(); }));
  // Matching ignores case, since "Vec" is kept for "ve". "prevent" holds the prefix only inside
  // and comes last, and "foo" does not hold it and is dropped.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Vec", "vec!", "prevent"}));
  // The list starts where the prefix does: 12 characters of the first line with its newline, 4
  // spaces and 8 for "let v = " make 24.
  EXPECT_EQ(ws.completions->start, 24u);
  // The item came without a detail, so its kind, 3, is shown as a word in its place.
  EXPECT_EQ(ws.completions->items[1].detail, "function");
  const std::vector<std::string> requests = frames_with(0, "textDocument/completion");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"textDocument/completion\",\"params\":{"
                         "\"context\":{\"triggerKind\":1},\"position\":{\"character\":14,\"line\":1},"
                         "\"textDocument\":{\"uri\":\"" + uri("main.rs") + "\"}}}");

  // 25 matches give 10, those that begin with the prefix first.
  ask();
  ASSERT_TRUE(until([&] { return labels().size() == 10; }));
  // Within each group the sort key decides, not the label. The five that begin with the prefix
  // fill half the list, and xve20 is absent from the rest because item 20 is ve20.
  EXPECT_EQ(labels(), (std::vector<std::string>{"ve20", "ve15", "ve10", "ve5", "ve0", "xve24", "xve23", "xve22",
                                                "xve21", "xve19"}));

  // An answer to a text that changed meanwhile is not shown.
  ask();
  type(0, "c");
  // Seven frames are initialize, initialized, didOpen, didSave and three completion requests. The
  // clock stands still, so the typed c adds no didChange to them.
  ASSERT_TRUE(wait_frames(0, 7));
  for (int i = 0; i < 20; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(labels().size(), 10u) << "the list stays as it was";

  // Accepting an item with a text edit puts its text in place of the prefix.
  ws.completions = CompletionList{{{"vec!", "", "vec![]"}}, 24, 0};
  // With the c typed before, the prefix is now "vec", from 24 to 27. The edit's text replaces all
  // of it and not only the part after the caret, which leaves the caret at 24 + 6 = 30.
  ws.accept_completion(0, std::nullopt);
  EXPECT_EQ(ws.documents[0].text, "fn main() {\n    let v = vec![]");
  EXPECT_EQ(ws.documents[0].head, 30u);
  EXPECT_FALSE(ws.completions);

  // An error answer closes the list.
  ws.completions = CompletionList{{{"x", "", std::nullopt}}, 0, 0};
  // A list is put in place first, so that its going away can be seen. The script's last step
  // answers this request with an error.
  ask();
  ASSERT_TRUE(until([&] { return !ws.completions.has_value(); }));
}

}  // namespace
}  // namespace hv::code
