// Every request kind and every Workshop command, applied to one small
// workspace: what it sends to the game and what it changes.

#include <gtest/gtest.h>

#include <functional>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using test::ok_reply;

// a.luau (clean, current), data/b.json (dirty); three files listed, one
// note, the project's root known.
struct RequestWorld : test::WorkspaceHarness {
  RequestWorld() {
    open("scripts/a.luau", "local a = 1\nlocal b = 2\n", 5);
    // The document is opened as {} and then given different text, which is what makes it dirty.
    // The write commands expected further down carry this new text, {"x": 1}.
    open("data/b.json", "{}", 6).set_text("{\"x\": 1}", t);
    ws.current = 0;
    // Starts false so that a row expecting focus_editor to be true proves that the request set it.
    ws.focus_editor = false;
    // The numbers 5 and 6 repeat those given to open above, so the list agrees with the two open
    // documents. docs/c.md is listed but not open, which lets rows tell reading a file from
    // selecting one.
    ws.files = {{"scripts/a.luau", 5}, {"data/b.json", 6}, {"docs/c.md", 7}};
    ws.root = "C:\\games\\demo";
    ws.notes = {{"scripts/a.luau", "local b = 2", "check b", "", 4, 2, false}};
    // The word occurs twice in scripts/a.luau, at offsets 0 to 5 and 12 to 17. The find and
    // replace rows derive their expected selections from these two ranges.
    ws.search_query = "local";
    ws.find.query = "local";
    ws.find.bar_open = true;
  }
  // Looks the document up by index, so it means scripts/a.luau only while that file is still first
  // in the list. After a row closes document 0, it would return data/b.json.
  CodeDocument& a() { return ws.documents[0]; }
  // Both values are offsets into the text of scripts/a.luau. Equal values give a bare cursor, as
  // in select(2, 2), while select(0, 5) covers the first "local".
  void select(uint64_t anchor, uint64_t head) {
    a().anchor = anchor;
    a().head = head;
  }
};

// Inheriting the world as well gives the single-scenario tests direct use of ws, send and t. The
// two table tests build a separate RequestWorld for each row instead.
class Requests : public ::testing::Test, public RequestWorld {};

using RequestCheck = std::function<void(RequestWorld&)>;
// One row of the table: prepare adjusts a new world, the request is applied, the commands sent are
// compared with sent, then check looks at the workspace. prepare is declared last so that rows
// without one can leave it out; a row that needs prepare but no check passes nullptr for check.
struct RequestCase {
  const char* what;
  CodeRequest request;
  // Compared as a whole, so the order of commands matters and an empty list asserts that nothing
  // was sent.
  std::vector<std::string> sent;
  RequestCheck check = nullptr;
  RequestCheck prepare = nullptr;
};

// The kind of the last command sent.
template <class K>
const K& last_kind(const CodeWorkspace& ws) {
  // Needs a non-empty pending list, since back() on an empty one is undefined; std::get throws if
  // the last entry is of another kind. The result refers into ws.pending, so copy it before that
  // list is changed.
  return std::get<K>(ws.pending.back().kind);
}

