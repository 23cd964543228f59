// The Workshop's unsaved text kept aside so that it outlives the program:
// for the documents with unsaved changes only, every few seconds while the
// text changes, gone as soon as a document is saved, back to its file's
// text or closed; taken back when the file opens (once the project's folder
// is known) as an edit that undo takes back to the file as saved; never
// written through a link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "code/tests/workspace_fixture.h"
#include "code/workspace/kept_text.h"
#include "platform/fs/files.h"

namespace hv::code {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceHarness;

class KeptText : public ::testing::Test {
 protected:
  KeptText() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~KeptText() override { fs::remove_all(root); }

  fs::path kept(std::string_view path) const { return root / ".halvern" / "unsaved" / path; }
  void put_kept(std::string_view path, std::string_view text) const {
    fs::create_directories(kept(path).parent_path());
    ASSERT_TRUE(write_file_atomic(kept(path), text));
  }
  std::string kept_text(std::string_view path) const {
    Result<std::string> text = read_file(kept(path));
    return text ? *text : "(none)";
  }

  const fs::path root = fs::temp_directory_path() /
                        ("hv-kept-text-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(KeptText, UnsavedDocumentsComeBackAsAnEditOfTheFile) {
  {
    WorkspaceHarness before;
    CodeDocument& edited = before.open("scripts/door.luau", "-- door\n");
    ASSERT_TRUE(edited.set_text("-- door\nlocal open = true\n", before.t));
    before.open("scripts/clean.luau", "-- clean\n");
    EXPECT_TRUE(keep_unsaved_text(before.ws.documents, root).empty());
  }
  EXPECT_EQ(kept_text("scripts/door.luau"), "-- door\nlocal open = true\n");
  EXPECT_FALSE(fs::exists(kept("scripts/clean.luau"))) << "a saved document keeps nothing";

  // The next program: the file opens before the game has said where the
  // project is, and takes its text back once it has.
  WorkspaceHarness after;
  after.open("scripts/door.luau", "-- door\n");
  after.ws.take_back_kept_text();
  EXPECT_EQ(after.ws.documents[0].text.str(), "-- door\n");
  EXPECT_TRUE(fs::exists(kept("scripts/door.luau")));
  after.ws.root = root.string();
  after.ws.take_back_kept_text();
  CodeDocument& door = after.ws.documents[0];
  EXPECT_EQ(door.text.str(), "-- door\nlocal open = true\n");
  EXPECT_TRUE(door.dirty);
  EXPECT_EQ(after.notice(), "Brought back the unsaved edits of scripts/door.luau (Ctrl+Z shows the file as saved)");
  EXPECT_EQ(kept_text("scripts/door.luau"), "-- door\nlocal open = true\n") << "kept until saved or dropped";
  ASSERT_TRUE(door.undo(after.t));
  EXPECT_EQ(door.text.str(), "-- door\n");
  EXPECT_FALSE(door.dirty) << "undo shows the file as saved";
  after.ws.keep_text_aside();
  EXPECT_FALSE(fs::exists(kept("scripts/door.luau"))) << "back to the file's text, nothing is kept";

  // A document looks once: what is kept later waits for its next opening.
  put_kept("scripts/door.luau", "later\n");
  after.ws.take_back_kept_text();
  EXPECT_EQ(door.text.str(), "-- door\n");
}

// The files whose text the last end kept open again the first time the
// Workshop shows, once the project's folder is known, so that the person
// sees the edits come back without knowing which files they were; a link
// in the folder is nothing the program kept.
TEST_F(KeptText, TheFilesWithKeptTextOpenAgainOnce) {
  put_kept("scripts/gate.luau", "-- gate, edited\n");
  put_kept("notes.txt", "draft");
  fs::create_symlink("/etc/hostname", kept("elsewhere.txt"));
  WorkspaceHarness h;
  h.ws.open_kept_files();
  EXPECT_TRUE(h.ws.requests.empty()) << "no folder known yet";
  h.ws.root = root.string();
  h.ws.open_kept_files();
  std::vector<std::string> opened;
  for (const CodeRequest& r : h.ws.requests)
    if (const auto* open = std::get_if<request::OpenFile>(&r)) opened.push_back(open->path);
  EXPECT_EQ(opened, (std::vector<std::string>{"notes.txt", "scripts/gate.luau"}));
  h.ws.requests.clear();
  h.ws.open_kept_files();
  EXPECT_TRUE(h.ws.requests.empty()) << "once";
}

// The file changed after its edits were kept (another program wrote it
// while this one was not running): the edits come back over the file's new
// text only as the person's choice, as for a change on disk while open.
TEST_F(KeptText, EditsOfATextTheFileNoLongerHoldsComeBackAsAChangeOnDisk) {
  {
    WorkspaceHarness before;
    CodeDocument& d = before.open("scripts/door.luau", "-- door\n");
    ASSERT_TRUE(d.set_text("-- door\nlocal open = true\n", before.t));
    before.open("scripts/gate.luau", "-- gate\n");
    ASSERT_TRUE(before.ws.documents[1].set_text("-- gate\nlocal shut = true\n", before.t));
    EXPECT_TRUE(keep_unsaved_text(before.ws.documents, root).empty());
  }
  ASSERT_TRUE(fs::exists(root / ".halvern" / "unsaved-base" / "scripts" / "door.luau"));
  // An earlier version kept no hash: its text comes back as before.
  put_kept("scripts/old.luau", "-- old, edited\n");

  WorkspaceHarness after;
  after.ws.root = root.string();
  after.open("scripts/door.luau", "-- door\n");
  after.open("scripts/gate.luau", "-- gate, changed elsewhere\n");
  after.open("scripts/old.luau", "-- old, changed elsewhere\n");
  after.ws.take_back_kept_text();
  const CodeDocument& door = after.ws.documents[0];
  const CodeDocument& gate = after.ws.documents[1];
  const CodeDocument& old = after.ws.documents[2];
  EXPECT_EQ(door.text.str(), "-- door\nlocal open = true\n");
  EXPECT_FALSE(door.changed_on_disk) << "the file is as the edits found it";
  EXPECT_EQ(gate.text.str(), "-- gate\nlocal shut = true\n");
  EXPECT_TRUE(gate.dirty);
  EXPECT_TRUE(gate.changed_on_disk) << "the edits would go over the file's change unasked";
  EXPECT_EQ(old.text.str(), "-- old, edited\n");
  EXPECT_FALSE(old.changed_on_disk);
  EXPECT_TRUE(fs::exists(root / ".halvern" / "unsaved-base" / "scripts" / "gate.luau")) << "kept with its text";
}

// Taken back, the text stays kept as it was until the document is saved,
// its edits are dropped or the text is kept again: the program may die
// again at any moment, before its next turn of keeping text comes.
TEST_F(KeptText, TextTakenBackStaysKeptUntilSavedDroppedOrKeptAgain) {
  constexpr std::string_view kEdited = "-- spin\n-- EDIT1 hello\n";
  struct Case {
    const char* name;
    std::function<void(WorkspaceHarness&, CodeDocument&)> then;
    std::string left;  // the kept text afterwards; empty when none
  };
  const std::vector<Case> cases = {
      {"the program dies at once", [](WorkspaceHarness&, CodeDocument&) {}, std::string(kEdited)},
      {"typed on, before the next turn",
       [](WorkspaceHarness& h, CodeDocument& d) { ASSERT_TRUE(d.set_text("-- spin\n-- EDIT2\n", h.t)); },
       std::string(kEdited)},
      {"typed on, at the next turn",
       [](WorkspaceHarness& h, CodeDocument& d) {
         ASSERT_TRUE(d.set_text("-- spin\n-- EDIT2\n", h.t));
         h.advance(kKeepTextEvery);
         h.ws.keep_text_aside();
       },
       "-- spin\n-- EDIT2\n"},
      {"saved",
       [](WorkspaceHarness& h, CodeDocument& d) {
         h.ws.mark_saved(reply::Saved{d.path, d.text, d.text.str()}, std::nullopt, false);
         h.ws.keep_text_aside();
       },
       ""},
      {"undone to the file's text",
       [](WorkspaceHarness& h, CodeDocument& d) {
         ASSERT_TRUE(d.undo(h.t));
         h.ws.keep_text_aside();
       },
       ""},
      {"Don't Save", [](WorkspaceHarness& h, CodeDocument&) { drop_kept_text(h.ws.documents, h.ws.root.value()); },
       ""},
      {"closed without saving", [](WorkspaceHarness& h, CodeDocument&) { h.ws.close_document(0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / ".halvern");
    {
      WorkspaceHarness before;
      ASSERT_TRUE(before.open("scripts/spin.luau", "-- spin\n").set_text(kEdited, before.t));
      ASSERT_TRUE(keep_unsaved_text(before.ws.documents, root).empty());
    }
    {
      // The program that brings the text back has kept text a moment
      // before the file's reply, so its next turn is seconds away.
      WorkspaceHarness after;
      after.ws.root = root.string();
      after.ws.keep_text_aside();
      after.advance(std::chrono::seconds(1));
      CodeDocument& d = after.open("scripts/spin.luau", "-- spin\n");
      after.ws.take_back_kept_text();
      after.ws.keep_text_aside();
      ASSERT_EQ(d.text.str(), kEdited);
      after.advance(std::chrono::seconds(1));
      c.then(after, d);
      after.ws.keep_text_aside();
    }  // and dies
    if (c.left.empty()) {
      EXPECT_FALSE(fs::exists(kept("scripts/spin.luau")));
      EXPECT_FALSE(fs::exists(root / ".halvern" / "unsaved-base" / "scripts" / "spin.luau"));
      continue;
    }
    EXPECT_EQ(kept_text("scripts/spin.luau"), c.left);
    WorkspaceHarness next;
    next.ws.root = root.string();
    const CodeDocument& d = next.open("scripts/spin.luau", "-- spin\n");
    next.ws.take_back_kept_text();
    EXPECT_EQ(d.text.str(), c.left) << "brought back again";
    EXPECT_FALSE(d.changed_on_disk);
  }
}

// Edits made on a text the file no longer holds, brought back and not yet
// chosen between: a crash before the choice asks again, rather than lay
// them over the file's change.
TEST_F(KeptText, EditsOverAChangedFileAreAskedAboutAgainAfterACrash) {
  {
    WorkspaceHarness before;
    ASSERT_TRUE(before.open("scripts/gate.luau", "-- gate\n").set_text("-- gate\nlocal shut = true\n", before.t));
    ASSERT_TRUE(keep_unsaved_text(before.ws.documents, root).empty());
  }
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    WorkspaceHarness after;
    after.ws.root = root.string();
    after.ws.keep_text_aside();
    CodeDocument& gate = after.open("scripts/gate.luau", "-- gate, changed elsewhere\n");
    after.ws.take_back_kept_text();
    EXPECT_EQ(gate.text.str(), "-- gate\nlocal shut = true\n");
    EXPECT_TRUE(gate.changed_on_disk);
    after.advance(kKeepTextEvery);
    after.ws.keep_text_aside();
  }
}

TEST_F(KeptText, WhileTheProgramRunsTheTextIsKeptAsItChangesAndGoesWhenNothingIsUnsaved) {
  WorkspaceHarness h;
  h.ws.root = root.string();
  CodeDocument& notes = h.open("notes.txt", "");
  h.ws.keep_text_aside();
  EXPECT_FALSE(fs::exists(kept("notes.txt"))) << "a saved document keeps nothing";
  // Typed, and kept at the next turn.
  const auto typed_and_kept = [&](std::string_view text) {
    ASSERT_TRUE(notes.set_text(text, h.t));
    h.advance(kKeepTextEvery);
    h.ws.keep_text_aside();
    EXPECT_EQ(kept_text("notes.txt"), text);
  };
  typed_and_kept("one");
  ASSERT_TRUE(notes.set_text("one two", h.t));
  const auto half = std::chrono::milliseconds(kKeepTextEvery) / 2;
  h.advance(half);
  h.ws.keep_text_aside();
  EXPECT_EQ(kept_text("notes.txt"), "one") << "kept again only every few seconds";
  h.advance(half);
  h.ws.keep_text_aside();
  EXPECT_EQ(kept_text("notes.txt"), "one two");

  // Saved: nothing kept, in the same frame as the save's answer.
  h.ws.mark_saved(reply::Saved{"notes.txt", notes.text, "one two"}, std::nullopt, false);
  ASSERT_FALSE(notes.dirty);
  h.ws.keep_text_aside();
  EXPECT_FALSE(fs::exists(kept("notes.txt")));

  // Edited back to the file's text: nothing kept either.
  typed_and_kept("one two three");
  ASSERT_TRUE(notes.set_text("one two", h.t));
  ASSERT_FALSE(notes.dirty);
  h.ws.keep_text_aside();
  EXPECT_FALSE(fs::exists(kept("notes.txt")));

  // Closed without saving: nothing kept.
  typed_and_kept("draft");
  h.ws.close_document(0);
  EXPECT_FALSE(fs::exists(kept("notes.txt")));
  EXPECT_FALSE(fs::exists(root / ".halvern" / "unsaved-base" / "notes.txt"));
}

TEST_F(KeptText, AfterDontSaveNothingIsKept) {
  WorkspaceHarness h;
  h.ws.root = root.string();
  CodeDocument& a = h.open("a.luau", "x\n");
  ASSERT_TRUE(a.set_text("y\n", h.t));
  h.ws.keep_text_aside();
  ASSERT_TRUE(fs::exists(kept("a.luau")));
  drop_kept_text(h.ws.documents, root);
  EXPECT_FALSE(fs::exists(kept("a.luau")));
  EXPECT_TRUE(a.dirty) << "the document itself is left as it is";
}

TEST_F(KeptText, TextLikeTheFilesIsTakenOutWithoutAWord) {
  put_kept("a.json", "{}\n");
  WorkspaceHarness h;
  h.ws.root = root.string();
  h.open("a.json", "{}\n");
  h.ws.take_back_kept_text();
  EXPECT_FALSE(h.ws.documents[0].dirty);
  EXPECT_EQ(h.notice(), "(none)");
  EXPECT_FALSE(fs::exists(kept("a.json")));
}

TEST_F(KeptText, NeverWrittenThroughALink) {
  const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
  fs::create_directories(outside);
  fs::create_symlink(outside, root / ".halvern");
  WorkspaceHarness h;
  CodeDocument& d = h.open("a.luau", "x\n");
  ASSERT_TRUE(d.set_text("y\n", h.t));
  const std::vector<std::string> failures = keep_unsaved_text(h.ws.documents, root);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("a.luau: its unsaved edits could not be kept: ")) << failures[0];
  EXPECT_TRUE(fs::is_empty(outside)) << "written through the link";
  fs::remove_all(outside);
}

}  // namespace
}  // namespace hv::code
