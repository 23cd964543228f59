// Documents: the text as edited and as saved, opening, closing, saving and
// new files, and what a change on disk does to an open document.

#include <gtest/gtest.h>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using test::error_reply;
using test::ok_reply;
using test::WorkspaceTest;

// Takes each case through opening, an unchanged save, and a save after an edit. The two outputs
// differ on purpose: disk_text writes the whole text by the file's rules, while save_text also
// brings back original bytes the edit left alone. For the Go text with a tab, x, a tab and y,
// changing y to z gives four spaces before z in disk_text but the original tab in save_text.
TEST(DiskForm, OpensNormalizedAndSavesInTheFilesOwnForm) {
  struct DiskCase {
    const char* what;
    const char* path;
    std::string_view raw;
    std::string_view text;     // as edited
    std::string_view edited;   // typed in place of the text
    std::string_view disk;     // the edited text's disk form, as language servers see it
    std::string_view written;  // what a save writes: the file's own bytes where it was left as it was
  };
  const DiskCase cases[] = {
      {"CR LF opens with line feeds and saves CR LF", "a.luau", "a\r\nb\r\n", "a\nb\n", "a\nc\n", "a\r\nc\r\n",
       "a\r\nc\r\n"},
      {"a Go file keeps its leading tabs; five spaces are a tab and a space", "main.go", "\tx\n\t\ty\n",
       "    x\n        y\n", "     x\n        y\n", "\t x\n\t\ty\n", "\t x\n\t\ty\n"},
      {"a tab inside a Go line is four spaces to a server", "main.go", "\tx\ty", "    x    y", "    x    z", "\tx    z",
       "\tx\tz"},
      {"Rust keeps tabs too", "FILE.RS", "fn f() {\n\tx\n}", "fn f() {\n    x\n}", "fn f() {\n    y\n}",
       "fn f() {\n\ty\n}", "fn f() {\n\ty\n}"},
      {"Luau tabs are spaces but for the bytes left as they were", "a.luau", "\tx\ty", "    x    y", "    x    z",
       "    x    z", "\tx\tz"},
      {"a Go file without a tab-led line keeps its spaces", "main.go", "x\ty\n    z", "x    y\n    z", "x    y\n    w",
       "x    y\n    w", "x\ty\n    w"},
      {"JSON with tabs", "a.json", "{\n\t\"a\": 1\n}", "{\n    \"a\": 1\n}", "{\n    \"a\": 2\n}",
       "{\n    \"a\": 2\n}", "{\n\t\"a\": 2\n}"},
      {"a lone CR stays as it is", "a.txt", "a\rb", "a\rb", "a\rc", "a\rc", "a\rc"},
  };
  const CodeInstant now{};
  for (const DiskCase& c : cases) {
    CodeDocument doc = CodeDocument::from_file_text(c.path, c.raw, 5, now);
    EXPECT_EQ(doc.text, c.text) << c.what;
    EXPECT_EQ(doc.saved_text, c.text) << c.what;
    EXPECT_FALSE(doc.dirty) << c.what;
    // Checked before set_text, while the document still equals what was opened: even a tab in
    // mid-line, which the edited text shows as four spaces, must come back as a tab.
    EXPECT_EQ(save_text(doc), c.raw) << c.what << ": unchanged, the file's bytes go back as they came";
    doc.set_text(std::string(c.edited), now);
    EXPECT_EQ(disk_text(doc), c.disk) << c.what;
    EXPECT_EQ(save_text(doc), c.written) << c.what;
  }
  // Nine leading spaces make two tabs of four and leave one space over; the two spaces between x
  // and y are not indentation and stay.
  EXPECT_EQ(spaces_to_tabs("         x  y"), "\t\t x  y");
}

