// What each reply does to the workspace, on success and on failure, and the
// change marks left where an outside writer changed an open file.

#include <gtest/gtest.h>

#include <functional>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using test::error_reply;
using test::ok_reply;
using namespace std::chrono_literals;

// Two open documents: a.luau (clean, current) and b.luau (dirty); an old
// file list, notes and extensions to see whether a failure keeps them.
struct ReplyWorld : test::WorkspaceHarness {
  // The old entries and the filled times are there to be changed: a case can tell a list that was
  // kept from one that was replaced, and a time that was cleared from one left alone.
  ReplyWorld() {
    open("a.luau", "a = 1\n", 5);
    open("b.luau", "b = 1\n", 5).set_text("b = 2\n", t);
    ws.current = 0;
    ws.focus_editor = false;
    ws.files = {{"old.luau", 1}};
    ws.notes = {{"old.luau", "", "old note", "", 1, 1, false}};
    ws.extensions = {{"old", "", "", "", "", "", {}}};
    ws.last_files = ws.last_notes = ws.last_errors = t;
    ws.extensions_requested = true;
  }
};

using ReplyCheck = std::function<void(ReplyWorld&)>;
// The check gets the world after the reply was applied, and what names the row in a failure
// message.
struct ReplyCase {
  const char* what;
  CodeReplyKind kind;
  json::Value reply;
  ReplyCheck check;
};

