// editor.json: its reader's checks and messages, the writer's exact text,
// where it lies, and what a refused or unwritable file does in a run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "editor/prefs/prefs_file.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

// The messages are compared whole, since they are what the person sees. The column is where
// reading stopped: in {"layout": "wide"} the closing quote of "wide" is the 17th character.
TEST(PrefsReader, AcceptedAndRefusedFiles) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  };
  // The upper bound of ui_scale belongs to the range, as 3 is accepted. null means unset for
  // single optional values such as ui_scale, but is refused for docks as a whole and for
  // reduced_motion. Checks stop at the first bad value, so rotate is named although scale is bad
  // too. 1e39 is beyond a float and arrives as inf. hints_done and steps are accepted in any of
  // the shapes tried here.
  const Case cases[] = {
      {R"({"layout": "full"})", nullptr},
      {R"( {"ui_scale": 3} )", nullptr},
      {R"({"ui_scale": null, "docks": {"left": 300}})", nullptr},
      {R"({"agent": {"effort": ""}})", nullptr},
      {R"({"hints_done": {"a": [1]}, "steps": 4})", nullptr},
      {R"({"ui_scale": 3.5})", "ui_scale must be from 0.5 to 3, not 3.5"},
      {R"({"ui_scale": 0.25})", "ui_scale must be from 0.5 to 3, not 0.25"},
      {R"({"snap": {"move": 0}})", "snap.move must be a number above 0, not 0"},
      {R"({"snap": {"rotate": -15, "scale": 0}})", "snap.rotate must be a number above 0, not -15"},
      {R"({"snap": {"scale": 1e39}})", "snap.scale must be a number above 0, not inf"},
      {R"({"agent": {"effort": "High"}})", "agent.effort \"High\" is not one of \"\", low, medium, high, xhigh, max"},
      {R"({"agent": {"effort": "ultra"}})", "agent.effort \"ultra\" is not one of \"\", low, medium, high, xhigh, max"},
      {R"({"layout": "wide"})", "unknown variant `wide`, expected `simple` or `full` at line 1 column 17"},
      {R"({"docks": {"top": 1}})",
       "unknown field `top`, expected one of `left`, `right`, `agent`, `bottom` at line 1 column 16"},
      {R"({"colour": 1})",
       "unknown field `colour`, expected one of `layout`, `docks`, `panels`, `ui_scale`, `reduced_motion`, "
       "`seam_pills`, `snap`, `agent`, `trusted_code_folders`, `hints_done`, `steps` at line 1 column 9"},
      {R"({"layout": "full", "layout": "simple"})", "duplicate field `layout` at line 1 column 27"},
      {R"({"docks": null})", "invalid type: null, expected struct DockSizes at line 1 column 14"},
      {R"({"reduced_motion": null})", "invalid type: null, expected a boolean at line 1 column 23"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const Case& c : cases) {
    Result<Prefs> p = parse_prefs(c.text);
    if (!c.error) {
      // The message after << is built just when the check fails, so error() isn't called on a
      // result that holds preferences.
      EXPECT_TRUE(p) << c.text << ": " << p.error().message;
      continue;
    }
    // Must end the test on failure, because the next line reads an error that an accepted file
    // doesn't have.
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().message, c.error) << c.text;
  }
  // A key the file leaves out keeps its default: seam_pills stays on and the dock sizes stay
  // unset.
  const Prefs full = *parse_prefs(R"({"layout": "full"})");
  EXPECT_EQ(full.layout, EditorLayout::Full);
  EXPECT_TRUE(full.seam_pills);
  EXPECT_FALSE(full.docks.left || full.docks.right || full.docks.agent || full.docks.bottom);
}

// Filled so that each way of writing shows up: whole and broken numbers, a very small one, quotes
// to escape, enum values, a list, and optional fields left unset.
Prefs sample() {
  Prefs p;
  p.layout = EditorLayout::Full;
  p.docks.left = 280;
  p.docks.agent = 512.5f;
  p.panels.docs_nav = 1e-7f;
  p.ui_scale = 1.25f;
  p.reduced_motion = true;
  p.snap.rotate = 0.1f;
  p.agent.model = "model \"x\"";
  p.agent.effort = "high";
  p.agent.permissions = Permissions::Auto;
  p.agent.web = false;
  p.agent.replies = Replies::Technical;
  p.trusted_code_folders = {"/home/a/game", "c:/x"};
  return p;
}

// Whole floats keep a ".0", others get the shortest digits that lead back to the same float, so
// 0.1f is 0.1 and not 0.10000000149. Unset values are written as null, which the reader takes as
// unset again.
constexpr const char* kSampleText = R"({
  "layout": "full",
  "docks": {
    "left": 280.0,
    "right": null,
    "agent": 512.5,
    "bottom": null
  },
  "panels": {
    "code_explorer": null,
    "code_debug": null,
    "code_problems": null,
    "docs_nav": 1e-7,
    "docs_outline": null
  },
  "ui_scale": 1.25,
  "reduced_motion": true,
  "seam_pills": true,
  "snap": {
    "move": null,
    "rotate": 0.1,
    "scale": null
  },
  "agent": {
    "model": "model \"x\"",
    "effort": "high",
    "permissions": "auto",
    "web": false,
    "replies": "technical"
  },
  "trusted_code_folders": [
    "/home/a/game",
    "c:/x"
  ]
})";