// An edit rewrites only what the person changed: the rest of the file, and
// the rest of an edited line, keep their own tabs and line ends.
TEST(DiskForm, AnEditKeepsTheFilesOwnFormWhereThePersonLeftIt) {
  struct FormCase {
    const char* what;
    const char* path;
    std::string_view raw;
    std::string_view edited;  // the whole text after the edit
    std::string_view saved;
  };
  // The edited text carries no tabs, so a save has to work out which runs of spaces still stand
  // for one. In "a", four spaces, "b", all four untouched go back to a tab; with one of them
  // deleted the tab is broken, and the three left are saved as spaces.
  const FormCase cases[] = {
      {"a tab inside a string on another line", "a.luau", "local s = \"a\tb\"\nprint(#s)\n",
       "local s = \"a    b\"\nprint(#s) -- len\n", "local s = \"a\tb\"\nprint(#s) -- len\n"},
      {"the tabs before and after an edit in the line", "a.luau", "x = \"a\tb\"\t-- c", "x = \"a    bZ\"    -- c",
       "x = \"a\tbZ\"\t-- c"},
      {"a tab the edit broke into is spaces", "a.txt", "a\tb", "a   b", "a   b"},
      {"each line's own end in a file of mixed ends", "a.txt", "one\r\ntwo\nthree\r\n", "one\r\ntwoZ\nthree\r\n",
       "one\r\ntwoZ\nthree\r\n"},
      {"a new line takes the file's end, its neighbours keep theirs", "a.txt", "a\r\nb\nc\r\n", "a\nnew\nb\nc\n",
       "a\r\nnew\r\nb\nc\r\n"},
      {"a line added above tab-led lines", "a.json", "{\n\t\"a\": 1,\n\t\"b\": 2\n}",
       "{\n    \"z\": 0,\n    \"a\": 1,\n    \"b\": 2\n}", "{\n    \"z\": 0,\n\t\"a\": 1,\n\t\"b\": 2\n}"},
      {"a replace in every line", "a.luau", "a\tb\na\tc\n", "z    b\nz    c\n", "z\tb\nz\tc\n"},
      {"a Go line whose indentation was edited takes tabs for it", "main.go", "\tx\ty\n\tz\n", "     x    y\n    z\n",
       "\t x    y\n\tz\n"},
      {"a Go line edited after its indentation keeps its spaces", "main.go", "\tx\n    y\n", "    x\n    yy\n",
       "\tx\n    yy\n"},
      {"the last line's end comes and goes with the text", "a.txt", "a\tb\r\nc", "a    b\r\nc\n", "a\tb\r\nc\r\n"},
      {"Enter inside a line keeps the tab before it", "a.luau", "local s = \"a\tb\" -- c\nprint(s)\n",
       "local s = \"a    b\"\n-- c\nprint(s)\n", "local s = \"a\tb\"\n-- c\nprint(s)\n"},
      {"a line edited and another deleted", "a.luau", "x = 1\nlocal s = \"a\tb\"\nprint(s)\ny = 2\n",
       "x = 1\nlocal t = \"a    b\"\nprint(t)\n", "x = 1\nlocal t = \"a\tb\"\nprint(t)\n"},
  };
  const CodeInstant now{};
  for (const FormCase& c : cases) {
    CodeDocument doc = CodeDocument::from_file_text(c.path, c.raw, 5, now);
    // Some cases are written with CR LF in their edited text, which a document never holds while
    // open, so they are normalized first.
    doc.set_text(normalize_text(c.edited), now);
    EXPECT_EQ(save_text(doc), c.saved) << c.what;
    // Guards the other direction: however tabs and line ends are mixed in the saved bytes, opening
    // them again must give the text that was on screen.
    EXPECT_EQ(normalize_text(save_text(doc)), doc.text.str()) << c.what << ": the file reads back as the text";
  }
}