// Applies each row's request to a world of its own, so no row depends on what an earlier one did.
// Rows whose descriptions start with the same number exercise the same request type, usually with
// one row per outcome.
TEST_F(Requests, EveryKindDoesWhatItSays) {
  using namespace request;
  const RequestCase cases[] = {
      {"0 opens a file the game reads",
       OpenFile{"docs/c.md", 3},
       {R"(read_file {"path":"docs/c.md"})"},
       [](RequestWorld& r) {
         // No document exists yet to hold the line, so it travels with the pending reply until the
         // text arrives.
         EXPECT_EQ(last_kind<reply::Open>(r.ws).line, 3u);
         EXPECT_EQ(last_kind<reply::Open>(r.ws).path, "docs/c.md");
       }},
      {"0 selects an open file at its line",
       OpenFile{"data/b.json", 1},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.current, 1u);
         // The file is already open, so nothing is read and the line goes straight to the
         // document.
         EXPECT_EQ(r.ws.documents[1].pending_reveal, 1u);
       }},
      {"0 gives the keys to the file already shown, whose row was clicked",
       OpenFile{"scripts/a.luau", std::nullopt},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.current, 0u);
         EXPECT_TRUE(r.ws.focus_editor) << "typing after the click goes into the file";
       }},
      {"1 selects", SelectDocument{1}, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.current, 1u); }},
      {"1 out of range does nothing", SelectDocument{7}, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.current, 0u); }},
      {"2 asks before closing a dirty document",
       CloseDocument{1},
       {},
       [](RequestWorld& r) {
         // The prompt remembers the path rather than the index, and the document stays in the list
         // until the user answers.
         EXPECT_EQ(r.ws.close_prompt, "data/b.json");
         EXPECT_EQ(r.ws.documents.size(), 2u);
       }},
      {"2 closes a clean one at once",
       CloseDocument{0},
       {},
       [](RequestWorld& r) { EXPECT_EQ(r.ws.documents.size(), 1u); }},
      {"3 closes without saving",
       CloseWithoutSaving{1},
       {},
       [](RequestWorld& r) {
         // The prompt is set by prepare, so this shows that the answer clears it along with
         // closing the document.
         EXPECT_FALSE(r.ws.close_prompt);
         EXPECT_EQ(r.ws.documents.size(), 1u);
       },
       [](RequestWorld& r) { r.ws.close_prompt = "data/b.json"; }},
      {"4 saves and closes after the reply",
       SaveAndClose{1},
       {R"(write_file {"path":"data/b.json","text":"{\"x\": 1}"})"},
       [](RequestWorld& r) {
         EXPECT_FALSE(r.ws.close_prompt);
         // The prompt goes at once but the document stays: its path waits here until the save's
         // reply arrives.
         EXPECT_EQ(r.ws.close_after_save, (std::vector<std::string>{"data/b.json"}));
         EXPECT_EQ(r.ws.documents.size(), 2u);
       },
       [](RequestWorld& r) { r.ws.close_prompt = "data/b.json"; }},
      {"5 saves every dirty document", SaveAll{}, {R"(write_file {"path":"data/b.json","text":"{\"x\": 1}"})"}},
      {"6 goes to a line",
       GoToLine{2},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{12, 12}));
         EXPECT_EQ(r.a().pending_reveal, 2u);
         EXPECT_TRUE(r.ws.focus_editor);
       }},
      {"7 closes an open folder",
       ToggleFolder{"docs"},
       {},
       [](RequestWorld& r) { EXPECT_EQ(r.ws.collapsed_folders, (std::set<std::string>{"docs"})); }},
      {"7 opens a closed folder",
       ToggleFolder{"docs"},
       {},
       [](RequestWorld& r) { EXPECT_TRUE(r.ws.collapsed_folders.empty()); },
       [](RequestWorld& r) { r.ws.collapsed_folders = {"docs"}; }},
      {"9 reads the file again",
       ReloadFromDisk{0},
       {R"(read_file {"path":"scripts/a.luau"})"},
       [](RequestWorld& r) {
         EXPECT_EQ(last_kind<reply::Reload>(r.ws).path, "scripts/a.luau");
         EXPECT_TRUE(r.ws.focus_editor) << "the document has the keys again";
       }},
      {"10 keeps mine",
       KeepMine{1},
       {},
       [](RequestWorld& r) {
         EXPECT_FALSE(r.ws.documents[1].changed_on_disk);
         // prepare set this to 1; keeping the local text moves it to 6, the number the file list
         // holds for data/b.json.
         EXPECT_EQ(r.ws.documents[1].disk_modified, 6u);
         EXPECT_TRUE(r.ws.focus_editor) << "the document has the keys again";
       },
       [](RequestWorld& r) {
         r.ws.documents[1].changed_on_disk = true;
         r.ws.documents[1].disk_modified = 1;
       }},
      {"11 asks for the file list now",
       RefreshFiles{},
       {},
       [](RequestWorld& r) { EXPECT_FALSE(r.ws.last_files); },
       [](RequestWorld& r) { r.ws.last_files = r.t; }},
      {"12 steps forward",
       FindStep{true},
       {},
       [](RequestWorld& r) {
         // From the selected match at 0 to 5, the next "local" starts at 12, just after the first
         // newline, and is five characters long.
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{12, 17}));
         EXPECT_EQ(r.a().pending_reveal, 2u);
         // The match index counts from zero, so 1 is the second match.
         EXPECT_EQ(r.ws.find.current_match, 1u);
       },
       [](RequestWorld& r) { r.select(0, 5); }},
      {"12 forward from the last match wraps to the first",
       FindStep{true},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{0, 5}));
       },
       [](RequestWorld& r) { r.select(12, 17); }},
      {"12 backward from the first match wraps to the last",
       FindStep{false},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{12, 17}));
       },
       [](RequestWorld& r) { r.select(0, 5); }},
      {"13 replaces the selected match and steps on",
       ReplaceCurrent{},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().text, "x a = 1\nlocal b = 2\n");
         EXPECT_EQ(r.a().version, 2u);
         EXPECT_TRUE(r.a().dirty);
         // The new first line, "x a = 1", has 7 characters plus a newline, so the second match
         // moves from 12 to 8. A range found before the replacement would be four too far.
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{8, 13}));
       },
       [](RequestWorld& r) {
         r.select(0, 5);
         r.ws.find.replacement = "x";
       }},
      {"13 off a match only selects the next one",
       ReplaceCurrent{},
       {},
       [](RequestWorld& r) {
         // With the cursor at 2, inside the first match but not selecting it, nothing is replaced.
         // The version stays 1 and the selection moves to the match at 12.
         EXPECT_EQ(r.a().version, 1u);
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{12, 17}));
       },
       [](RequestWorld& r) { r.select(2, 2); }},
      {"13 on the last match leaves the cursor behind the replacement",
       ReplaceCurrent{},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().text, "local a = 9\nlocal b = 2\n");
         // The query "1" has no match left once it is replaced, so there is nothing to step to.
         // The cursor goes to 11, one past the "9" written at offset 10.
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{11, 11}));
       },
       [](RequestWorld& r) {
         r.ws.find.query = "1";
         r.ws.find.replacement = "9";
         r.select(10, 11);
       }},
      {"14 replaces all",
       ReplaceAll{},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().text, "x a = 1\nx b = 2\n");
         // Two matches are replaced but the version rises by just one, from 1 to 2, so the whole
         // replacement counts as a single change.
         EXPECT_EQ(r.a().version, 2u);
         // Both lines shrink to 8 characters including their newline, giving a text of 16. The old
         // cursor at 20 would lie past the end, and the end is where it is expected.
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{16, 16}));
         EXPECT_EQ(r.notice(), "Replaced 2");
       },
       [](RequestWorld& r) {
         r.ws.find.replacement = "x";
         // Shows that replacing works with the find bar closed too.
         r.ws.find.bar_open = false;
         r.select(20, 20);
       }},
      {"14 without a match changes nothing and says 0",
       ReplaceAll{},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().text, "local a = 1\nlocal b = 2\n");
         EXPECT_EQ(r.a().version, 1u);
         EXPECT_FALSE(r.a().dirty);
         EXPECT_EQ(r.notice(), "Replaced 0");
         // Finding no match is an ordinary result, so the notice is not marked as an error.
         EXPECT_FALSE(r.notice_is_error());
       },
       [](RequestWorld& r) { r.ws.find.query = "zzz"; }},
      {"15 goes to a position in the current document",
       GoToPosition{std::nullopt, 2, 3},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.a().pending_selection, (std::pair<uint64_t, uint64_t>{14, 14}));
       }},
      {"15 selects an open document there",
       GoToPosition{"data/b.json", 1, 2},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.current, 1u);
         EXPECT_EQ(r.ws.documents[1].pending_selection, (std::pair<uint64_t, uint64_t>{1, 1}));
       }},
      {"15 opens a file at the line and column",
       GoToPosition{"docs/c.md", 4, 2},
       {R"(read_file {"path":"docs/c.md"})"},
       [](RequestWorld& r) {
         // As the file is not open yet, both line and column are kept with the pending read.
         EXPECT_EQ(last_kind<reply::Open>(r.ws).line, 4u);
         EXPECT_EQ(last_kind<reply::Open>(r.ws).column, 2u) << "a search hit opens at its column";
       }},
      {"16 trusts the project folder",
       TrustFolder{},
       {},
       [](RequestWorld& r) {
         // The root C:\games\demo is stored with a lower-case drive letter and forward slashes.
         // Comparing folders depends on this form, so a folder must be normalised before it is
         // looked up or added.
         EXPECT_EQ(r.ws.trusted_folders, (std::vector<std::string>{"c:/games/demo"}));
         EXPECT_EQ(r.ws.folder_to_persist, "c:/games/demo");
         EXPECT_FALSE(r.ws.trust_prompt_dismissed);
       },
       [](RequestWorld& r) { r.ws.trust_prompt_dismissed = true; }},
      {"16 without a root does nothing",
       TrustFolder{},
       {},
       [](RequestWorld& r) { EXPECT_TRUE(r.ws.trusted_folders.empty()); },
       [](RequestWorld& r) { r.ws.root.reset(); }},
      {"17 not now", NotNow{}, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.trust_prompt_dismissed); }},
      {"18 shows another tab",
       ShowSideBarTab{SideBarTab::Notes},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.side_bar_tab, SideBarTab::Notes);
         // Choosing a tab while the side bar is hidden must also bring the side bar back; only
         // choosing the tab already on show hides it.
         EXPECT_FALSE(r.ws.side_bar_hidden);
       },
       [](RequestWorld& r) { r.ws.side_bar_hidden = true; }},
      {"18 the shown tab hides the side bar",
       ShowSideBarTab{SideBarTab::Explorer},
       {},
       [](RequestWorld& r) { EXPECT_TRUE(r.ws.side_bar_hidden); }},
      {"19 searches in files",
       SearchInFiles{},
       {R"(search {"case":false,"query":"local"})"},
       [](RequestWorld& r) { EXPECT_EQ(last_kind<reply::Search>(r.ws).query, "local"); }},
      {"19 with an empty query clears the results",
       SearchInFiles{},
       {},
       [](RequestWorld& r) {
         EXPECT_TRUE(r.ws.search_hits.empty());
         // Forgetting the query that was sent, as well as the hits, leaves the workspace as if no
         // search had been made. Otherwise the old query would remain with no results to go with
         // it.
         EXPECT_FALSE(r.ws.search_query_sent);
         EXPECT_TRUE(r.ws.search_match_case) << "match case stays";
       },
       [](RequestWorld& r) {
         r.ws.search_query.clear();
         r.ws.search_match_case = true;
         r.ws.search_hits = {{"a", 1, 1, "x"}};
         r.ws.search_query_sent = "x";
       }},
      {"20 adds a note to the selection",
       AddNote{},
       {},
       [](RequestWorld& r) {
         ASSERT_TRUE(r.ws.note_editor);
         // Nothing was selected in this row, yet the snippet is the whole first line without its
         // newline.
         EXPECT_EQ(r.ws.note_editor->snippet, "local a = 1");
         EXPECT_FALSE(r.ws.note_editor->editing);
       }},
      {"21 edits a note and opens its file at its line",
       EditNote{4},
       {},
       [](RequestWorld& r) {
         // A failed ASSERT returns from this lambda only, which is enough to keep the lines below
         // from dereferencing an empty editor.
         ASSERT_TRUE(r.ws.note_editor);
         EXPECT_EQ(r.ws.note_editor->editing, 4u);
         EXPECT_EQ(r.ws.note_editor->text, "check b");
         EXPECT_EQ(r.ws.note_editor->line, 2u);
         // The snippet is one line long, so the note ends on the line it starts on.
         EXPECT_EQ(r.ws.note_editor->end_line, 2u);
         // prepare made data/b.json the current document, so this shows that the reveal goes to
         // the note's own file and not to the one on show.
         EXPECT_EQ(r.a().pending_reveal, 2u);
       },
       [](RequestWorld& r) { r.ws.current = 1; }},
      {"21 an unknown note does nothing", EditNote{9}, {}, [](RequestWorld& r) { EXPECT_FALSE(r.ws.note_editor); }},
      {"22 saves an edited note",
       SaveNote{},
       {R"(notes {"action":"edit","id":4,"text":"new"})"},
       nullptr,
       [](RequestWorld& r) { r.ws.note_editor = NoteEditor{4, "scripts/a.luau", "local b = 2", "new", 2, 2, false}; }},
      {"22 saves the file before adding its note",
       SaveNote{},
       {R"(write_file {"path":"data/b.json","text":"{\"x\": 1}"})",
        R"(notes {"action":"add","line":1,"path":"data/b.json","snippet":"{\"x\": 1}","text":"n"})"},
       [](RequestWorld& r) { EXPECT_TRUE(r.ws.note_editor) << "open until the reply"; },
       [](RequestWorld& r) {
         // No id in the first field means a new note. Its file is dirty, so the write has to go
         // out before the add; in the other order the game would get a note on text it has not
         // been given yet.
         r.ws.note_editor = NoteEditor{std::nullopt, "data/b.json", "{\"x\": 1}", "n", 1, 1, false};
       }},
      {"22 without a note editor does nothing", SaveNote{}, {}},
      {"23 deletes a note",
       DeleteNote{4},
       {R"(notes {"action":"remove","id":4})"},
       [](RequestWorld& r) { EXPECT_TRUE(std::holds_alternative<reply::NotesChanged>(r.ws.pending.back().kind)); }},
      {"24 asks for the extensions again",
       RefreshExtensions{},
       {},
       [](RequestWorld& r) { EXPECT_FALSE(r.ws.extensions_requested); },
       [](RequestWorld& r) { r.ws.extensions_requested = true; }},
      {"25 makes an extension",
       NewExtension{"My Cool Ext!"},
       {R"(extension_new {"id":"my-cool-ext","name":"My Cool Ext!"})"},
       [](RequestWorld& r) {
         const auto& k = last_kind<reply::ExtensionMessage>(r.ws);
         // The success text and the file to open are fixed when the command is sent and wait in
         // the pending entry for the reply. The id comes from the typed name: "My Cool Ext!" gives
         // my-cool-ext.
         EXPECT_EQ(k.message, "Made extensions/my-cool-ext");
         EXPECT_EQ(k.open, "extensions/my-cool-ext/extension.json");
       }},
      {"25 refuses a name without letters or digits",
       NewExtension{" -!- "},
       {},
       [](RequestWorld& r) { EXPECT_EQ(r.notice(), "Give the extension a name"); }},
      {"26 runs an extension's command",
       RunExtension{"tools", "hello"},
       {R"(extension_run {"command":"hello","id":"tools"})"},
       [](RequestWorld& r) { EXPECT_EQ(last_kind<reply::ExtensionRun>(r.ws).command, "hello"); }},
      {"27 adds an extension to the game",
       AddExtension{"tools"},
       {R"(extension_add {"id":"tools"})"},
       [](RequestWorld& r) {
         EXPECT_EQ(last_kind<reply::ExtensionMessage>(r.ws).message, "Added tools to the game");
         EXPECT_FALSE(last_kind<reply::ExtensionMessage>(r.ws).open);
       }},
      {"28 makes a new file", NewFile{"x.json"}, {R"(write_file {"new":true,"path":"x.json","text":"{}\n"})"}},
      {"29 refuses to rename an open dirty file",
       RenameFile{"data/b.json", "data/c.json"},
       {},
       [](RequestWorld& r) {
         // The refusal comes before anything is sent. Renaming on disk would otherwise leave
         // unsaved text in a document under the old name.
         EXPECT_EQ(r.notice(), "Save or Close data/b.json First");
         EXPECT_TRUE(r.notice_is_error());
       }},
      {"29 renames an open clean file, opening the new name",
       RenameFile{"scripts/a.luau", "scripts/z.luau"},
       {R"(rename_file {"path":"scripts/a.luau","to":"scripts/z.luau"})"},
       [](RequestWorld& r) {
         const auto& k = last_kind<reply::FileChange>(r.ws);
         EXPECT_EQ(k.message, "Renamed to scripts/z.luau");
         // An open file needs both halves, the new path opened and the old one closed. The next
         // row shows that a file that is not open gets neither.
         EXPECT_EQ(k.open, "scripts/z.luau");
         EXPECT_EQ(k.close, "scripts/a.luau");
       }},
      {"29 renames a file that is not open",
       RenameFile{"docs/c.md", "docs/d.md"},
       {R"(rename_file {"path":"docs/c.md","to":"docs/d.md"})"},
       [](RequestWorld& r) {
         EXPECT_FALSE(last_kind<reply::FileChange>(r.ws).open);
         EXPECT_FALSE(last_kind<reply::FileChange>(r.ws).close);
       }},
      // docs/c.md stands in for the scene's file, not open here.
      {"29 refuses to rename the scene's file while the scene editor has unsaved changes to it",
       RenameFile{"docs/c.md", "docs/d.md"},
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.notice(), "Save the Scene First: docs/c.md has unsaved changes in the scene editor");
         EXPECT_TRUE(r.notice_is_error());
       },
       [](RequestWorld& r) { r.ws.unsaved_scene = "docs/c.md"; }},
      {"29 renames another file while the scene editor has unsaved changes",
       RenameFile{"scripts/a.luau", "scripts/z.luau"},
       {R"(rename_file {"path":"scripts/a.luau","to":"scripts/z.luau"})"},
       nullptr,
       [](RequestWorld& r) { r.ws.unsaved_scene = "docs/c.md"; }},
      {"30 refuses to delete the scene's file while the scene editor has unsaved changes to it",
       DeleteFile{"docs/c.md"},
       {},
       [](RequestWorld& r) { EXPECT_EQ(r.notice(), "Save the Scene First: docs/c.md has unsaved changes in the scene editor"); },
       [](RequestWorld& r) { r.ws.unsaved_scene = "docs/c.md"; }},
      {"30 refuses to delete an open dirty file",
       DeleteFile{"data/b.json"},
       {},
       [](RequestWorld& r) { EXPECT_EQ(r.notice(), "Save or Close data/b.json First"); }},
      {"30 deletes",
       DeleteFile{"scripts/a.luau"},
       {R"(delete_file {"path":"scripts/a.luau"})"},
       [](RequestWorld& r) {
         const auto& k = last_kind<reply::FileChange>(r.ws);
         EXPECT_EQ(k.message, "Deleted scripts/a.luau");
         // A deleted file has nothing to open in its place, so just the close is set.
         EXPECT_FALSE(k.open);
         EXPECT_EQ(k.close, "scripts/a.luau");
       }},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, so prepare, the request and check can change it freely.
    RequestWorld r;
    if (c.prepare) c.prepare(r);
    r.ws.apply_request(c.request, r.send);
    // A mismatch here does not stop the row, so check still runs and may report more. The trace
    // above names the row in each failure.
    EXPECT_EQ(r.take_sent(), c.sent);
    if (c.check) c.check(r);
  }
}