// The replies are handed straight to apply_reply, with no pump and no open slot, so each row tests
// only the effect of one reply on a known workspace.
TEST(Replies, BothRowsOfEveryKind) {
  // One failure serves all the failed rows, so "it broke" in an expectation is the error text
  // passed on from the reply.
  const json::Value failed = error_reply("it broke");
  const ReplyCase cases[] = {
      {"files", reply::Files{}, ok_reply(R"({"root": "/p", "files": [{"path": "a.luau", "modified": 5}]})"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.files, (std::vector<ProjectFile>{{"a.luau", 5}}));
         EXPECT_EQ(w.ws.root, "/p");
         EXPECT_FALSE(w.ws.files_error);
       }},
      {"files failed", reply::Files{}, failed,
       [](ReplyWorld& w) {
         // The failure is only noted beside the list; the one old file is still there to show.
         EXPECT_EQ(w.ws.files_error, "it broke");
         EXPECT_EQ(w.ws.files.size(), 1u);
       }},
      {"functions", reply::Functions{}, ok_reply(R"({"functions": [{"name": "f"}], "keywords": ["if"]})"),
       [](ReplyWorld& w) { EXPECT_EQ(w.ws.functions.size(), 2u); }},
      {"functions failed", reply::Functions{}, failed, [](ReplyWorld& w) { EXPECT_TRUE(w.ws.functions.empty()); }},
      {"errors", reply::Errors{}, ok_reply(R"(["scripts/a.luau:3: boom"])"),
       [](ReplyWorld& w) { EXPECT_EQ(w.ws.game_problems, (std::vector<std::string>{"scripts/a.luau:3: boom"})); }},
      {"errors failed", reply::Errors{}, failed, [](ReplyWorld& w) { EXPECT_TRUE(w.ws.game_problems.empty()); }},
      {"open", reply::Open{3, "c.luau"}, ok_reply(R"({"text": "1\n2\n3\n4", "modified": 8})"),
       [](ReplyWorld& w) {
         ASSERT_EQ(w.ws.documents.size(), 3u);
         EXPECT_EQ(w.ws.current, 2u);
         EXPECT_EQ(w.ws.documents[2].disk_modified, 8u);
         EXPECT_EQ(w.ws.documents[2].pending_selection, (std::pair<uint64_t, uint64_t>{4, 4}));
         EXPECT_EQ(w.ws.documents[2].pending_reveal, 3u);
       }},
      {"open at a search hit's column", reply::Open{2, "c.luau", 3}, ok_reply(R"({"text": "abc\nlocal x\n"})"),
       [](ReplyWorld& w) {
         ASSERT_EQ(w.ws.documents.size(), 3u);
         EXPECT_EQ(w.ws.documents[2].pending_selection, (std::pair<uint64_t, uint64_t>{6, 6}));
       }},
      {"open of a file open already only selects it", reply::Open{std::nullopt, "b.luau"}, ok_reply(R"({"text": "x"})"),
       [](ReplyWorld& w) {
         // The file may have been opened while the reply was on its way. The text in the reply is
         // ignored then, so the unsaved "b = 2" survives.
         EXPECT_EQ(w.ws.documents.size(), 2u);
         EXPECT_EQ(w.ws.current, 1u);
         EXPECT_EQ(w.ws.documents[1].text, "b = 2\n");
       }},
      {"open failed", reply::Open{std::nullopt, "c.luau"}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.documents.size(), 2u);
         EXPECT_EQ(w.notice(), "it broke");
         EXPECT_TRUE(w.notice_is_error());
         // The failure is stored twice: the notice tells it now, and open_failure holds it on its
         // own.
         EXPECT_EQ(w.ws.open_failure, "it broke");
       }},
      {"open of a file over the limit", reply::Open{std::nullopt, "big.luau"},
       error_reply("scripts/big.luau: larger than 2 MB"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "scripts/big.luau: larger than 2 MB");
         EXPECT_EQ(w.ws.open_failure, "scripts/big.luau: larger than 2 MB") << "kept where the file would show";
         // b.luau is open already, so the request can be applied with an empty sender.
         w.ws.apply_request(request::OpenFile{"b.luau", std::nullopt}, {});
         EXPECT_FALSE(w.ws.open_failure) << "until another file is asked for";
       }},
      {"disk check of a dirty document that differs", reply::DiskCheck{"b.luau"}, ok_reply(R"({"text": "b = 3\n"})"),
       [](ReplyWorld& w) {
         // A disk check never overwrites unsaved edits. It raises changed_on_disk and leaves both
         // versions where they are.
         EXPECT_EQ(w.ws.documents[1].text, "b = 2\n");
         EXPECT_TRUE(w.ws.documents[1].changed_on_disk);
       }},
      {"disk check failed", reply::DiskCheck{"b.luau"}, failed,
       [](ReplyWorld& w) { EXPECT_EQ(w.notice(), "it broke"); }},
      {"disk check of a closed document", reply::DiskCheck{"gone.luau"}, ok_reply(R"({"text": "x"})"),
       [](ReplyWorld& w) { EXPECT_EQ(w.ws.documents.size(), 2u); }},
      {"reload replaces even unsaved edits", reply::Reload{"b.luau"}, ok_reply(R"({"text": "b = 3\n"})"),
       [](ReplyWorld& w) {
         // Unlike the disk check above, a reload takes the text from the disk whatever the
         // document holds, and the result counts as saved.
         EXPECT_EQ(w.ws.documents[1].text, "b = 3\n");
         EXPECT_FALSE(w.ws.documents[1].dirty);
       }},
      {"reload failed", reply::Reload{"b.luau"}, failed,
       [](ReplyWorld& w) {
         // Nothing was read, so the edits must not be lost to a reload that failed.
         EXPECT_EQ(w.ws.documents[1].text, "b = 2\n");
         EXPECT_EQ(w.notice(), "it broke");
       }},
      {"saved", reply::Saved{"b.luau", TextRope("b = 2\n"), "b = 2\n"}, ok_reply(R"({"modified": 9})"),
       [](ReplyWorld& w) {
         // The reply record carries the text that was sent. The document still holds that same
         // text, so it is no longer dirty.
         EXPECT_FALSE(w.ws.documents[1].dirty);
         // The time comes from the reply and replaces the 5 the document was opened with.
         EXPECT_EQ(w.ws.documents[1].disk_modified, 9u);
         EXPECT_EQ(w.notice(), "Saved b.luau");
         EXPECT_FALSE(w.notice_is_error());
       }},
      {"not saved", reply::Saved{"b.luau", TextRope("b = 2\n"), "b = 2\n"}, failed,
       [](ReplyWorld& w) {
         // The document stays dirty, so its text can be saved again.
         EXPECT_TRUE(w.ws.documents[1].dirty);
         EXPECT_EQ(w.notice(), "Not saved: it broke");
         EXPECT_TRUE(w.notice_is_error());
       }},
      {"check", reply::Check{"a.luau"}, ok_reply(R"({"compiles": false, "error": {"message": "m", "line": 2}})"),
       [](ReplyWorld& w) {
         // The error names no column, so the problem is put at column 1.
         EXPECT_EQ(w.ws.documents[0].problems, (std::vector<CodeProblem>{{"m", 2, 1, 0, false}}));
       }},
      {"check failed", reply::Check{"a.luau"}, failed,
       [](ReplyWorld& w) { EXPECT_TRUE(w.ws.documents[0].problems.empty()); }},
      {"reload project", reply::ReloadProject{}, ok_reply("{}"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "Project reloaded");
         // With no last time the next pump asks for the errors at once and does not wait out the
         // two seconds.
         EXPECT_FALSE(w.ws.last_errors);
       }},
      {"reload project failed", reply::ReloadProject{}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "it broke");
         // The errors are asked for again after a failed reload too.
         EXPECT_FALSE(w.ws.last_errors);
       }},
      {"search", reply::Search{"q"}, ok_reply(R"({"matches": [{"path": "a", "line": 1}], "files": 1})"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.search_hits.size(), 1u);
         EXPECT_EQ(w.ws.search_files, 1u);
         // The query is kept with its results, and the failed search below records it as well.
         EXPECT_EQ(w.ws.search_query_sent, "q");
       }},
      {"search failed", reply::Search{"q"}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.search_error, "it broke");
         EXPECT_TRUE(w.ws.search_hits.empty());
         EXPECT_EQ(w.ws.search_query_sent, "q");
       }},
      {"notes list, sorted by path and line", reply::NotesList{},
       ok_reply(R"({"notes": [{"id": 1, "path": "b.luau", "line": 3}, {"id": 2, "path": "a.luau", "line": 9},
                              {"id": 3, "path": "a.luau", "line": 2}, {"id": 4, "path": "a.luau", "line": 9},
                              {"id": 5, "path": "a.luau/x", "line": 1}]})"),
       [](ReplyWorld& w) {
         std::vector<uint64_t> ids;
         for (const Note& n : w.ws.notes) ids.push_back(n.id);
         EXPECT_EQ(ids, (std::vector<uint64_t>{3, 2, 4, 5, 1}));
         // The revision moves from 0 to 1 with a new list. The failed row below leaves it at 0,
         // since the notes did not change.
         EXPECT_EQ(w.ws.notes_revision, 1u);
       }},
      {"notes list failed", reply::NotesList{}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.notes_error, "it broke");
         EXPECT_EQ(w.ws.notes.size(), 1u);
         EXPECT_EQ(w.ws.notes_revision, 0u);
       }},
      {"file change closes, tells and opens", reply::FileChange{"Renamed to c.luau", "c.luau", "a.luau"},
       ok_reply("{}"),
       [](ReplyWorld& w) {
         // The record names the text to tell, the file to open and the file to close. a.luau has
         // no unsaved edits, so its document goes.
         EXPECT_EQ(w.ws.documents.size(), 1u);
         EXPECT_EQ(w.notice(), "Renamed to c.luau");
         // apply_reply is given no sender, so it cannot ask for the new file itself. It queues the
         // opening as a request to be applied later.
         ASSERT_EQ(w.ws.requests.size(), 1u);
         EXPECT_EQ(std::get<request::OpenFile>(w.ws.requests[0]).path, "c.luau");
         // Both times are cleared, so the file list and the notes are read again in the next pump.
         EXPECT_FALSE(w.ws.last_files || w.ws.last_notes);
       }},
      {"deleting a file with unsaved edits leaves its document open", reply::FileChange{"Deleted b.luau", {}, "b.luau"},
       ok_reply("{}"), [](ReplyWorld& w) { EXPECT_EQ(w.ws.documents.size(), 2u); }},
      {"file change failed", reply::FileChange{"Made c.luau", "c.luau", std::nullopt}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "it broke");
         // A file that was not made must not be opened, but the two lists are still read again.
         EXPECT_TRUE(w.ws.requests.empty());
         EXPECT_FALSE(w.ws.last_files || w.ws.last_notes);
       }},
      {"extensions", reply::Extensions{}, ok_reply(R"({"extensions": [{"id": "x"}], "errors": ["bad"]})"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.extensions.size(), 1u);
         // The new list replaces the old one as a whole; nothing is merged.
         EXPECT_EQ(w.ws.extensions[0].id, "x");
         EXPECT_EQ(w.ws.extension_problems, (std::vector<std::string>{"bad"}));
       }},
      {"extensions failed keeps the list", reply::Extensions{}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.ws.extensions[0].id, "old");
         // The error takes the place of a problem list, while the old extensions stay usable.
         EXPECT_EQ(w.ws.extension_problems, (std::vector<std::string>{"it broke"}));
       }},
      {"extension message", reply::ExtensionMessage{"Made extensions/x", "extensions/x/extension.json"}, ok_reply("{}"),
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "Made extensions/x");
         EXPECT_EQ(std::get<request::OpenFile>(w.ws.requests.at(0)).path, "extensions/x/extension.json");
         EXPECT_FALSE(w.ws.last_files);
         // Clearing the flag lets the pump ask for the extensions once more when they are shown. A
         // failed message clears it too.
         EXPECT_FALSE(w.ws.extensions_requested);
       }},
      {"extension message failed", reply::ExtensionMessage{"Added x to the game", std::nullopt}, failed,
       [](ReplyWorld& w) {
         EXPECT_EQ(w.notice(), "it broke");
         EXPECT_FALSE(w.ws.extensions_requested);
       }},
      {"extension run", reply::ExtensionRun{"hello"}, ok_reply("null"),
       [](ReplyWorld& w) { EXPECT_EQ(w.notice(), "hello: done"); }},
      {"extension run failed", reply::ExtensionRun{"hello"}, failed,
       [](ReplyWorld& w) { EXPECT_EQ(w.notice(), "it broke"); }},
      {"a reply without ok is a failure with the standard text", reply::ReloadProject{}, test::json_of("{}"),
       [](ReplyWorld& w) { EXPECT_EQ(w.notice(), "the command failed"); }},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a new world, so no row can lean on what an earlier one left behind.
    ReplyWorld w;
    w.ws.apply_reply(c.kind, c.reply);
    c.check(w);
  }
}