TEST(PrefsWriter, TheTextInDeclaredOrderWithoutALastLineBreak) {
  EXPECT_EQ(prefs_text(sample()), kSampleText);
  Prefs with_extras = sample();
  with_extras.hints_done = testing::parse(R"({"a": 1})");
  EXPECT_EQ(prefs_text(with_extras), kSampleText) << "hints_done and steps are never written";
  // Reading the text back must give equal preferences; a field that the writer or the reader
  // forgot would show up here.
  Result<Prefs> back = parse_prefs(kSampleText);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, sample());
  EXPECT_TRUE(prefs_text(Prefs{}).find("\"trusted_code_folders\": []\n}") != std::string::npos);
  Prefs odd;
  // JSON has no infinity, so the value becomes null. The reader accepts null here as unset,
  // whereas a bare "inf" would make the whole file unreadable.
  odd.ui_scale = std::numeric_limits<float>::infinity();
  odd.docks.bottom = 1e20f;
  EXPECT_NE(prefs_text(odd).find("\"ui_scale\": null"), std::string::npos);
  EXPECT_NE(prefs_text(odd).find("\"bottom\": 1e20"), std::string::npos);
}

TEST(AgentPrefs, HandedToTheChat) {
  EditorState s;
  // Cleared so that the first session starts without a saved model or effort and the changes below
  // come from apply_agent_prefs_to.
  s.prefs.agent.model = s.prefs.agent.effort = std::nullopt;
  s.start_chat_session(std::make_shared<testing::StubAgentHost>());
  ASSERT_TRUE(s.chat);
  ChatSession& chat = *s.chat;
  // Guards models[1] below. The second model is used because index 0 could also be a value nobody
  // set.
  ASSERT_GE(chat.models.size(), 2u);
  AgentPrefs p;
  p.model = chat.models[1].id;
  p.effort = "xhigh";
  p.permissions = Permissions::Auto;
  p.web = false;
  p.replies = Replies::Technical;
  apply_agent_prefs_to(p, chat);
  EXPECT_EQ(chat.model_index, 1u);
  EXPECT_FALSE(chat.wanted_model);
  // The position in the effort list, whose first entry is the empty one: "", low, medium, high,
  // xhigh. An unknown word such as "ultra" below finds no position and leaves the 4 in place.
  EXPECT_EQ(chat.effort, 4u);
  EXPECT_TRUE(chat.allow_all);
  EXPECT_FALSE(chat.web);
  EXPECT_TRUE(chat.technical_replies);
  AgentPrefs later;
  // The unknown model doesn't touch the one in use: model_index stays at 1 and the name is kept
  // aside in wanted_model.
  later.model = "a model of no list";
  later.effort = "ultra";
  apply_agent_prefs_to(later, chat);
  EXPECT_EQ(chat.model_index, 1u);
  EXPECT_EQ(chat.wanted_model, "a model of no list") << "a model the list lacks waits for a list that has it";
  EXPECT_EQ(chat.effort, 4u);
  EXPECT_FALSE(chat.web) << "an absent value leaves the chat's";

  // A new session takes the saved settings at once.
  s.prefs.agent = p;
  s.start_chat_session(std::make_shared<testing::StubAgentHost>());
  // Read through s.chat, as the reference above was bound to the first session.
  EXPECT_EQ(s.chat->effort, 4u);
  EXPECT_TRUE(s.chat->allow_all);
}

// Gives each test an empty config folder of its own and points XDG_CONFIG_HOME at it, so the
// preferences of the person running the tests are neither read nor overwritten. The process number
// in the name keeps test runs side by side apart, and SetUp clears what an earlier run with the
// same number may have left.
class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-editor-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_.set("XDG_CONFIG_HOME", dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Spelled out here and not taken from editor_prefs_path, so that the first test can check that
  // function against it.
  fs::path file() const { return dir_ / "Halvern Engine" / "config" / "editor.json"; }
  std::string notice(const EditorState& s) const { return s.notice ? s.notice->text : ""; }

  fs::path dir_;
  ScopedEnv env_;
};

