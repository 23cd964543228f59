// The code workspace driven against the real game: a project of the test's
// own on a simulation thread that answers on the window's channel, as the
// editor runs it: each frame applies the queued requests, then the pump.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "code/workspace/app_sender.h"
#include "code/workspace/workspace.h"
#include "editor/collab/file_sync.h"
#include "editor/host/live_step.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/project_changes.h"
#include "platform/text/base64.h"
#include "platform/threads/named.h"
#include "play/playtest/playtest_hooks.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;
namespace code = hv::code;

// Runs a whole game on its own thread beside a workspace that stays on the test's thread. A test
// pushes onto ws.requests, frame() turns requests into commands through send, send notes the name
// and passes the command to app_, and a later pump takes in the game's answer. Two clocks are in
// play: t, which moves only when a test moves it, decides what is due, while the real steady clock
// only bounds how long a test waits for the game.
class WorkshopOnTheGame : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // The project's files are written before the thread is spawned, so the game finds them when it
    // starts.
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    write("scripts/game.luau", "local speed = 4\nfunction update(dt) end\n");
    engine::SimStart start;
    start.app = app_;
    start.sim = std::make_shared<Channel<engine::SimMessage>>();
    start.tick_rate = 60;
    start.project_folder = project.string();
    start.saves_folder = (root_ / "saves").string();
    start.mailbox = std::make_shared<engine::FrameMailbox>();
    start.debug_gate = std::make_shared<engine::DebugGate>();
    start.hooks = make_play_command_hooks();
    // Kept in a member as well as in start, because start is moved away below and the
    // collaboration test hands the same record to its file sync.
    changes_ = std::make_shared<ProjectChanges>(project);
    start.project_changes = changes_;
    // The lambda has to be mutable: its captured start would otherwise be const and could not be
    // moved on into the simulation. After this statement the local start is moved from and must
    // not be read.
    sim_ =
        spawn_named("halvern-sim", [start = std::move(start)]() mutable { engine::sim_thread_main(std::move(start)); });
    // Reads t at each call, so a plain "t += 2s" in a test is at once the workspace's new time.
    ws.clock = [this] { return t; };
  }
  void TearDown() override {
    // Quit has to go out before the join, which blocks until the simulation function returns. The
    // base's teardown comes last, when the game's thread no longer runs.
    app_->send(engine::app::Quit{});
    // gtest calls TearDown even after a fatal failure in SetUp; joining a thread that was not
    // spawned would throw.
    if (sim_.joinable()) sim_.join();
    ProjectTest::TearDown();
  }

  // One editor frame in the Workshop.
  void frame() {
    // Requests go first, so what a test has queued is sent in this same frame, ahead of whatever
    // the pump finds due.
    ws.apply_requests(send);
    ws.pump(send);
  }
  // Frames until nothing waits for the game and no request is queued; the
  // clock stands still, so nothing periodic goes out meanwhile.
  void settle() {
    // Measured on the real clock, since t stands still here and would never reach a deadline.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // At least one frame runs even when nothing waits. That frame sends what has become due, so "t
    // += 2s; settle();" fetches the lists instead of returning at once.
    do {
      frame();
      // Both are checked: a queued request has not been sent yet, and a pending command has not
      // been answered yet.
      if (ws.pending.empty() && ws.requests.empty()) return;
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    // A fatal failure returns from settle() only. The calling test goes on, so its later
    // expectations may fail as a consequence of this one.
    FAIL() << ws.pending.size() << " commands still wait for the game";
  }
  // A command of the test's own, and the game's whole answer to it.
  json::Value ask(std::string name, std::string_view args) {
    // The arguments must be valid JSON, as the parse result is dereferenced unchecked. The request
    // goes through to_game_ and not send, so it shows up neither in sent_names() nor in the
    // workspace's pending commands.
    auto [request, reply] = engine::CommandRequest::make(std::move(name), *json::parse(args));
    to_game_(std::move(request));
    std::optional<json::Value> answer;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The loop ends on any state but Waiting. A slot that closes without an answer therefore
    // leaves answer empty and fails the check below at once, without using up the 20 seconds.
    while (reply.poll(answer) == engine::OneShotReceiver<json::Value>::State::Waiting &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(json::Value());
  }
  // The names of the commands sent since the last call.
  std::vector<std::string> sent_names() { return std::exchange(names_, {}); }

  // Opens a file the way the editor does, by request, and returns the document inside
  // ws.documents. Hold the reference only while no document is opened or closed; after that, index
  // ws.documents again.
  code::CodeDocument& open(std::string path) {
    ws.requests.push_back(code::request::OpenFile{path, std::nullopt});
    settle();
    const std::optional<std::size_t> index = code::find_document_by_path(ws.documents, path);
    EXPECT_TRUE(index) << path << ": " << notice();
    // If the file did not open, at() throws on an empty list or yields the first document, so the
    // reference is valid in either case.
    return ws.documents.at(index.value_or(0));
  }
  void save(const std::string& path) {
    // The path must belong to an open document, since the lookup is dereferenced unchecked.
    // Whether the save succeeded is left to the caller, who reads notice() or the disk.
    ws.save_document(*code::find_document_by_path(ws.documents, path), send);
    settle();
  }
  std::string notice() const { return ws.notice ? ws.notice->text : "(none)"; }
  bool notice_is_error() const { return ws.notice && ws.notice->kind == code::NoticeKind::Error; }

  // Must stay declared above to_game_, whose initializer reads it; members are initialized in
  // declaration order.
  std::shared_ptr<Channel<engine::AppMessage>> app_ = std::make_shared<Channel<engine::AppMessage>>();
  // The project's record of what collaboration wrote, shared with the game.
  std::shared_ptr<ProjectChanges> changes_;
  // Destroying a thread that is still joinable ends the program, so TearDown has to have joined it
  // by then.
  std::thread sim_;
  code::CodeInstant t = code::CodeInstant{} + std::chrono::hours(1);
  code::CodeWorkspace ws;
  std::vector<std::string> names_;
  code::CommandSender to_game_ = code::app_command_sender(app_);
  code::CommandSender send = [this](engine::AgentRequest r) {
    // The name is copied before the request is moved on the next line. It is noted at the moment
    // of sending, so the record gives the order of sending whether or not the game has answered.
    names_.push_back(r.name);
    to_game_(std::move(r));
  };
};

TEST_F(WorkshopOnTheGame, TheFirstFrameSendsTheStepsInOrderAndTheListsArrive) {
  write("docs/readme.md", "# Readme\n");
  // Chosen before the first frame, so "extensions" is among the first round's commands. The
  // periodic round further down does not repeat it, although the tab stays open.
  ws.side_bar_tab = code::SideBarTab::Extensions;
  settle();
  EXPECT_EQ(sent_names(), (std::vector<std::string>{"files", "api", "notes", "extensions", "errors"}));
  EXPECT_FALSE(ws.files_error);
  std::vector<std::string> paths;
  for (const code::ProjectFile& f : ws.files) paths.push_back(f.path);
  // Compared as a whole vector, so the order counts too: the list arrives sorted by path, not in
  // the order of writing.
  EXPECT_EQ(paths, (std::vector<std::string>{"docs/readme.md", "game.json", "scenes/main.json", "scripts/game.luau"}));
  EXPECT_TRUE(std::all_of(ws.files.begin(), ws.files.end(), [](const code::ProjectFile& f) { return f.modified > 0; }));
  // The game reports the resolved folder, which differs from project where the temporary folder is
  // reached through a symbolic link.
  EXPECT_EQ(ws.root, std::filesystem::canonical(project).string());
  const auto keyword = std::find_if(ws.functions.begin(), ws.functions.end(),
                                    [](const code::ApiEntry& e) { return e.name == "local" && e.kind == "keyword"; });
  EXPECT_NE(keyword, ws.functions.end());
  EXPECT_GT(ws.functions.size(), 50u);
  EXPECT_TRUE(ws.notes_error == std::nullopt);

  // Within two seconds nothing periodic goes again, api never does.
  t += 1900ms;
  settle();
  EXPECT_TRUE(sent_names().empty());
  // 1900 ms and 100 ms make exactly two seconds, so the interval counts as over when it is
  // reached, not only when it is passed.
  t += 100ms;
  settle();
  EXPECT_EQ(sent_names(), (std::vector<std::string>{"files", "notes", "errors"}));

  // Changed paths, saves again and the live check follow, in that order.
  code::CodeDocument& doc = open("scripts/game.luau");
  sent_names();
  doc.set_text("local speed = 5\nfunction update(dt) end\n", t);
  // Two saves in a row leave a single "script" in the list below: the second sends no command of
  // its own while the first is still under way.
  ws.save_document(0, send);
  ws.save_document(0, send);
  ws.changed_paths = {"scripts/game.luau"};
  t += 2s;
  // One frame and not settle(), so the record holds just this round. "script" comes from the save
  // above, the three lists from the two seconds gone by, "read_file" from changed_paths and
  // "check_script" from the edit.
  frame();
  EXPECT_EQ(sent_names(),
            (std::vector<std::string>{"script", "files", "notes", "errors", "read_file", "check_script"}));
  settle();
  EXPECT_EQ(ws.documents[0].text, "local speed = 5\nfunction update(dt) end\n");
  EXPECT_FALSE(ws.documents[0].dirty);
}

// The editor shows tabs as spaces and line ends as plain newlines, and a save has to turn them
// back line by line. The three files cover mixed line ends, an edit above a tabbed line and an
// edit behind a tab.
TEST_F(WorkshopOnTheGame, OpeningAndSavingKeepsTheFilesOwnBytes) {
  const std::string mixed = "a\tb\r\nc\n\td\r\n";
  write("docs/mixed.md", mixed);
  write("scripts/crlf.luau", "local a = 1\r\n\tlocal b = 2\r\n");
  write("misc/t.json", "{\n\t\"a\": 1\n}\n");
  settle();

  code::CodeDocument& md = open("docs/mixed.md");
  // A tab becomes four spaces wherever it stands: the one after "a" does not stop at the next
  // multiple of four, which would give three.
  EXPECT_EQ(md.text, "a    b\nc\n    d\n");
  // Set although the second line ends in a bare newline, so the flag alone cannot restore the
  // file; the save below needs each line's own ending.
  EXPECT_TRUE(md.crlf);
  EXPECT_FALSE(md.dirty);
  save("docs/mixed.md");
  EXPECT_EQ(notice(), "Saved mixed.md");
  EXPECT_EQ(on_disk("docs/mixed.md"), mixed) << "an unchanged document goes back byte for byte";
  // Only "d" becomes "e". The third line must get back its tab and its carriage return, while "c"
  // keeps its bare newline.
  ws.documents[0].set_text("a    b\nc\n    e\n", t);
  save("docs/mixed.md");
  EXPECT_EQ(on_disk("docs/mixed.md"), "a\tb\r\nc\n\te\r\n") << "each line keeps its own tabs and line end";
  EXPECT_FALSE(ws.documents[0].dirty);

  code::CodeDocument& luau = open("scripts/crlf.luau");
  luau.set_text("local a = 3\n    local b = 2\n", t);
  save("scripts/crlf.luau");
  EXPECT_EQ(notice(), "Saved crlf.luau");
  EXPECT_EQ(on_disk("scripts/crlf.luau"), "local a = 3\r\n\tlocal b = 2\r\n");

  code::CodeDocument& json = open("misc/t.json");
  json.set_text("{\n    \"a\": 2\n}\n", t);
  save("misc/t.json");
  EXPECT_EQ(on_disk("misc/t.json"), "{\n\t\"a\": 2\n}\n") << "the tab before the edit stays";

  // The save's time is the listing's time: the next list finds nothing changed.
  sent_names();
  // Makes a new file list due. The saves changed the files' times on disk, and if the workspace
  // had not taken those times over, its own saves would come back as outside changes.
  t += 2s;
  settle();
  EXPECT_TRUE(ws.changed_paths.empty());
  EXPECT_EQ(sent_names(), (std::vector<std::string>{"files", "notes", "errors"}));
}

TEST_F(WorkshopOnTheGame, AFailedSavePlacesTheGamesErrorInTheFile) {
  settle();
  code::CodeDocument& doc = open("scripts/game.luau");
  doc.set_text("local speed = 4\nlocal = 3\n", t);
  save("scripts/game.luau");
  EXPECT_EQ(notice(),
            "Not saved: scripts/game.luau: [string \"scripts/game.luau\"]:2: Expected identifier when "
            "parsing variable name, got '='");
  EXPECT_TRUE(notice_is_error());
  ASSERT_EQ(ws.documents[0].problems.size(), 1u);
  EXPECT_EQ(ws.documents[0].problems[0].line, 2u) << "the runtime's form of the place is read too";
  EXPECT_EQ(ws.documents[0].problems[0].message, "Expected identifier when parsing variable name, got '='");
  EXPECT_TRUE(ws.documents[0].dirty);
  // The game refuses the script before it replaces the file, so the old text is still on disk and
  // the document stays dirty.
  EXPECT_EQ(on_disk("scripts/game.luau"), "local speed = 4\nfunction update(dt) end\n");

  // The live check asks the game too, once typing pauses.
  t += 300ms;
  // 300 ms make the live check due but not the two-second lists. Its answer replaces the failed
  // save's problem instead of adding to it, so the count stays at one.
  settle();
  ASSERT_EQ(ws.documents[0].problems.size(), 1u);
  EXPECT_EQ(ws.documents[0].problems[0].line, 2u);
  // Valid again but not saved: the problem goes away through the live check alone.
  ws.documents[0].set_text("local speed = 4\n", t);
  t += 300ms;
  settle();
  EXPECT_TRUE(ws.documents[0].problems.empty());
}

TEST_F(WorkshopOnTheGame, NewFilesAreMadeButNeverReplaceAnUnlistedOne) {
  settle();
  // Written behind the editor's back after the last list: the workspace
  // does not know them, the game refuses to replace them.
  write("scripts/late.luau", "local kept = true\n");
  write("docs/late.md", "kept\n");
  sent_names();
  ws.requests.push_back(code::request::NewFile{"docs/late.md"});
  ws.requests.push_back(code::request::NewFile{"scripts/late.luau"});
  // Without a pump, so the record holds only what the two requests sent. Both reach the game
  // because neither name is in the workspace's list.
  ws.apply_requests(send);
  EXPECT_EQ(sent_names(), (std::vector<std::string>{"write_file", "write_file"}));
  settle();
  // There is one notice at a time, and the second request's refusal is the one left standing.
  EXPECT_EQ(notice(), "scripts/late.luau exists; pick another name");
  EXPECT_TRUE(notice_is_error());
  EXPECT_EQ(on_disk("scripts/late.luau"), "local kept = true\n");
  EXPECT_EQ(on_disk("docs/late.md"), "kept\n");
  EXPECT_TRUE(ws.documents.empty());

  // Surrounding blanks and the leading slash are dropped, which leaves "scripts/fresh.luau".
  ws.requests.push_back(code::request::NewFile{" /scripts/fresh.luau "});
  settle();
  EXPECT_EQ(on_disk("scripts/fresh.luau"), "");
  EXPECT_EQ(notice(), "Made scripts/fresh.luau");
  ASSERT_EQ(ws.documents.size(), 1u) << "the new file opens";
  EXPECT_EQ(ws.documents[0].path, "scripts/fresh.luau");
  EXPECT_EQ(ws.current, 0u);
  ws.requests.push_back(code::request::NewFile{"misc/x.json"});
  settle();
  // A new JSON file starts as an empty object, whereas the new script above starts empty.
  EXPECT_EQ(on_disk("misc/x.json"), "{}\n");
  // The list came again at once, so the listed name is refused here already.
  ws.requests.push_back(code::request::NewFile{"misc/x.json"});
  settle();
  // The wording tells who refused: this is the workspace's own check, while the game says "exists;
  // pick another name".
  EXPECT_EQ(notice(), "misc/x.json already exists");
  // The game takes no Rhai scripts; its refusal shows as any failure.
  ws.requests.push_back(code::request::NewFile{"scripts/old.rhai"});
  settle();
  EXPECT_EQ(notice(), "script paths end in .luau");
  EXPECT_TRUE(notice_is_error());
}

TEST_F(WorkshopOnTheGame, RenameAndDeleteFollowTheOpenDocument) {
  write("scripts/a.luau", "local a = 1\n");
  write("docs/b.md", "b\n");
  settle();
  open("scripts/a.luau");
  ws.requests.push_back(code::request::RenameFile{"scripts/a.luau", "scripts/z.luau"});
  settle();
  EXPECT_EQ(notice(), "Renamed to scripts/z.luau");
  // on_disk gives "<missing>" for a file that is not there, which keeps it apart from an empty
  // file.
  EXPECT_EQ(on_disk("scripts/a.luau"), "<missing>");
  EXPECT_EQ(on_disk("scripts/z.luau"), "local a = 1\n");
  ASSERT_EQ(ws.documents.size(), 1u);
  EXPECT_EQ(ws.documents[0].path, "scripts/z.luau");

  ws.requests.push_back(code::request::RenameFile{"docs/b.md", "docs/c.md"});
  settle();
  EXPECT_EQ(ws.documents.size(), 1u) << "a file that was not open opens nothing";

  ws.documents[0].set_text("local a = 2\n", t);
  ws.requests.push_back(code::request::DeleteFile{"scripts/z.luau"});
  settle();
  EXPECT_EQ(notice(), "Save or Close scripts/z.luau First");
  EXPECT_EQ(on_disk("scripts/z.luau"), "local a = 1\n");
  // Setting the text back to what was saved makes the document clean again, so the same delete now
  // goes through without a save.
  ws.documents[0].set_text("local a = 1\n", t);
  ws.requests.push_back(code::request::DeleteFile{"scripts/z.luau"});
  settle();
  EXPECT_EQ(notice(), "Deleted scripts/z.luau");
  EXPECT_EQ(on_disk("scripts/z.luau"), "<missing>");
  EXPECT_TRUE(ws.documents.empty());
  // The game's own project file: the request ends in an error and the file stays.
  ws.requests.push_back(code::request::DeleteFile{"game.json"});
  settle();
  EXPECT_TRUE(notice_is_error()) << notice();
  EXPECT_NE(on_disk("game.json"), "<missing>");
}

TEST_F(WorkshopOnTheGame, ANoteOnUnsavedEditsSavesTheFileFirst) {
  settle();
  code::CodeDocument& doc = open("scripts/game.luau");
  doc.set_text("local speed = 9\nfunction update(dt) end\n", t);
  doc.anchor = 3;
  doc.head = 3;
  ws.requests.push_back(code::request::AddNote{});
  // A single frame opens the note editor; its text can be filled in only after that.
  frame();
  ASSERT_TRUE(ws.note_editor);
  ws.note_editor->text = "tune this";
  ws.requests.push_back(code::request::SaveNote{});
  frame();
  // Nothing was drained since the start, so only the last name is compared: the note goes out
  // after the save it depends on.
  EXPECT_EQ(sent_names().back(), "notes");
  settle();
  EXPECT_EQ(on_disk("scripts/game.luau"), "local speed = 9\nfunction update(dt) end\n");
  EXPECT_FALSE(ws.note_editor) << "the game took the note";
  EXPECT_TRUE(ws.focus_editor);
  ASSERT_EQ(ws.notes.size(), 1u) << "the list was asked for again at once";
  EXPECT_EQ(ws.notes[0].path, "scripts/game.luau");
  EXPECT_EQ(ws.notes[0].line, 1u);
  // The disk said 4 until the save, so a snippet with 9 shows that the note was taken from the
  // saved edit.
  EXPECT_EQ(ws.notes[0].snippet, "local speed = 9");
  EXPECT_EQ(ws.notes[0].text, "tune this");

  ws.requests.push_back(code::request::EditNote{ws.notes[0].id});
  frame();
  ASSERT_TRUE(ws.note_editor);
  ws.note_editor->text = "tuned";
  ws.requests.push_back(code::request::SaveNote{});
  settle();
  EXPECT_EQ(ws.notes.at(0).text, "tuned");
  ws.requests.push_back(code::request::DeleteNote{ws.notes[0].id});
  settle();
  EXPECT_TRUE(ws.notes.empty());
  // No note has this id, so the refusal has to come back as an error.
  ws.requests.push_back(code::request::DeleteNote{99});
  settle();
  EXPECT_TRUE(notice_is_error()) << notice();
}

TEST_F(WorkshopOnTheGame, SearchReloadAndExtensions) {
  write("docs/a.md", "Speed matters\nno match\nspeed again\n");
  settle();
  ws.search_query = "speed";
  ws.requests.push_back(code::request::SearchInFiles{});
  settle();
  EXPECT_FALSE(ws.search_error);
  EXPECT_EQ(ws.search_query_sent, "speed");
  std::vector<std::string> hits;
  for (const code::SearchHit& h : ws.search_hits) hits.push_back(h.path + ":" + std::to_string(h.line));
  EXPECT_EQ(hits, (std::vector<std::string>{"docs/a.md:1", "docs/a.md:3", "scripts/game.luau:1"}));
  EXPECT_EQ(ws.search_files, 2u);

  ws.requests.push_back(code::request::RunCommand{code::WorkshopCommand::ReloadProject});
  settle();
  EXPECT_EQ(notice(), "Project reloaded");

  ws.requests.push_back(code::request::NewExtension{"My Tools!"});
  settle();
  // The folder's name is made from the title: "My Tools!" turns to lower case, its blank becomes a
  // hyphen and the exclamation mark is dropped.
  EXPECT_EQ(notice(), "Made extensions/my-tools");
  ASSERT_EQ(ws.documents.size(), 1u);
  EXPECT_EQ(ws.documents[0].path, "extensions/my-tools/extension.json");
  ws.side_bar_tab = code::SideBarTab::Extensions;
  settle();
  const auto made = std::find_if(ws.extensions.begin(), ws.extensions.end(),
                                 [](const code::ExtensionInfo& e) { return e.id == "my-tools"; });
  ASSERT_NE(made, ws.extensions.end()) << ws.extension_problems.size();
  EXPECT_EQ(made->place, "game");
  ASSERT_FALSE(made->commands.empty());
  // Takes the command's name from the list the game sent, so the test does not depend on what a
  // new extension contains.
  ws.requests.push_back(code::request::RunExtension{"my-tools", made->commands[0].name});
  settle();
  EXPECT_TRUE(notice().starts_with(made->commands[0].name + ": ")) << notice();
  ws.requests.push_back(code::request::RunExtension{"nobody", "x"});
  settle();
  EXPECT_TRUE(notice_is_error()) << notice();
}

TEST_F(WorkshopOnTheGame, ChangesOnDiskReachOpenDocuments) {
  write("docs/clean.md", "one\n");
  write("docs/dirty.md", "two\n");
  settle();
  open("docs/clean.md");
  code::CodeDocument& dirty = open("docs/dirty.md");
  dirty.set_text("two, edited\n", t);
  write("docs/clean.md", "one\nmore\n");
  write("docs/dirty.md", "two, elsewhere\n");
  // Changes are found by comparing file times. A rewrite this soon after the last list could carry
  // the same time and go unnoticed, so the time is set apart.
  retime("docs/clean.md", 5);
  retime("docs/dirty.md", 5);
  t += 2s;
  settle();
  EXPECT_EQ(ws.documents[0].text, "one\nmore\n") << "a clean document reloads silently";
  EXPECT_FALSE(ws.documents[0].dirty);
  EXPECT_EQ(ws.documents[1].text, "two, edited\n") << "a dirty one is never overwritten";
  EXPECT_TRUE(ws.documents[1].changed_on_disk);
  // Written by the agent: a clean document is read again and marked.
  ws.record_outside_write(code::agent_writer(), "docs/clean.md");
  write("docs/clean.md", "one\nmore\nagent\n");
  // The clock has not moved, so no periodic list is due; the recorded write alone causes the file
  // to be read again.
  settle();
  EXPECT_EQ(ws.documents[0].text, "one\nmore\nagent\n");
  ASSERT_EQ(ws.change_marks.size(), 1u);
  EXPECT_EQ(ws.change_marks[0].line, 2u);
  EXPECT_EQ(ws.change_marks[0].column, 5u);
  // "Reload" takes the disk's text over the edits.
  ws.requests.push_back(code::request::ReloadFromDisk{1});
  settle();
  EXPECT_EQ(ws.documents[1].text, "two, elsewhere\n");
  EXPECT_FALSE(ws.documents[1].dirty || ws.documents[1].changed_on_disk);
}

// A collaborator's script arrives through the file sync as a live session
// writes it: the game reloads it (its top level prints again), the open
// document in the Workshop is read again with the peer's mark where it
// changed, and the version it replaced is in the backups, so the game's
// restore puts it back, which the Workshop's disk check then shows.
TEST_F(WorkshopOnTheGame, ACollaboratorsScriptReachesTheGameAndTheOpenDocumentAndRestoreTakesItBack) {
  const std::string before = "local speed = 4\nfunction update(dt) end\n";
  // The print stands at the top level, so it runs whenever the script is loaded; its text in the
  // log is the proof of a reload.
  const std::string theirs = "print(\"written by Ann\")\nlocal speed = 9\nfunction update(dt) end\n";
  settle();
  open("scripts/game.luau");
  editor::FileSyncState sync(project, "1", changes_);
  json::Value part = json::Value::object();
  part.set("data", base64_encode(theirs));
  part.set("kind", "file");
  part.set("offset", 0);
  part.set("path", "scripts/game.luau");
  // The size of the decoded text, 64 bytes here, not of its 88 base64 characters. With offset 0
  // and the entire text in data, this one part completes the file.
  part.set("total", static_cast<uint64_t>(theirs.size()));
  // Taking in the part reports nothing yet, as the write happens in the background. wait_idle()
  // has to come before take_finished(), or the result might not be there.
  ASSERT_EQ(sync.receive_file_part(7, part), editor::SyncOutcome::nothing());
  sync.wait_idle();
  ASSERT_EQ(sync.take_finished(), (std::vector<editor::SyncOutcome>{editor::SyncOutcome::done("scripts/game.luau")}));
  // The sync knows the writer only by the sender's number; the display name is added here. Number
  // 7 becomes the writer "peer:7".
  for (editor::PeerWrite& w : sync.take_peer_writes())
    ws.record_outside_write(editor::peer_writer(w.sender, "Ann"), w.path);
  settle();
  ASSERT_EQ(ws.documents.size(), 1u);
  EXPECT_EQ(ws.documents[0].text, theirs);
  EXPECT_FALSE(ws.documents[0].dirty);
  ASSERT_EQ(ws.change_marks.size(), 1u);
  EXPECT_EQ(ws.change_marks[0].who.writer, "peer:7");
  EXPECT_EQ(ws.change_marks[0].who.writer_name, "Ann");
  // Counted from zero, this is "local speed = 9", the last line that differs from the old text.
  EXPECT_EQ(ws.change_marks[0].line, 1u);

  // The game's next look at the project reloads it.
  bool printed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!printed && std::chrono::steady_clock::now() < deadline) {
    // Asked again and again because the game notices the changed file in its own time. The log
    // command goes past the workspace, so t and its pending commands stay untouched.
    const std::string log = json::to_text(ask("log", "{}"));
    printed = log.find("written by Ann") != std::string::npos;
    if (!printed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(printed) << "the game never reloaded the collaborator's script";

  const json::Value listed = ask("backups", R"({"path":"scripts/game.luau"})");
  EXPECT_NE(json::to_text(listed).find("\"ok\":true"), std::string::npos) << json::to_text(listed);
  // Names no version, and what must come back is the text the collaborator's write replaced.
  const json::Value restored = ask("restore", R"({"path":"scripts/game.luau"})");
  EXPECT_NE(json::to_text(restored).find("\"ok\":true"), std::string::npos) << json::to_text(restored);
  // The restore writes behind the workspace's back, with no outside write recorded. Only the file
  // list can reveal it, so the file needs a new time and the clock two more seconds.
  retime("scripts/game.luau", 5);
  t += 2s;
  settle();
  EXPECT_EQ(ws.documents[0].text, before) << "the restored version reaches the open document";
}

// A slot that closes without an answer: the one case the game itself does
// not produce, so a sender of the test's own drops the request.
TEST_F(WorkshopOnTheGame, ASaveTheGameNeverAnswersFailsInsteadOfWaitingForEver) {
  settle();
  code::CodeDocument& doc = open("scripts/game.luau");
  doc.set_text("local speed = 6\nfunction update(dt) end\n", t);
  ws.requests.push_back(code::request::SaveAndClose{0});
  // The request is taken by value and destroyed on return, and its reply slot goes with it.
  // frame() cannot be used here, as it would send through the real channel.
  ws.apply_requests([](engine::AgentRequest) {});
  // The pump finds the closed slot and has to fail the save, clearing both the saving flag and the
  // planned close.
  ws.pump(send);
  EXPECT_FALSE(ws.documents[0].saving);
  EXPECT_TRUE(ws.close_after_save.empty());
  EXPECT_EQ(notice(), "Not saved: the game stopped before it answered");
  save("scripts/game.luau");
  EXPECT_EQ(notice(), "Saved game.luau") << "the next save goes through";
  // Had the close stayed planned, this successful save would have carried it out and left no
  // document.
  EXPECT_EQ(ws.documents.size(), 1u) << "the dropped close is not carried out later";
}

}  // namespace
}  // namespace hv::play