TEST(Replies, ChangeEndPosition) {
  using LC = std::optional<std::pair<uint64_t, uint64_t>>;
  // The expected value is a line and a column, both counted from 0, or nothing when the texts are
  // equal.
  struct EndCase {
    std::string_view old_text, new_text;
    LC expected;
  };
  const EndCase cases[] = {
      {"a\nb\n", "a\nx\nb\n", LC{{1, 1}}},  // a whole line added ends before its feed
      {"abXc", "abc", LC{{0, 2}}},
      {"same", "same", std::nullopt},
      {"", "x\ny", LC{{1, 1}}},
      {"x\ny", "", LC{{0, 0}}},
      {"\xC3\xA9\xC3\xA9", "\xC3\xA9x\xC3\xA9", LC{{0, 2}}},  // columns count characters
      {"a\nb\nc\n", "a\nc\n", LC{{1, 0}}},
  };
  for (const EndCase& c : cases) EXPECT_EQ(change_end_position(c.old_text, c.new_text), c.expected) << c.new_text;
}

using ChangeMarks = test::WorkspaceTest;

TEST_F(ChangeMarks, OnlyForWritesUnderThirtySecondsOldOnePerWriter) {
  const OutsideWriter agent = agent_writer();
  // The number becomes part of the writer's key, "sub-2", so two helpers with the same name still
  // count as different writers.
  const OutsideWriter helper = subagent_writer(2, "Scout", 0x85DECD, 3);
  EXPECT_EQ(agent.writer, "agent");
  EXPECT_EQ(agent.writer_name, "Agent");
  EXPECT_EQ(agent.colour, 0xC4C6CAu);
  EXPECT_TRUE(agent.is_agent);
  EXPECT_EQ(helper.writer, "sub-2");
  EXPECT_FALSE(helper.is_agent);

  open("old.luau", "x\n");
  open("new.luau", "y\n");
  ws.record_outside_write(agent, ".\\old.luau");
  EXPECT_EQ(ws.recent_writes.at(0).path, "old.luau") << "back slashes and leading ./ go";
  EXPECT_EQ(ws.changed_paths, (std::vector<std::string>{"old.luau"}));
  // At 31 seconds the first write is past the limit, and recording the second one drops it from
  // the list.
  advance(31s);
  ws.record_outside_write(agent, "./new.luau");
  ASSERT_EQ(ws.recent_writes.size(), 1u) << "a write more than 29 whole seconds old is dropped";
  advance(5s);
  // The old write is gone: reloading old.luau now gives no mark.
  ws.recent_writes.insert(ws.recent_writes.begin(), RecentWrite{agent, "old.luau", t - 31s});
  // The old write was put back by hand, since recording would have dropped it. So it is the reload
  // itself that must look at the age and refuse the mark.
  ws.apply_reply(reply::Reload{"old.luau"}, ok_reply(R"({"text": "x\nz\n"})"));
  EXPECT_TRUE(ws.change_marks.empty());
  // This write is 5 seconds old, so the reload finds its writer and leaves a mark.
  ws.apply_reply(reply::Reload{"new.luau"}, ok_reply(R"({"text": "y\nw\n"})"));
  ASSERT_EQ(ws.change_marks.size(), 1u);
  EXPECT_EQ(ws.change_marks[0].who.writer_name, "Agent");
  EXPECT_EQ(ws.change_marks[0].who.colour, 0xC4C6CAu);
  EXPECT_EQ(ws.change_marks[0].path, "new.luau");
  EXPECT_EQ(ws.change_marks[0].line, 1u);
  EXPECT_EQ(ws.change_marks[0].column, 1u);

  // A newer mark of the same writer in any file replaces it; another
  // writer's stays until it is 20 seconds old.
  ws.change_marks.push_back({helper, "x.luau", t, 0, 0});
  // Exactly 20 seconds old, so the row tests the limit itself: this mark is already dropped.
  ws.change_marks.push_back({subagent_writer(3, "Old", 0, 1), "y.luau", t - 20s, 0, 0});
  ws.record_outside_write(agent, "old.luau");
  ws.apply_reply(reply::Reload{"old.luau"}, ok_reply(R"({"text": "q\n"})"));
  std::vector<std::string> marks;
  for (const ChangeMark& m : ws.change_marks) marks.push_back(m.who.writer + "@" + m.path);
  // The agent's mark in new.luau is gone because it has a newer one in old.luau, which stands at
  // the end of the list.
  EXPECT_EQ(marks, (std::vector<std::string>{"sub-2@x.luau", "agent@old.luau"}));
}

TEST_F(ChangeMarks, AWrittenFileIsReadAgainOnlyWhenOpenAndUntouched) {
  open("clean.luau", "a");
  open("dirty.luau", "b").set_text("bb", t);
  // The flag is set by hand, so the document counts as being saved without a command on its way.
  open("saving.luau", "c").saving = true;
  for (const char* path : {"clean.luau", "dirty.luau", "saving.luau", "closed.luau", "clean.luau"})
    ws.record_outside_write(agent_writer(), path);
  // Reading a dirty file again could cost edits, one being saved is about to be written anyway,
  // and a closed one has no document. clean.luau was written twice but is queued once.
  EXPECT_EQ(ws.changed_paths, (std::vector<std::string>{"clean.luau"}));
  EXPECT_EQ(ws.recent_writes.size(), 4u) << "the same writer and path is kept once, the newest";
  ws.record_outside_write(subagent_writer(1, "Scout", 1, 1), "clean.luau");
  // The writer is part of the key, so a second writer of the same file gets an entry of its own.
  EXPECT_EQ(ws.recent_writes.size(), 5u);
}

}  // namespace
}  // namespace hv::code