// Pins the fields a fresh document starts with, then what a reload resets and what it keeps. A
// reload resets the dirty flag and the checked version, takes the new disk time and the new text's
// tab and line-end form, but keeps the selection as far as the new text reaches.
TEST(DiskForm, OpeningSetsTheDocumentsStartingState) {
  const CodeInstant now = CodeInstant{} + std::chrono::seconds(3);
  const CodeDocument doc = CodeDocument::from_file_text("a.luau", "x", 42, now);
  EXPECT_EQ(doc.language, CodeLanguage::Luau);
  EXPECT_EQ(doc.disk_modified, 42u);
  EXPECT_EQ(doc.reported_modified, 0u);
  EXPECT_EQ(doc.version, 1u);
  EXPECT_EQ(doc.checked_version, 0u);
  EXPECT_EQ(doc.edited_at, now);
  EXPECT_FALSE(doc.crlf || doc.dirty || doc.saving || doc.changed_on_disk || doc.keep_tabs);
  EXPECT_FALSE(doc.pending_selection || doc.pending_reveal);

  CodeDocument reloaded = CodeDocument::from_file_text("main.go", "abcdef", 1, now);
  // A backward selection, the head before the anchor, so a reload that swapped or merged the two
  // ends would show.
  reloaded.anchor = 6;
  reloaded.head = 4;
  reloaded.problems = {{"from the server", 1, 1, 0, false}};
  reloaded.set_text("abcdefgh", now);
  // Set to the current version, so that the 0 expected after the reload can only come from the
  // reload.
  reloaded.checked_version = 2;
  reloaded.reload_text("\tab\r\n", 9);
  EXPECT_EQ(reloaded.text, "    ab\n");
  EXPECT_TRUE(reloaded.crlf);
  EXPECT_TRUE(reloaded.keep_tabs);
  EXPECT_FALSE(reloaded.dirty);
  // Opening gives version 1, set_text 2 and the reload 3: a reload counts on rather than starting
  // over, so a version number is not used for two texts.
  EXPECT_EQ(reloaded.version, 3u);
  EXPECT_EQ(reloaded.checked_version, 0u);
  EXPECT_EQ(reloaded.disk_modified, 9u);
  EXPECT_EQ(reloaded.anchor, 6u);
  EXPECT_EQ(reloaded.head, 4u);
  EXPECT_EQ(reloaded.problems.size(), 1u) << "Go keeps the language server's problems";
  // The first reload left seven characters, room enough for 6 and 4; this text has one, so both
  // ends are pulled back to 1.
  reloaded.reload_text("a", 10);
  EXPECT_EQ(reloaded.anchor, 1u);
  EXPECT_EQ(reloaded.head, 1u);
}

using Documents = WorkspaceTest;

// The current index must follow its document when the list shrinks. Closing one before it moves it
// down (2 becomes 1), closing one after it leaves it, and closing the current one keeps the index
// for the document that slides in, or steps back when it was the last in the list.
TEST_F(Documents, ClosingMovesTheCurrentDocument) {
  struct CloseCase {
    std::size_t count;
    std::optional<std::size_t> current;
    std::size_t close;
    std::optional<std::size_t> expected;
  };
  const CloseCase cases[] = {
      {3, 2, 0, 1},
      {3, 2, 2, 1},
      {3, 1, 1, 1},
      {3, 0, 2, 0},
      {1, 0, 0, std::nullopt},
      {2, std::nullopt, 0, std::nullopt},
      {2, 1, 5, 1},  // out of range: nothing happens
  };
  for (const CloseCase& c : cases) {
    CodeWorkspace w;
    for (std::size_t i = 0; i < c.count; ++i)
      w.documents.push_back(CodeDocument::from_file_text("f" + std::to_string(i), "", 0, t));
    w.current = c.current;
    w.close_document(c.close);
    EXPECT_EQ(w.current, c.expected) << c.count << " " << c.close;
    EXPECT_EQ(w.documents.size(), c.close < c.count ? c.count - 1 : c.count);
  }
}

TEST_F(Documents, SelectingAndRevealing) {
  open("a.luau", "ab\ncd");
  open("b.luau", "x");
  EXPECT_EQ(ws.current, 1u);
  ws.focus_editor = false;
  ws.select_document(1);
  EXPECT_FALSE(ws.focus_editor) << "selecting the current document does nothing";
  ws.select_document(0);
  EXPECT_EQ(ws.current, 0u);
  EXPECT_TRUE(ws.focus_editor);
  ws.reveal_line_column(2, 9);
  EXPECT_EQ(ws.documents[0].pending_selection, (std::pair<uint64_t, uint64_t>{5, 5}));
  EXPECT_EQ(ws.documents[0].pending_reveal, 2u);
}