// A missing file is no error: there is no notice, and prefs_path is set all the same, which is
// what lets the later save create the file.
TEST_F(PrefsFile, AMissingFileGivesTheDefaultsAndTheFirstSaveMakesIt) {
  EXPECT_EQ(editor_prefs_path(), file());
  EditorState s;
  s.load_editor_prefs();
  EXPECT_EQ(s.prefs, Prefs{});
  EXPECT_EQ(s.prefs_path, file());
  EXPECT_FALSE(s.notice);
  s.prefs.docks.left = 300;
  // The temporary is made new: a link planted at its name is not written through.
  fs::create_directories(file().parent_path());
  const fs::path elsewhere = dir_ / "elsewhere";
  ASSERT_TRUE(write_file_atomic(elsewhere, "kept"));
  // The link sits exactly where the save puts its temporary file. Writing through it would replace
  // the word "kept" in the other file.
  fs::create_symlink(elsewhere, file().string() + ".tmp");
  s.save_editor_layout();
  EXPECT_FALSE(s.notice);
  Prefs want;
  want.docks.left = 300;
  EXPECT_EQ(read_file(file()).value_or(""), prefs_text(want));
  EXPECT_EQ(read_file(elsewhere).value_or(""), "kept");
  // symlink_status looks at the link itself, so one left behind would be found even if its target
  // were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file().string() + ".tmp")));
}

TEST_F(PrefsFile, AFileThatIsReadGivesItsValuesToTheEditor) {
  // Nothing has made the folders above the file yet; write_file_atomic has to do so.
  ASSERT_TRUE(write_file_atomic(file(), R"({"snap": {"move": 2, "scale": 0.5}, "panels": {"code_debug": 90},
                                           "trusted_code_folders": ["/g"], "agent": {"web": false}})"));
  EditorState s;
  s.load_editor_prefs();
  EXPECT_FALSE(s.notice);
  EXPECT_EQ(s.snap_move, 2);
  EXPECT_EQ(s.snap_rotate, 15) << "a step the file leaves out keeps the gizmo's own";
  EXPECT_EQ(s.snap_scale, 0.5f);
  EXPECT_EQ(s.code_panel_sizes.code_debug, 90);
  EXPECT_EQ(s.trusted_folders, (std::vector<std::string>{"/g"}));
  // The file's steps go back as they came.
  s.save_editor_layout();
  // rotate goes back as null although the editor uses 15. Writing the 15 would turn a default into
  // a choice of the person's.
  EXPECT_NE(read_file(file()).value_or("").find("\"move\": 2.0,\n    \"rotate\": null,\n    \"scale\": 0.5"),
            std::string::npos);
}

// Covers a value out of range, an unknown key and bytes that are no text. In each case prefs_path
// is cleared, so later saves have nowhere to write and the person's file stays as it was, ready to
// be mended by hand.
TEST_F(PrefsFile, ARefusedFileIsSaidAndNotWrittenInThatRun) {
  struct Case {
    const char* text;
    const char* said;
  };
  const Case cases[] = {
      {R"({"ui_scale": 3.5})", "ui_scale must be from 0.5 to 3, not 3.5"},
      {R"({"docks": {"top": 1}})", "unknown field `top`"},
      {"\xff\xfe", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_file_atomic(file(), c.text));
    EditorState s;
    s.load_editor_prefs();
    EXPECT_TRUE(notice(s).starts_with("Preferences not read: " + file().string() + ": ")) << notice(s);
    EXPECT_NE(notice(s).find(c.said), std::string::npos) << notice(s);
    EXPECT_EQ(s.notice->kind, NoticeKind::Error);
    EXPECT_FALSE(s.prefs_path);
    // A real change, so that a save that did write would leave different bytes behind.
    s.prefs.docks.left = 400;
    s.save_editor_layout();
    EXPECT_EQ(read_file(file()).value_or(""), c.text);
  }
}

TEST_F(PrefsFile, WithoutAHomeNothingIsReadOrSaved) {
  // A file that would be accepted lies at the usual place, so the Simple layout below shows that
  // no path means no reading, not a fall back to that place.
  ASSERT_TRUE(write_file_atomic(file(), R"({"layout": "full"})"));
  EditorState s;
  s.load_editor_prefs_from(std::nullopt);
  EXPECT_EQ(s.prefs.layout, EditorLayout::Simple);
  EXPECT_FALSE(s.prefs_path);
  EXPECT_FALSE(s.notice);
  s.save_editor_layout();
  EXPECT_EQ(read_file(file()).value_or(""), R"({"layout": "full"})");
}

TEST_F(PrefsFile, AFolderThatCannotBeMadeIsSaidAtEachSave) {
  EditorState s;
  // Loaded while nothing is in the way, so the path is known. The obstacle comes afterwards and
  // hits just the saving.
  s.load_editor_prefs();
  ASSERT_EQ(s.prefs_path, file());
  // A plain file under the folder's name makes it impossible to create config inside it.
  ASSERT_TRUE(write_file_atomic(dir_ / "Halvern Engine", "a file where the folder goes"));
  s.prefs.layout = EditorLayout::Full;
  s.save_editor_layout();
  EXPECT_TRUE(notice(s).starts_with("Editor preferences not saved: " + file().string() + ": ")) << notice(s);
  EXPECT_EQ(s.prefs.layout, EditorLayout::Full) << "the editor keeps working with the new values";
  // Cleared so that the second notice can't be the first one still standing. Unlike a refused
  // file, a failed save keeps the path, and the next save tries again.
  s.notice.reset();
  s.save_editor_layout();
  EXPECT_TRUE(s.notice);
}

}  // namespace
}  // namespace hv::editor
