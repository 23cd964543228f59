// An open file that another program changes into one the game cannot read
// (too large, not UTF-8): the document is marked changed on disk, a save
// does not write the editor's text over the change until the person chose
// Keep Mine, and Reload keeps the text it cannot replace.

#include <gtest/gtest.h>

#include <map>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using namespace std::chrono_literals;

// The workspace against a stand-in for the game's file commands: a disk of
// files, some of which cannot be read, and every command answered at once.
struct DiskGame : test::WorkspaceHarness {
  struct File {
    std::string text;
    uint64_t modified = 0;
    std::optional<std::string> unreadable;  // why read_file fails
  };

  DiskGame() { ws.functions_requested = true; }

  void answer(engine::AgentRequest r) {
    const std::string path = json::string_member(r.args, "path");
    log.push_back(r.name + " " + path);
    if (r.name == "files") {
      json::Value list = json::Value::array();
      for (const auto& [name, file] : disk) {
        json::Value entry = json::Value::object();
        entry.set("path", name);
        entry.set("modified", file.modified);
        list.push_back(std::move(entry));
      }
      json::Value result = json::Value::object();
      result.set("root", "/p");
      result.set("files", std::move(list));
      std::move(r).reply_ok(std::move(result));
    } else if (r.name == "read_file" && disk.count(path)) {
      const File& file = disk[path];
      if (file.unreadable) return std::move(r).reply_error(path + ": " + *file.unreadable);
      json::Value result = json::Value::object();
      result.set("text", file.text);
      result.set("modified", file.modified);
      std::move(r).reply_ok(std::move(result));
    } else if (r.name == "script" || r.name == "write_file") {
      const json::Value* text = r.args.find(r.name == "script" ? "source" : "text");
      disk[path] = {std::string(text->as_string()), ++disk_clock, std::nullopt};
      json::Value result = json::Value::object();
      result.set("modified", disk_clock);
      std::move(r).reply_ok(std::move(result));
    } else {
      std::move(r).reply_error("not here");
    }
  }
  // Frames without time passing, until the workspace sends nothing more.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      ws.apply_requests(send);
      ws.pump(send);
      if (sent.empty()) return;
      std::vector<engine::AgentRequest> now = std::move(sent);
      sent.clear();
      for (engine::AgentRequest& r : now) answer(std::move(r));
    }
    ADD_FAILURE() << "the workspace kept sending";
  }
  // The next file list, and what it starts.
  void later() {
    advance(2100ms);
    settle();
  }
  std::size_t reads_of(std::string_view path) const {
    return std::size_t(std::count(log.begin(), log.end(), "read_file " + std::string(path)));
  }
  CodeDocument& doc() { return ws.documents.at(0); }
  void ask(CodeRequest r) {
    ws.requests.push_back(std::move(r));
    settle();
  }

  std::map<std::string, File> disk;
  uint64_t disk_clock = 100;
  std::vector<std::string> log;
};

constexpr std::string_view kPath = "scripts/big.luau";
constexpr std::string_view kOwn = "local a = 1\n";
constexpr std::string_view kOutside = "local a = 1\n-- written outside\n";

struct UnreadableCase {
  const char* what;
  bool edited_first;  // unsaved edits before the change on disk
  const char* reason;
};
const UnreadableCase kUnreadable[] = {
    {"clean, grown past the limit", false, "larger than 2 MB"},
    {"clean, not UTF-8", false, "stream did not contain valid UTF-8 (the file must be UTF-8 text)"},
    {"with unsaved edits, grown past the limit", true, "larger than 2 MB"},
    {"with unsaved edits, not UTF-8", true, "stream did not contain valid UTF-8 (the file must be UTF-8 text)"},
};

// The file open, edited first when the case says so; then another program
// changes it into one the game cannot read, and the editor checks the disk.
void open_then_spoil(DiskGame& g, const UnreadableCase& c, const std::string& edit) {
  const std::string path(kPath);
  g.disk[path] = {std::string(kOwn), 10, std::nullopt};
  g.settle();
  g.ask(request::OpenFile{path, std::nullopt});
  ASSERT_EQ(g.ws.documents.size(), 1u);
  if (c.edited_first) g.doc().set_text(edit, g.t);
  g.disk[path] = {std::string(kOutside), 20, c.reason};
  g.later();
}