// At most one save of a document travels at a time. Further requests leave its path once in
// save_again, and the pump sends the text as it is by then, provided the document is still dirty.
TEST_F(Documents, TwoSavesBeforeTheReplySendOneAndSaveAgainIfStillDirty) {
  CodeDocument& doc = open("scripts/a.luau", "local a = 1\n");
  doc.set_text("local a = 2\n", t);
  // The first call sends and sets saving; the nine after it find the save under way and add up to
  // a single entry in save_again.
  for (int i = 0; i < 10; ++i) ws.save_document(0, send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(script {"path":"scripts/a.luau","source":"local a = 2\n"})"}));
  EXPECT_EQ(ws.save_again, (std::vector<std::string>{"scripts/a.luau"}));
  EXPECT_TRUE(ws.documents[0].saving);

  // Typing while the save travels: the reply marks the sent text saved and
  // leaves the document dirty, and the pump saves it once more.
  ws.documents[0].set_text("local a = 3\n", t);
  // Copied out of the pending entry, because the clear on the next line destroys it.
  const reply::Saved kind = std::get<reply::Saved>(ws.pending.back().kind);
  ws.pending.clear();
  ws.apply_reply(kind, ok_reply(R"({"modified": 77})"));
  EXPECT_FALSE(ws.documents[0].saving);
  EXPECT_TRUE(ws.documents[0].dirty);
  // The text that was sent, not the one typed since; taking the newer text here would mark an edit
  // as saved that never reached the disk.
  EXPECT_EQ(ws.documents[0].saved_text, "local a = 2\n");
  EXPECT_EQ(ws.documents[0].disk_modified, 77u);
  EXPECT_EQ(notice(), "Saved a.luau");
  // The one-time requests are marked as made and the repeated ones as made just now, so the pump
  // has nothing but the save to send.
  ws.functions_requested = ws.extensions_requested = true;
  ws.last_files = ws.last_notes = ws.last_errors = t;
  ws.pump(send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(script {"path":"scripts/a.luau","source":"local a = 3\n"})"}));
  EXPECT_TRUE(ws.save_again.empty());

  // Not dirty any more by the time the pump looks: no second save.
  ws.pending.clear();
  // The second save got no reply in this test, so its flag is taken down by hand; otherwise the
  // document would still count as being saved and the check below would prove nothing about dirty.
  ws.documents[0].saving = false;
  ws.documents[0].set_text(ws.documents[0].saved_text.str(), t);
  ws.save_again = {"scripts/a.luau"};
  ws.pump(send);
  EXPECT_TRUE(take_sent().empty());
}

// A refused save must lose nothing: the document stays open and dirty, the error turns into a
// problem at its place in the text, and both follow-ups, closing after the save and saving again,
// are dropped.
TEST_F(Documents, AFailedSaveBecomesTheDocumentsProblem) {
  CodeDocument& doc = open("scripts/a.luau", "x = 1\n");
  doc.set_text("x = = 1\n", t);
  ws.save_document(0, send);
  const reply::Saved kind = std::get<reply::Saved>(ws.pending.back().kind);
  // Listed twice, so the failure has to remove all entries for the path and not just the first.
  ws.close_after_save = {"scripts/a.luau", "scripts/a.luau"};
  ws.save_again = {"scripts/a.luau"};
  ws.apply_reply(kind, error_reply("scripts/a.luau: expected value at line 1 column 5\nmore"));
  const CodeDocument& after = ws.documents[0];
  EXPECT_FALSE(after.saving);
  EXPECT_TRUE(after.dirty);
  EXPECT_EQ(after.problems, (std::vector<CodeProblem>{{"expected value at line 1 column 5", 1, 5, 0, false}}));
  EXPECT_EQ(notice(), "Not saved: scripts/a.luau: expected value at line 1 column 5\nmore");
  EXPECT_TRUE(notice_is_error());
  EXPECT_TRUE(ws.close_after_save.empty());
  EXPECT_TRUE(ws.save_again.empty());
  EXPECT_EQ(ws.documents.size(), 1u) << "a failed save closes nothing";

  // The runtime's own form of a script error places it too.
  ws.save_failed("scripts/a.luau", "scripts/a.luau: [string \"scripts/a.luau\"]:4: unexpected symbol near '='");
  EXPECT_EQ(ws.documents[0].problems, (std::vector<CodeProblem>{{"unexpected symbol near '='", 4, 1, 0, false}}));
  // Without a location the problem stands at 1:1; Go keeps its own problems.
  ws.save_failed("scripts/a.luau", "disk full");
  EXPECT_EQ(ws.documents[0].problems, (std::vector<CodeProblem>{{"disk full", 1, 1, 0, false}}));
  open("main.go", "package main\n");
  ws.documents[1].problems = {{"server", 1, 1, 0, true}};
  ws.save_failed("main.go", "line 3 bad");
  EXPECT_EQ(ws.documents[1].problems, (std::vector<CodeProblem>{{"server", 1, 1, 0, true}}));
}

// A typed name loses its outer spaces and leading slashes before it is checked, so
// "/scripts/old.luau" is found to exist and "  //  " has no name left. What is sent carries the
// new flag, and JSON and glTF files, whatever the case of the extension, start as an empty object.
TEST_F(Documents, NewFileNamesAreCheckedAndMadeAsNew) {
  ws.files = {{"scripts/old.luau", 3}};
  struct NewCase {
    std::string_view typed;
    std::string_view sent;    // empty when refused
    std::string_view notice;  // when refused
  };
  const NewCase cases[] = {
      {" /scripts/a.luau ", R"(write_file {"new":true,"path":"scripts/a.luau","text":""})", ""},
      {"x.json", R"(write_file {"new":true,"path":"x.json","text":"{}\n"})", ""},
      {"m/model.GLTF", R"(write_file {"new":true,"path":"m/model.GLTF","text":"{}\n"})", ""},
      {"r.rhai", R"(script {"new":true,"path":"r.rhai","source":""})", ""},
      {"notes.txt", R"(write_file {"new":true,"path":"notes.txt","text":""})", ""},
      {"scripts/", "", "Give the new file a name"},
      {"  //  ", "", "Give the new file a name"},
      {"", "", "Give the new file a name"},
      {"scripts/old.luau", "", "scripts/old.luau already exists"},
      {"/scripts/old.luau", "", "scripts/old.luau already exists"},
  };
  for (const NewCase& c : cases) {
    // Cleared for each case, since a refusal left over from the case before could otherwise pass
    // for this one's.
    ws.notice.reset();
    ws.new_file(c.typed, send);
    const std::vector<std::string> commands = take_sent();
    if (c.sent.empty()) {
      EXPECT_TRUE(commands.empty()) << c.typed;
      EXPECT_EQ(notice(), c.notice) << c.typed;
      EXPECT_TRUE(notice_is_error());
    } else {
      EXPECT_EQ(commands, (std::vector<std::string>{std::string(c.sent)})) << c.typed;
      const auto& change = std::get<reply::FileChange>(ws.pending.back().kind);
      EXPECT_EQ(change.message, "Made " + std::string(ws.pending.empty() ? "" : *change.open));
      EXPECT_FALSE(change.close);
    }
  }
}

// Follows a newer disk time from the file list through the check to the reply. The list only names
// paths, the pump reads them, and the reply decides: a clean document reloads, a dirty one that
// differs is flagged, and a dirty one that matches the disk becomes clean.
TEST_F(Documents, ChangesOnDiskNeverOverwriteUnsavedEdits) {
  open("clean.luau", "a = 1\n", 10);
  CodeDocument& dirty = open("dirty.luau", "b = 1\n", 10);
  dirty.set_text("b = 2\n", t);
  CodeDocument& same = open("same.luau", "c = 1\n", 10);
  same.set_text("c = 2\n", t);
  open("saving.luau", "d = 1\n", 10).saving = true;
  open("still.luau", "e = 1\n", 10);

  const auto files_reply = [&](std::string_view list) {
    ws.apply_reply(reply::Files{}, ok_reply(R"({"root": "/p", "files": )" + std::string(list) + "}"));
  };
  files_reply(R"([{"path": "clean.luau", "modified": 11}, {"path": "dirty.luau", "modified": 11},
                  {"path": "same.luau", "modified": 11}, {"path": "saving.luau", "modified": 11},
                  {"path": "still.luau", "modified": 10}])");
  // Two of the five are left out: the one being saved, although its time differs, and the one
  // whose listed time is still 10.
  EXPECT_EQ(ws.changed_paths, (std::vector<std::string>{"clean.luau", "dirty.luau", "same.luau"}));
  EXPECT_EQ(ws.root, "/p");
  ws.functions_requested = ws.extensions_requested = true;
  ws.last_files = ws.last_notes = ws.last_errors = t;
  ws.pump(send);
  EXPECT_EQ(take_sent(),
            (std::vector<std::string>{R"(read_file {"path":"clean.luau"})", R"(read_file {"path":"dirty.luau"})",
                                      R"(read_file {"path":"same.luau"})"}));
  // The same list again: the dirty document was reported already; the clean
  // one is asked for again because its disk time still differs.
  files_reply(R"([{"path": "clean.luau", "modified": 11}, {"path": "dirty.luau", "modified": 11}])");
  EXPECT_EQ(ws.changed_paths, (std::vector<std::string>{"clean.luau"}));
  ws.pump(send);
  // The first three reads are still pending, so the path stays listed as changed but is not read a
  // second time.
  EXPECT_EQ(take_sent(), std::vector<std::string>{}) << "one disk check per path is in flight";
  ws.changed_paths.clear();

  // Builds the reply as values so that line feeds in the text need no escaping, and returns a copy
  // of the document, which later replies cannot change.
  const auto disk = [&](std::string path, std::string_view text) {
    json::Value result = json::Value::object();
    result.set("text", text);
    result.set("modified", 11);
    json::Value reply = json::Value::object();
    reply.set("ok", true);
    reply.set("result", std::move(result));
    ws.apply_reply(reply::DiskCheck{path}, reply);
    return ws.documents[*find_document_by_path(ws.documents, path)];
  };
  const CodeDocument clean = disk("clean.luau", "a = 5\n");
  EXPECT_EQ(clean.text, "a = 5\n") << "a clean document reloads silently";
  EXPECT_FALSE(clean.dirty);
  EXPECT_EQ(clean.disk_modified, 11u);
  const CodeDocument kept = disk("dirty.luau", "b = 9\n");
  EXPECT_EQ(kept.text, "b = 2\n") << "a dirty document is never overwritten";
  EXPECT_TRUE(kept.dirty);
  EXPECT_TRUE(kept.changed_on_disk);
  const CodeDocument equal = disk("same.luau", "c = 2\r\n");
  // The comparison is made on normalized text: CR LF on disk does not count as a difference, but
  // the document takes it over as its line end.
  EXPECT_EQ(equal.text, "c = 2\n") << "a dirty document equal to the disk reloads clean";
  EXPECT_FALSE(equal.dirty);
  EXPECT_TRUE(equal.crlf);

  // Keep Mine takes the listed time; Reload always replaces the text.
  const std::size_t index = *find_document_by_path(ws.documents, "dirty.luau");
  // Only the known disk time moves to 11, so the same listing no longer counts as a change; the
  // user's text stays unsaved.
  ws.apply_request(request::KeepMine{index}, send);
  EXPECT_FALSE(ws.documents[index].changed_on_disk);
  EXPECT_EQ(ws.documents[index].disk_modified, 11u);
  // The request only sends a read. The text is replaced when the reply arrives, and as a Reload
  // rather than a DiskCheck it replaces a dirty text too.
  ws.apply_request(request::ReloadFromDisk{index}, send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(read_file {"path":"dirty.luau"})"}));
  json::Value reply = ok_reply(R"({"text": "b = 9\n", "modified": 12})");
  ws.apply_reply(reply::Reload{"dirty.luau"}, reply);
  EXPECT_EQ(ws.documents[index].text, "b = 9\n");
  EXPECT_FALSE(ws.documents[index].dirty);
}

}  // namespace
}  // namespace hv::code

