// The Workshop's unsaved text kept aside so that it outlives the program:
// for the documents with unsaved changes only, every few seconds while the
// text changes, gone as soon as a document is saved, back to its file's
// text or closed; taken back when the file opens (once the project's folder
// is known) as an edit that undo takes back to the file as saved; never
// written through a link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
  EXPECT_FALSE(fs::exists(kept("scripts/door.luau"))) << "taken back once";
  ASSERT_TRUE(door.undo(after.t));
  EXPECT_EQ(door.text.str(), "-- door\n");
  EXPECT_FALSE(door.dirty) << "undo shows the file as saved";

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
  EXPECT_FALSE(fs::exists(root / ".halvern" / "unsaved-base" / "scripts" / "gate.luau")) << "taken out with its text";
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