// Runs the commands through RunCommand, each in a new world with the same text selected. The end
// of the test uses the fixture's own workspace to cover the case of no current document.
TEST_F(Requests, EveryWorkshopCommandDoesWhatItSays) {
  using C = WorkshopCommand;
  // There is no prepare step here, because the loop gives each command the same starting
  // selection.
  struct CommandCase {
    C command;
    std::vector<std::string> sent;
    RequestCheck check = nullptr;
  };
  const CommandCase cases[] = {
      // Saving a document unchanged still goes out, with the file's own bytes.
      {C::Save, {R"(script {"path":"scripts/a.luau","source":"local a = 1\nlocal b = 2\n"})"}},
      {C::SaveAll, {R"(write_file {"path":"data/b.json","text":"{\"x\": 1}"})"}},
      {C::ReloadProject,
       {"reload {}"},
       [](RequestWorld& r) { EXPECT_TRUE(std::holds_alternative<reply::ReloadProject>(r.ws.pending.back().kind)); }},
      {C::GoToLine,
       {},
       [](RequestWorld& r) {
         // An empty query, not a missing one: the palette opens ready for a line number to be
         // typed.
         EXPECT_EQ(r.ws.palette_query, "");
         EXPECT_EQ(r.ws.palette_mode, PaletteMode::GoToLine);
         EXPECT_TRUE(r.ws.palette_focus);
       }},
      {C::ToggleProblems, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.problems_shown); }},
      {C::SwitchToScene, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.switch_to_scene); }},
      {C::Find,
       {},
       [](RequestWorld& r) {
         EXPECT_TRUE(r.ws.find.bar_open);
         EXPECT_FALSE(r.ws.find.replace_mode);
         EXPECT_TRUE(r.ws.find.focus_query);
         // The loop selects 6 to 11 in "local a = 1", which is "a = 1". It replaces the "local"
         // that the world starts with.
         EXPECT_EQ(r.ws.find.query, "a = 1") << "the selection becomes the query";
       }},
      {C::Replace, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.find.replace_mode); }},
      {C::GoToFile, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.palette_mode, PaletteMode::GoToFile); }},
      {C::CloseEditor, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.documents.size(), 1u); }},
      {C::SearchInFiles,
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.side_bar_tab, SideBarTab::Search);
         EXPECT_TRUE(r.ws.search_focus);
         // Search in files takes the selection in the same way as Find, and no search is sent
         // until the user asks for one.
         EXPECT_EQ(r.ws.search_query, "a = 1");
       }},
      {C::ToggleSideBar, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.side_bar_hidden); }},
      {C::AddNote, {}, [](RequestWorld& r) { EXPECT_TRUE(r.ws.note_editor); }},
      {C::ShowNotes, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.side_bar_tab, SideBarTab::Notes); }},
      {C::ShowExtensions, {}, [](RequestWorld& r) { EXPECT_EQ(r.ws.side_bar_tab, SideBarTab::Extensions); }},
      {C::NewFile,
       {},
       [](RequestWorld& r) {
         // get_if gives null when the prompt is of another kind, so the pointer is asserted before
         // its fields are read.
         const auto* p = std::get_if<prompt::NewFile>(&*r.ws.file_prompt);
         ASSERT_TRUE(p);
         // The name starts with the folder of the current document, scripts/a.luau, so a new file
         // lands beside it unless the user changes the path.
         EXPECT_EQ(p->name, "scripts/");
         EXPECT_TRUE(p->focus);
       }},
      {C::NewExtension,
       {},
       [](RequestWorld& r) {
         EXPECT_EQ(r.ws.side_bar_tab, SideBarTab::Extensions);
         const auto* p = std::get_if<prompt::NewExtension>(&*r.ws.file_prompt);
         ASSERT_TRUE(p);
         EXPECT_EQ(p->name, "");
         EXPECT_TRUE(p->focus);
       }},
  };
  // Stops the build when a command is added to the enumeration without a row here. It compares
  // counts, so keep one row for each command.
  static_assert(std::size(cases) == kWorkshopCommandCount);
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    RequestWorld r;
    // Covers "a = 1" on the first line, from which Find and Search take their queries.
    r.select(6, 11);
    r.ws.apply_request(request::RunCommand{c.command}, r.send);
    EXPECT_EQ(r.take_sent(), c.sent);
    if (c.check) c.check(r);
  }
  // Without a current document, save and close do nothing.
  ws.current.reset();
  ws.apply_request(request::RunCommand{C::Save}, send);
  ws.apply_request(request::RunCommand{C::CloseEditor}, send);
  EXPECT_TRUE(take_sent().empty());
  // The fixture's workspace still has both documents, so closing did not fall back to another one.
  EXPECT_EQ(ws.documents.size(), 2u);
}