namespace hv::code {
namespace {

// A user's edit at the caret, as typing makes one.
void type_at_caret(CodeDocument& d, std::string_view typed, CodeInstant at) {
  // A fatal assertion in a helper returns from the helper only: the test reports the failure but
  // goes on after the call.
  ASSERT_TRUE(d.edit(replacing(d.text.chars(), d.head, d.head, typed), at));
  // Positions count characters, not bytes, so the caret moves by count_chars rather than by the
  // size of the string.
  d.anchor = d.head = d.head + count_chars(typed);
}

// Typing gathers into an open run that becomes one undo point after a second's pause. The last key
// falls at 500 ms, so the run is open at 1400 ms and closed at 1500 ms, and one undo takes back
// both letters.
TEST(DocumentHistory, UndoAndRedoAreEditsThatRestoreTheirSelections) {
  using namespace std::chrono_literals;
  const CodeInstant t0{};
  CodeDocument d = CodeDocument::from_file_text("a.luau", "abc", 1, t0);
  d.anchor = d.head = 3;
  type_at_caret(d, "d", t0);
  type_at_caret(d, "e", t0 + 500ms);
  d.history.tick(t0 + 1400ms);
  EXPECT_TRUE(d.history.run_open()) << "still typing within the second";
  d.history.tick(t0 + 1500ms);
  EXPECT_FALSE(d.history.run_open());
  EXPECT_EQ(d.history.points(), 1u);
  ASSERT_TRUE(d.undo(t0 + 2s));
  EXPECT_EQ(d.text, "abc");
  EXPECT_EQ(std::pair(d.anchor, d.head), std::pair(uint64_t(3), uint64_t(3)));
  EXPECT_TRUE(d.dirty == false) << "back to the text as saved";
  ASSERT_TRUE(d.redo(t0 + 3s));
  EXPECT_EQ(d.text, "abcde");
  EXPECT_EQ(d.head, 5u);
  EXPECT_FALSE(d.redo(t0 + 4s)) << "nothing more to redo";
  // The undo went through the document like any edit: the views follow it.
  EXPECT_EQ(d.edits.back().source, EditSource::History);

  // Typing without a pause still closes a point every 30 seconds.
  for (int i = 0; i <= 31; ++i) {
    type_at_caret(d, "x", t0 + 10s + std::chrono::seconds(i));
    d.history.tick(t0 + 10s + std::chrono::seconds(i) + 500ms);
  }
  // Keys come a second apart and each tick only half a second after one, so no pause closes the
  // run. The thirty-second limit does it once, which makes one point besides the earlier typing;
  // the last keys are still in an open run.
  EXPECT_EQ(d.history.points(), 2u);
  ASSERT_TRUE(d.undo(t0 + 60s));  // the open run closes and goes
  ASSERT_TRUE(d.undo(t0 + 61s));
  EXPECT_EQ(d.text, "abcde") << "both runs of x undone";
}

TEST(DocumentHistory, KeepsAHundredPointsAndMovesThemThroughAPeersEdits) {
  using namespace std::chrono_literals;
  const CodeInstant t0{};
  CodeDocument d = CodeDocument::from_file_text("a.luau", "", 1, t0);
  // Keys two seconds apart with a tick between them make each digit a point of its own. Of the 150
  // the last 100 are kept, so undoing until nothing is left still leaves the first 50 characters.
  for (int i = 0; i < 150; ++i) {
    type_at_caret(d, std::to_string(i % 10), t0 + std::chrono::seconds(2 * i));
    d.history.tick(t0 + std::chrono::seconds(2 * i + 1));
  }
  EXPECT_EQ(d.history.points(), EditHistory::kMaxPoints);
  while (d.undo(t0 + 400s)) {
  }
  EXPECT_EQ(d.text.chars(), 50u) << "the oldest points went";

  // Another editor's edit stays when the user undoes their own around it.
  CodeDocument p = CodeDocument::from_file_text("b.luau", "local a = 1\n", 1, t0);
  p.anchor = p.head = 11;
  type_at_caret(p, "0", t0);
  p.history.tick(t0 + 2s);
  ASSERT_TRUE(p.edit(replacing(p.text.chars(), 0, 0, "-- peer\n"), t0 + 3s, EditSource::Peer));
  // The peer's edit adds no point of its own, so the undo that follows reaches the user's "0" and
  // not the inserted line.
  EXPECT_EQ(p.history.points(), 1u);
  ASSERT_TRUE(p.undo(t0 + 4s));
  EXPECT_EQ(p.text, "-- peer\nlocal a = 1\n");
  // The caret stood at 11 before the typing, and the peer put eight characters, the feed included,
  // in front of it: 11 + 8 = 19.
  EXPECT_EQ(p.head, 19u) << "the selection moved through the peer's edit";
  // A reload starts the history afresh.
  type_at_caret(p, "z", t0 + 5s);
  p.reload_text("x\n", 2);
  EXPECT_FALSE(p.undo(t0 + 6s));
}

// Replacing every match of a file of many lines, again and again, keeps the
// history and the kept edits to their memory limits, the oldest going
// first; the newest replace is still undone to the text it changed.
TEST(DocumentHistory, EditsOfManyPartsKeepToTheMemoryLimits) {
  using namespace std::chrono_literals;
  const CodeInstant t0{};
  std::string text;
  for (int i = 0; i < 50'000; ++i) text += "-- " + std::to_string(100'000 + i) + "\n";
  CodeDocument d = CodeDocument::from_file_text("big.luau", text, 1, t0);
  // Builds one edit with a part for each match. kept and at_byte mark the same place in the old
  // text, in characters and in bytes, just past the last match, so only the stretch since then is
  // counted and the pass stays linear.
  const auto replace_all = [&](std::string_view from, std::string_view to, CodeInstant at) {
    const std::string now = d.text.str();
    TextOp op;
    std::size_t at_byte = 0;
    uint64_t kept = 0;
    for (std::size_t hit = now.find(from); hit != std::string::npos; hit = now.find(from, hit + from.size())) {
      const uint64_t start = count_chars(std::string_view(now).substr(at_byte, hit - at_byte)) + kept;
      // Retain and erase count characters of the old text, insert adds new ones. With matches at 0
      // and 10, the first retains 0 and replaces two characters, and the second retains the 8
      // between them.
      op.retain(start - kept).insert(to).erase(count_chars(from));
      kept = start + count_chars(from);
      at_byte = hit + from.size();
    }
    op.retain(d.text.chars() - kept);
    ASSERT_TRUE(d.edit(std::move(op), now, at));
    // Two seconds are more than the pause that closes a run, so each replace becomes an undo point
    // of its own.
    d.history.tick(at + 2s);
  };
  constexpr int kTimes = 16;
  for (int i = 0; i < kTimes; ++i)
    replace_all(i % 2 ? "##" : "--", i % 2 ? "--" : "##", t0 + std::chrono::seconds(3 * i));
  const std::string last = d.text.str();  // "--" again after an even count
  EXPECT_LE(d.history.memory_bytes(), EditHistory::kMaxBytes);
  EXPECT_GE(d.history.points(), 1u);
  EXPECT_LT(d.history.points(), std::size_t(kTimes)) << "the oldest went";
  std::size_t kept_edits = 0;
  for (const DocumentEdit& e : d.edits) kept_edits += e.op.memory_bytes();
  EXPECT_LE(kept_edits, std::size_t(32) << 20);
  EXPECT_GE(d.edits.size(), 1u);
  // The edits since version 1 are no longer all held, so no partial list is handed out that would
  // lead a reader to a wrong text.
  EXPECT_FALSE(d.edits_since(1)) << "a reader from the first version reads the text again";
  // The sixteenth replace turned "##" into "--", so undoing it must show "##" again: the newest
  // point outlives the trimming whole.
  ASSERT_TRUE(d.undo(t0 + 100s));
  EXPECT_EQ(d.text.str().substr(0, 10), "## 100000\n");
  ASSERT_TRUE(d.redo(t0 + 101s));
  EXPECT_EQ(d.text.str(), last);
}

TEST(DocumentEdits, LineCommandsReadOnlyTheLinesAroundTheSelection) {
  // Moving the last line of a large text up edits two lines, not the text.
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "last";
  CodeDocument d = CodeDocument::from_file_text("a.luau", text, 1, {});
  d.anchor = d.head = d.text.chars();
  ASSERT_TRUE(run_line_command(d, LineCommand::MoveUp, {}));
  EXPECT_EQ(d.text.line_text(19'999), "last");
  EXPECT_EQ(d.text.line_text(20'000), "line 19999");
  EXPECT_EQ(d.edits.back().lines, (std::vector<LineChange>{{19'999, 20'000, 19'999, 20'000}}));
  EXPECT_GE(d.edits.back().op.parts().front().n, d.text.line_start(19'999).chars) << "all before kept";
  EXPECT_EQ(d.text.line_of_char(d.head), 19'999u) << "the caret went up with its line";
  d.anchor = d.head = d.text.chars();
  // A command that cannot move its line returns false and makes no edit, at the end of the text as
  // at its start.
  EXPECT_FALSE(run_line_command(d, LineCommand::MoveDown, {})) << "the last line cannot go down";
  d.anchor = d.head = 0;
  EXPECT_FALSE(run_line_command(d, LineCommand::MoveUp, {})) << "nor the first up";
  ASSERT_TRUE(run_line_command(d, LineCommand::DuplicateDown, {}));
  EXPECT_EQ(d.text.line_text(1), "line 0");
}

}  // namespace
}  // namespace hv::code
