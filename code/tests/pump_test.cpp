// The Workshop's per-frame pump on a hand-moved clock: what it sends when,
// and what it does with slots that close unanswered. The game's own
// answers are in play's tests, which run it against a real simulation.

#include <gtest/gtest.h>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using namespace std::chrono_literals;
using test::ok_reply;

using Pump = test::WorkspaceTest;

// Every kind of work is made due at once, so a single pump shows the whole order: the periodic
// commands and the one-time ones first, then the read of a changed file, then the live check.
TEST_F(Pump, TheStepsGoOutInTheirOrder) {
  CodeDocument& doc = open("scripts/a.luau", "local a = 1\n");
  doc.set_text("local a = 2\n", t);
  // This write_file is never answered, so the document stays in its saving state through the pump
  // below. take_sent clears the command away before the comparison.
  ws.save_document(0, send);
  ws.save_again = {"scripts/a.luau"};
  ws.changed_paths = {"scripts/a.luau"};
  ws.side_bar_tab = SideBarTab::Extensions;
  take_sent();
  // The edit was made at the old t, so 300 ms later its live check is due as well.
  advance(300ms);
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{
                             "files {}",
                             "api {}",
                             "notes {}",
                             "extensions {}",
                             "errors {}",
                             R"(read_file {"path":"scripts/a.luau"})",
                             R"(check_script {"path":"scripts/a.luau","source":"local a = 2\n"})",
                         }))
      << "the save in flight only queues the path again";
  EXPECT_EQ(ws.save_again, (std::vector<std::string>{"scripts/a.luau"}));
}

TEST_F(Pump, PeriodicCommandsEveryTwoSecondsOneInFlight) {
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"files {}", "api {}", "notes {}", "errors {}"}));
  // One millisecond short of the period nothing is due. At 2000 ms the time is up, so only the
  // unanswered slots hold the commands back.
  advance(1999ms);
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty());
  advance(1ms);
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty()) << "the first ones still wait for their replies";

  // Answer files and errors; notes stays unanswered.
  for (std::size_t i : {0u, 3u}) std::move(held[i]).reply_ok(json::Value::object());
  // Replies are held in the order of sending, so 0 is files and 3 is errors. Both are already two
  // seconds old and go out in the same frame as their answers.
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"files {}", "errors {}"})) << "api goes once";
  advance(10s);
  ws.apply_request(request::RefreshFiles{}, send);
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty()) << "refreshing does not send while one waits";

  // A slot that closes unanswered is dropped without effect, and its kind
  // goes out again on a later frame.
  drop_requests();
  ws.pump(send);
  // Four slots were waiting: api, notes, files and errors. All four close, but api is not
  // repeated, which leaves three new ones.
  EXPECT_TRUE(ws.pending.size() == 3u);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"files {}", "notes {}", "errors {}"}));
  // A periodic command lost this way is silent, unlike a lost save, which puts up an error.
  EXPECT_FALSE(ws.notice);
}

TEST_F(Pump, ExtensionsGoOnceWhileShownUntilAskedAgain) {
  // With the api marked as asked for and the three periodic times set to now, anything sent below
  // comes from what the test itself does.
  ws.functions_requested = true;
  ws.last_files = ws.last_notes = ws.last_errors = t;
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty()) << "nothing shows the extensions";
  // The command palette counts as showing the extensions, just as the side bar tab does.
  ws.open_palette(PaletteMode::Commands);
  ws.pump(send);
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"extensions {}"}));
  // The first extensions request is still unanswered here. Asking again sends a second one anyway,
  // where a refresh of the files would wait.
  ws.apply_request(request::RefreshExtensions{}, send);
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"extensions {}"}));
}

TEST_F(Pump, TenSavesInAFrameSendOneCommandAndOneSaveAgain) {
  ws.functions_requested = true;
  ws.last_files = ws.last_notes = ws.last_errors = t;
  open("a.json", "{}").set_text("{\"a\": 1}", t);
  // SaveAll finds the dirty document without a current one.
  ws.current.reset();
  // The first of the ten sends the write and marks the document as saving. The other nine find it
  // saving and fold into one entry in save_again.
  for (int i = 0; i < 10; ++i) ws.requests.push_back(request::RunCommand{WorkshopCommand::SaveAll});
  ws.apply_requests(send);
  EXPECT_TRUE(ws.requests.empty());
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(write_file {"path":"a.json","text":"{\"a\": 1}"})"}));
  EXPECT_EQ(ws.save_again, (std::vector<std::string>{"a.json"}));
  // The pump takes the path from the queue, finds the save still unanswered and puts it back, so
  // the repeat is neither sent early nor lost.
  ws.pump(send);
  EXPECT_EQ(take_sent(), std::vector<std::string>{});
  EXPECT_EQ(ws.save_again, (std::vector<std::string>{"a.json"})) << "queued again while the first save travels";
}