TEST_F(Requests, TrustingTwiceAddsTheFolderOnce) {
  // Seeds an unrelated folder, to show that trusting adds to the list and does not replace it, and
  // leaves the middle panel size unset.
  ws.load_preferences(std::vector<std::string>{"/other"}, {240.0f, std::nullopt, 90.0f});
  EXPECT_EQ(ws.side_bar_width, 240.0f);
  EXPECT_EQ(ws.problems_height, 90.0f);
  // Sizes come back just as loaded, including the unset one, so saving preferences does not turn
  // it into a number.
  EXPECT_EQ(ws.panel_sizes(), (CodePanelSizes{240.0f, std::nullopt, 90.0f}));
  ws.apply_request(request::TrustFolder{}, send);
  // Cleared so that a value here after the second request could only have come from that request.
  ws.folder_to_persist.reset();
  // Set again to show that trusting a folder already on the list still resets the flag.
  ws.trust_prompt_dismissed = true;
  ws.apply_request(request::TrustFolder{}, send);
  EXPECT_EQ(ws.trusted_folders, (std::vector<std::string>{"/other", "c:/games/demo"}));
  EXPECT_FALSE(ws.folder_to_persist) << "already trusted: nothing more to keep";
  EXPECT_FALSE(ws.trust_prompt_dismissed);
}