TEST(UnreadableChange, NothingIsWrittenOverItUntilThePersonChoosesKeepMine) {
  for (const UnreadableCase& c : kUnreadable) {
    SCOPED_TRACE(c.what);
    DiskGame g;
    const std::string path(kPath);
    const std::string typed = c.edited_first ? "local a = 2\n" : "local a = 1\nK";
    open_then_spoil(g, c, typed);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(g.reads_of(path), 2u) << "the open and one check";
    EXPECT_TRUE(g.doc().changed_on_disk) << "the change is the person's to answer";
    EXPECT_EQ(g.doc().unreadable_on_disk, c.reason);
    EXPECT_EQ(g.notice(), path + ": " + c.reason);
    EXPECT_TRUE(g.notice_is_error());
    g.later();
    EXPECT_EQ(g.reads_of(path), 2u) << "the same disk time is not read again and again";

    // The person types and saves: the file keeps the outside change.
    if (!c.edited_first) g.doc().set_text(typed, g.t);
    g.ask(request::RunCommand{WorkshopCommand::Save});
    EXPECT_EQ(g.disk[path].text, kOutside) << "the save went over a change the editor could not show";
    EXPECT_TRUE(g.doc().dirty);
    EXPECT_EQ(g.doc().text, typed);
    EXPECT_TRUE(g.doc().changed_on_disk);
    EXPECT_NE(g.notice().find("Not saved: " + path + " changed on disk"), std::string::npos) << g.notice();
    EXPECT_NE(g.notice().find(c.reason), std::string::npos) << g.notice();
    EXPECT_NE(g.notice().find("Keep Mine"), std::string::npos) << g.notice();

    // Reload cannot read it either: the text stays, and the notice says why.
    g.ask(request::ReloadFromDisk{0});
    EXPECT_EQ(g.doc().text, typed);
    EXPECT_TRUE(g.doc().dirty);
    EXPECT_TRUE(g.doc().changed_on_disk);
    EXPECT_EQ(g.notice(), path + ": " + c.reason);

    // Keep Mine: the person chose their text, and the save writes it.
    g.ask(request::KeepMine{0});
    EXPECT_FALSE(g.doc().changed_on_disk);
    EXPECT_FALSE(g.doc().unreadable_on_disk);
    g.ask(request::RunCommand{WorkshopCommand::Save});
    EXPECT_EQ(g.disk[path].text, typed);
    EXPECT_FALSE(g.doc().dirty);
    EXPECT_EQ(g.notice(), "Saved big.luau");
    g.later();
    EXPECT_FALSE(g.doc().changed_on_disk);
  }
}

// A change another program made while the document had unsaved edits is
// not written over by a save while the prompt asks about it.
TEST(UnreadableChange, AReadableChangeIsNotWrittenOverUntilThePersonChooses) {
  for (const bool keep_mine : {true, false}) {
    SCOPED_TRACE(keep_mine ? "Keep Mine" : "Reload");
    DiskGame g;
    const std::string path(kPath);
    g.disk[path] = {std::string(kOwn), 10, std::nullopt};
    g.settle();
    g.ask(request::OpenFile{path, std::nullopt});
    ASSERT_EQ(g.ws.documents.size(), 1u);
    g.doc().set_text("local a = 2\n", g.t);
    g.disk[path] = {std::string(kOutside), 20, std::nullopt};
    g.later();
    ASSERT_TRUE(g.doc().changed_on_disk);

    g.ask(request::RunCommand{WorkshopCommand::Save});
    EXPECT_EQ(g.disk[path].text, kOutside) << "the change on disk stays";
    EXPECT_TRUE(g.doc().dirty);
    EXPECT_EQ(g.notice(), "Not saved: " + path +
                              " changed on disk, and you have unsaved edits: choose Keep Mine to write your text "
                              "over it, or Reload");
    g.ask(keep_mine ? CodeRequest(request::KeepMine{0}) : CodeRequest(request::ReloadFromDisk{0}));
    g.ask(request::RunCommand{WorkshopCommand::Save});
    EXPECT_EQ(g.disk[path].text, keep_mine ? "local a = 2\n" : kOutside);
    EXPECT_FALSE(g.doc().dirty);
  }
}

TEST(UnreadableChange, AFileReadableAgainIsComparedAsAnyChange) {
  for (const UnreadableCase& c : kUnreadable) {
    SCOPED_TRACE(c.what);
    DiskGame g;
    const std::string path(kPath);
    open_then_spoil(g, c, "local a = 2\n");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(g.doc().changed_on_disk);

    // The other program puts right what it wrote.
    g.disk[path] = {"local a = 3\n", 30, std::nullopt};
    g.later();
    EXPECT_EQ(g.reads_of(path), 3u);
    EXPECT_FALSE(g.doc().unreadable_on_disk);
    if (c.edited_first) {
      EXPECT_EQ(g.doc().text, "local a = 2\n") << "unsaved edits are never replaced";
      EXPECT_TRUE(g.doc().changed_on_disk);
      g.ask(request::ReloadFromDisk{0});
    }
    EXPECT_EQ(g.doc().text, "local a = 3\n");
    EXPECT_FALSE(g.doc().dirty || g.doc().changed_on_disk);
  }
}

// A read that fails of itself (the game did not answer, a file gone for a
// moment) says so and marks nothing: the next check reads it again.
TEST(UnreadableChange, AFailedReadIsTriedAgain) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "with unsaved edits" : "clean");
    DiskGame g;
    const std::string path(kPath);
    const UnreadableCase failed{"a failed read", edited, "Permission denied"};
    open_then_spoil(g, failed, "local a = 2\n");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(g.notice(), path + ": Permission denied");
    EXPECT_FALSE(g.doc().changed_on_disk);
    EXPECT_FALSE(g.doc().unreadable_on_disk);
    g.disk[path].unreadable.reset();
    g.later();
    EXPECT_EQ(g.reads_of(path), 3u);
    if (edited) {
      EXPECT_EQ(g.doc().text, "local a = 2\n");
      EXPECT_TRUE(g.doc().changed_on_disk) << "the change is the person's to answer";
    } else {
      EXPECT_EQ(g.doc().text, kOutside) << "a clean document takes the change once it reads";
    }
  }
}

}  // namespace
}  // namespace hv::code