// The game's answer slot closing without an answer fails the save, where
// it would otherwise stay saving for ever.
TEST_F(Pump, ASaveWhoseSlotClosesUnansweredFailed) {
  ws.functions_requested = true;
  ws.last_files = ws.last_notes = ws.last_errors = t;
  CodeDocument& doc = open("scripts/a.luau", "x = 1\n");
  doc.set_text("x = 2\n", t);
  // SaveAndClose starts the save and notes the close for later. The plain save after it finds one
  // in flight and queues the path, so all three pieces of state are set when the slot closes.
  ws.requests.push_back(request::SaveAndClose{0});
  ws.apply_requests(send);
  ws.save_document(0, send);
  ASSERT_TRUE(ws.documents[0].saving);
  ASSERT_EQ(ws.save_again.size(), 1u);
  ASSERT_EQ(ws.close_after_save.size(), 1u);
  drop_requests();
  ws.pump(send);
  EXPECT_FALSE(ws.documents[0].saving);
  // The edits were not written, so the document must stay dirty and open. Carrying out the waiting
  // close here would throw them away.
  EXPECT_TRUE(ws.documents[0].dirty);
  EXPECT_TRUE(ws.save_again.empty());
  EXPECT_TRUE(ws.close_after_save.empty());
  EXPECT_EQ(ws.documents.size(), 1u);
  EXPECT_EQ(notice(), "Not saved: the game stopped before it answered");
  EXPECT_TRUE(notice_is_error());
  EXPECT_TRUE(take_sent().empty()) << "nothing is saved again";
  // This works only because the failure cleared the saving flag; otherwise the path would just be
  // queued again.
  ws.save_document(0, send);
  EXPECT_EQ(take_sent().size(), 1u) << "the next save goes out";
}

TEST_F(Pump, TheLiveCheckWaitsForAPauseInTyping) {
  ws.functions_requested = true;
  // Captures by reference, so each call uses the clock as it stands then.
  const auto quiet = [&] { ws.last_files = ws.last_notes = ws.last_errors = t; };
  // The problems are those left after the pump, and checked says whether checked_version caught up
  // with the edit.
  struct LiveCase {
    const char* path;
    std::string_view text;
    std::vector<std::string> sent;
    std::vector<CodeProblem> problems;
    bool checked;
  };
  // Scripts are sent to the game and keep their old problem until it answers. JSON is checked on
  // the spot: in "{} x" the stray x is the fourth character, hence column 4. The toml, md, wgsl
  // and txt files just lose the old problem, while rs and go files are left untouched.
  const LiveCase cases[] = {
      {"a.luau", "x", {R"(check_script {"path":"a.luau","source":"x"})"}, {{"old", 1, 1, 0, false}}, true},
      {"a.rhai", "x", {R"(check_script {"path":"a.rhai","source":"x"})"}, {{"old", 1, 1, 0, false}}, true},
      {"a.json", "{\n  \"a\": 1,\n  \xC3\xA9\n}", {}, {{"key must be a string", 3, 3, 0, false}}, true},
      {"a.json", "{\"a\": [1]} ", {}, {}, true},
      {"a.json", "{} x", {}, {{"trailing characters", 1, 4, 0, false}}, true},
      {"a.toml", "x", {}, {}, true},
      {"a.md", "x", {}, {}, true},
      {"a.wgsl", "x", {}, {}, true},
      {"a.txt", "x", {}, {}, true},
      {"a.rs", "x", {}, {{"old", 1, 1, 0, false}}, false},
      {"a.go", "x", {}, {{"old", 1, 1, 0, false}}, false},
  };
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh harness for each row keeps its document at index 0 and its clock apart from the
    // others.
    test::WorkspaceHarness h;
    h.ws.functions_requested = true;
    h.ws.last_files = h.ws.last_notes = h.ws.last_errors = h.t;
    CodeDocument& doc = h.open(c.path, "");
    doc.problems = {{"old", 1, 1, 0, false}};
    doc.set_text(std::string(c.text), h.t);
    h.advance(299ms);
    h.ws.pump(h.send);
    EXPECT_TRUE(h.take_sent().empty());
    EXPECT_EQ(h.ws.documents[0].checked_version, 0u);
    h.advance(1ms);
    h.ws.pump(h.send);
    EXPECT_EQ(h.take_sent(), c.sent);
    EXPECT_EQ(h.ws.documents[0].problems, c.problems);
    // The single edit after opening makes version 2, and 0 means that no check has been recorded.
    EXPECT_EQ(h.ws.documents[0].checked_version, c.checked ? 2u : 0u);
  }
  // A second check of a script waits until the first is answered.
  quiet();
  CodeDocument& doc = open("s.luau", "");
  doc.set_text("a", t);
  advance(1s);
  ws.pump(send);
  EXPECT_EQ(take_sent().size(), 1u);
  doc.set_text("ab", t);
  advance(1s);
  // Two seconds have passed since the last call, so without this the periodic commands would go
  // out and spoil the empty result.
  quiet();
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(ws.documents[0].checked_version, 2u) << "tried again next frame";
  std::move(held[0]).reply_ok(json::Value::object());
  // The clock has not moved since the last pump. The answer alone frees the check, which sends the
  // newest text.
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(check_script {"path":"s.luau","source":"ab"})"}));
}

}  // namespace
}  // namespace hv::code