// Walks through two rounds of save and close: in the first the text changes before the reply
// comes, in the second it does not. Only the second may close the document.
TEST_F(Requests, ClosingADirtyDocumentWaitsForACleanSave) {
  ws.apply_request(request::CloseDocument{1}, send);
  ASSERT_EQ(ws.close_prompt, "data/b.json");
  ws.apply_request(request::SaveAndClose{1}, send);
  // Taken as a copy, because last_kind returns a reference into ws.pending and the next line
  // empties that list.
  reply::Saved saved = last_kind<reply::Saved>(ws);
  ws.pending.clear();
  ws.documents[1].set_text("{\"x\": 2}", t);  // typed while the save travelled
  ws.apply_reply(saved, ok_reply(R"({"modified": 9})"));
  EXPECT_EQ(ws.documents.size(), 2u) << "still dirty: not closed";
  // The waiting close is used up by the first reply even though it closed nothing. A later
  // ordinary save therefore cannot close the document unexpectedly; the user has to ask again.
  EXPECT_TRUE(ws.close_after_save.empty());
  ws.apply_request(request::SaveAndClose{1}, send);
  saved = last_kind<reply::Saved>(ws);
  // The text has not changed since this save was sent, so the reply leaves the document clean and
  // the close goes through.
  ws.apply_reply(saved, ok_reply(R"({"modified": 10})"));
  EXPECT_EQ(ws.documents.size(), 1u);
}

// The scene editor's unsaved changes to data/b.json (standing in for the
// scene's file): saving the file here would load it over them, so it waits
// for the scene's save; other files save as before.
TEST_F(Requests, TheSceneFileIsNotSavedOverTheSceneEditorsUnsavedChanges) {
  ws.unsaved_scene = "data/b.json";
  ws.apply_request(request::SaveAndClose{1}, send);
  ws.apply_request(request::SaveAll{}, send);
  EXPECT_TRUE(take_sent().empty());
  // A refused save must not leave the document marked as saving, since no reply will come to clear
  // the mark.
  EXPECT_FALSE(ws.documents[1].saving);
  EXPECT_TRUE(ws.documents[1].dirty);
  EXPECT_EQ(ws.documents.size(), 2u) << "not closed";
  EXPECT_TRUE(ws.close_after_save.empty()) << "nor closed by a later save";
  const std::string why = "data/b.json: the scene editor has unsaved changes to this scene; save the scene first";
  // The same reason appears twice because two requests were refused, first SaveAndClose and then
  // SaveAll.
  EXPECT_EQ(ws.save_failures, (std::vector<std::string>{why, why}));
  EXPECT_EQ(notice(), "Not saved: " + why);
  // The unsaved scene is now a different file, so data/b.json can be written again. scripts/a.luau
  // is clean, so SaveAll leaves it out.
  ws.unsaved_scene = "scripts/a.luau";
  ws.apply_request(request::SaveAll{}, send);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(write_file {"path":"data/b.json","text":"{\"x\": 1}"})"}));
}

// Typing waits while one of these is to be given the keyboard: the
// document's editor only while there is a document for it to show, and a
// file on its way to open, which takes it when it opens.
TEST_F(Requests, AFieldOrTheEditorAboutToTakeTheKeyboardIsPending) {
  // Resets what these cases touch: the five focus flags and the two queues. It runs after each
  // case, since they share one workspace and a leftover flag would make the next case pass by
  // itself.
  const auto clear = [&] {
    ws.find.focus_query = ws.find.focus_replacement = ws.search_focus = ws.palette_focus = ws.focus_editor = false;
    ws.pending.clear();
    ws.requests.clear();
  };
  clear();
  // The baseline: without it, the checks below could pass on a function that always returns true.
  EXPECT_FALSE(ws.field_focus_pending());
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"find bar", [&] { ws.find.focus_query = true; }},
      {"replacement field", [&] { ws.find.focus_replacement = true; }},
      {"Search", [&] { ws.search_focus = true; }},
      {"palette", [&] { ws.open_palette(PaletteMode::GoToLine); }},
      {"editor", [&] { ws.focus_editor = true; }},
      {"a file asked to open", [&] { ws.requests.push_back(request::OpenFile{"docs/c.md", std::nullopt}); }},
      {"a file being read to open", [&] { ws.apply_request(request::OpenFile{"docs/c.md", std::nullopt}, send); }},
      {"a new file being made", [&] { ws.apply_request(request::NewFile{"scripts/n.luau"}, send); }},
      {"a file renamed while open", [&] { ws.apply_request(request::RenameFile{"scripts/a.luau", "scripts/d.luau"}, send); }},
  };
  // Each setter changes one source of pending focus, so a failure names the one that is not
  // noticed.
  for (const auto& [name, set] : cases) {
    set();
    EXPECT_TRUE(ws.field_focus_pending()) << name;
    clear();
  }
  // The flag alone is not enough: the same setting counted as pending in the loop, when there was
  // a current document.
  ws.focus_editor = true;
  ws.current.reset();
  EXPECT_FALSE(ws.field_focus_pending()) << "no document: the editor takes nothing";
  clear();
  ws.apply_request(request::DeleteFile{"docs/c.md"}, send);
  ws.save_document(1, send);
  // Confirms that replies really are awaited, so the false result below comes from their kind and
  // not from an empty list.
  EXPECT_FALSE(ws.pending.empty());
  EXPECT_FALSE(ws.field_focus_pending()) << "a delete or a save opens nothing";
}

// An id keeps ASCII letters, in lower case, and digits. A run of other characters between them
// becomes one hyphen, and runs at either end are dropped.
TEST(ExtensionIds, FromTheTypedName) {
  // In "--Ab__9--" the two underscores give one hyphen and the outer hyphens go, leaving ab-9.
  // Bytes beyond ASCII count as separators too. Some literals are split in two because a hex
  // escape would otherwise swallow a following letter such as c or B as another digit.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"My Cool Ext!", "my-cool-ext"},
      {"--Ab__9--", "ab-9"},
      {"\xC3\x9Cn\xC3\xAF"
       "code",
       "n-code"},
      {"   ", ""},
      {"!!!", ""},
      {" x ", "x"},
      {"A\xE2\x80\x94\xE2\x80\x94"
       "B",
       "a-b"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(extension_id_from_name(name), id) << name;
}

}  // namespace
}  // namespace hv::code
