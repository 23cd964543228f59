// What the Agent panel computes without drawing: file kinds, tool call
// summaries and cuts, change descriptions, attachment blocks and the
// copies they make, the panel actions the transcript's views queue, and
// the file dialog through a stand-in picker.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/panel_action.h"
#include "editor/agent_panel/tool_rows.h"
#include "editor/agent_panel/tool_summary.h"
#include "editor/chat/chat_session.h"
#include "editor/tests/stub_agent_host.h"
#include "editor/values/file_kind.h"
#include "json/text/reader.h"

namespace hv::editor::panel_tests {
namespace {

namespace fs = std::filesystem;

// Input that does not parse adds a test failure naming the text, then yields a default value. The
// test therefore runs on instead of dereferencing an empty result.
json::Value json_of(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The last extension decides the kind, in either case: "Script.LUAU" is text and "two.tar.gz" is
// judged by "gz". A leading dot does not start an extension, so ".bashrc" has none while
// ".hidden.txt" is text. Names ending in a dot or slash, and an extension that is not valid UTF-8,
// fall to Other.
TEST(FileKinds, ByTheExtensionInLowerCase) {
  const struct {
    const char* path;
    FileKind kind;
  } cases[] = {
      {"a/notes.md", FileKind::Text},     {"Script.LUAU", FileKind::Text},   {"x.json", FileKind::Text},
      {"w.wgsl", FileKind::Text},         {"page.html", FileKind::Text},     {"ship.glb", FileKind::Model},
      {"ship.GLTF", FileKind::Model},     {"sky.hdr", FileKind::Image},      {"t.KTX2", FileKind::Image},
      {"a.jpeg", FileKind::Image},        {"hit.flac", FileKind::Audio},     {"m.ogg", FileKind::Audio},
      {"archive.zip", FileKind::Other},   {"README", FileKind::Other},       {"trailing.", FileKind::Other},
      {".bashrc", FileKind::Other},       {"..", FileKind::Other},           {"dir/", FileKind::Other},
      {"bad.\xff\xfe", FileKind::Other},  {"two.tar.gz", FileKind::Other},   {".hidden.txt", FileKind::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(file_kind_for_path(c.path), c.kind) << c.path;
}

// The state stays at the default of ToolCall. Tests that depend on a state set it afterwards, as
// ChangeTest::tool does.
ToolCall call(std::string name, std::string_view input) {
  ToolCall c;
  c.name = std::move(name);
  c.input = json_of(input);
  return c;
}

TEST(ToolCallSummary, NameAndOneDetailOfTheInput) {
  const struct {
    const char* name;
    const char* input;
    const char* summary;
  } cases[] = {
      {"read_file", R"({"path":"scripts/a.luau"})", "read_file scripts/a.luau"},
      {"read_file", R"("text")", "read_file"},
      {"read_file", R"([1,2])", "read_file"},
      {"read_file", "null", "read_file"},
      {"search", R"({"path":3,"query":"trees"})", "search trees"},
      {"fetch", R"({"query":3,"url":"https://x"})", "fetch"},
      {"fetch", R"({"query":3,"url":"https://x","name":"n"})", "fetch n"},
      {"fetch", R"({"url":"https://x"})", "fetch https://x"},
      {"get", R"({"id":7})", "get #7"},
      {"get", R"({"id":-1,"name":"Box"})", "get Box"},
      {"get", R"({"id":7.5,"name":"Box"})", "get Box"},
      {"get", R"({})", "get"},
      {"set", R"({"name":"Lamp","id":3})", "set #3"},
      {"set", R"({"name":"Lamp","position":[1,2,3],"color":"#fff"})", "set Lamp color, position"},
      {"set", R"({"id":3,"b":1,"a":2})", "set #3 a, b"},
  };
  // The input is printed on a mismatch because several rows share a tool name.
  for (const auto& c : cases) EXPECT_EQ(tool_call_summary(call(c.name, c.input)), c.summary) << c.input;
}

// The limit applies to the kept characters; the three dots come on top of it. A text of exactly
// 240 characters is returned unchanged, and one of 241 becomes 240 plus the dots.
TEST(CutToChars, CountsCharactersNotBytes) {
  EXPECT_EQ(cut_to_chars(std::string(240, 'a'), 240), std::string(240, 'a'));
  EXPECT_EQ(cut_to_chars(std::string(241, 'a'), 240), std::string(240, 'a') + "...");
  std::string wide;
  for (int i = 0; i < 241; ++i) wide += "\xC3\xA9";  // é
  // The 241 characters take two bytes each, 482 in all. Keeping 240 of them means 480 bytes; a cut
  // by bytes would stop after 120 characters.
  const std::string cut = cut_to_chars(wide, 240);
  EXPECT_EQ(cut, wide.substr(0, 480) + "...");
  EXPECT_EQ(cut_to_chars("", 3), "");
}

// The caption keeps the first word of each summary and then drops a name equal to the one just
// before it. "A x", "A y", "B" gives "A, B", while the A after a B is listed again, so the caption
// still shows the order of the work.
TEST(ToolNamesCaption, DropsRepeatsInARowOnly) {
  EXPECT_EQ(tool_names_caption({"A x", "A y", "B"}), "A, B");
  EXPECT_EQ(tool_names_caption({"A x", "B", "A z"}), "A, B, A");
  EXPECT_EQ(tool_names_caption({"set Box position"}), "set");
}

// The helpers push entries and change records straight into the session, so the rules are tested
// without running a turn or a tool.
class ChangeTest : public ::testing::Test {
 protected:
  ChatSession chat{std::make_shared<editor::testing::StubAgentHost>()};
  // Returns the index of the new entry in the transcript, which is what a change record stores as
  // its tool_index.
  std::size_t tool(std::string name, std::string_view input, ToolCallState state = ToolCallState::Done) {
    ChatEntry e;
    e.kind = EntryKind::Tool;
    e.call = call(std::move(name), input);
    e.call.state = state;
    chat.transcript.push_back(std::move(e));
    return chat.transcript.size() - 1;
  }
  // The reference is to the newest record. The callers finish filling it in before they add
  // another, so none of them relies on it staying valid after a later push_back.
  ChangeRecord& change(ChangeRecordKind kind, std::size_t tool_index, bool undo = false) {
    ChangeRecord r;
    r.kind = kind;
    r.tool_index = tool_index;
    // The tests look at whether an undo command is present, not at what it holds. A record without
    // one cannot be reverted.
    if (undo) r.undo = UndoCommand{"set", json_of(R"({"id":1})")};
    chat.changes.push_back(std::move(r));
    return chat.changes.back();
  }
};

// The transcript is empty here although the records name entry 0, so these kinds must be described
// from the record alone. FileWritten, which reads the text of its call, has a test of its own.
TEST_F(ChangeTest, DescriptionsByKind) {
  ChangeRecord& changed = change(ChangeRecordKind::EntityChanged, 0);
  changed.name = "Box";
  changed.changed_keys = {"color", "position"};
  ChangeRecord& added = change(ChangeRecordKind::EntityAdded, 0);
  added.name = "#7";
  ChangeRecord& removed = change(ChangeRecordKind::EntityRemoved, 0);
  removed.name = "entities";
  // A command has no entity name. Its title is the command word, and this is the kind here whose
  // title is set in monospace.
  ChangeRecord& ran = change(ChangeRecordKind::CommandRun, 0);
  ran.call.command = "play";
  // Calls that failed after doing part of their work.
  ChangeRecord& failed_eval = change(ChangeRecordKind::CommandRun, 0);
  failed_eval.call.command = "eval";
  failed_eval.call_failed = true;
  ChangeRecord& failed_add = change(ChangeRecordKind::EntityAdded, 0);
  failed_add.name = "Half";
  failed_add.call_failed = true;
  const struct {
    std::size_t index;
    ChangeDescription want;
  } cases[] = {
      {0, {"Box", "color, position", 0xF097, false}},
      {1, {"#7", "new entity", 0xE145, false}},
      {2, {"entities", "removed", 0xE92E, false}},
      {3, {"play", "ran", 0xE80B, true}},
      {4, {"eval", "ran, then failed", 0xE80B, true}},
      {5, {"Half", "new entity; the call failed", 0xE145, false}},
  };
  // The index in a row is the order in which the records were added above, so a new record belongs
  // at the end.
  for (const auto& c : cases) {
    const ChangeDescription d = describe_change(chat.changes[c.index], chat);
    EXPECT_EQ(d.title, c.want.title);
    EXPECT_EQ(d.detail, c.want.detail);
    EXPECT_EQ(d.icon, c.want.icon);
    EXPECT_EQ(d.monospace_title, c.want.monospace_title);
  }
}

// A line break ends a line and does not open another: "1\r\n2\n" has two lines, "\n" has one and
// an empty text has none. When the text is absent or not a string there is nothing to count, and
// the detail is just "written".
TEST_F(ChangeTest, AWrittenFileCountsTheLinesOfItsText) {
  const struct {
    const char* input;
    const char* detail;
  } cases[] = {
      {R"({"path":"a.luau","text":"1\n2\n3\n4\n5\n6"})", "written, 6 lines"},
      {R"({"path":"a.luau","text":"1\r\n2\n"})", "written, 2 lines"},
      {R"({"path":"a.luau","text":"\n"})", "written, 1 lines"},
      {R"({"path":"a.luau","text":""})", "written, 0 lines"},
      {R"({"path":"a.luau","text":5})", "written"},
      {R"({"path":"a.luau"})", "written"},
  };
  for (const auto& c : cases) {
    // Both lists are emptied so that the new call is entry 0 and the new record is the only one.
    chat.transcript.clear();
    chat.changes.clear();
    ChangeRecord& r = change(ChangeRecordKind::FileWritten, tool("write_file", c.input));
    r.path = "a.luau";
    const ChangeDescription d = describe_change(r, chat);
    EXPECT_EQ(d.title, "a.luau");
    EXPECT_EQ(d.detail, c.detail) << c.input;
    EXPECT_TRUE(d.monospace_title);
  }
  // A record whose tool index lies outside the transcript, or names no tool entry.
  ChangeRecord outside;
  outside.kind = ChangeRecordKind::FileWritten;
  // The last case left one entry in the transcript, so 99 is well past its end. The lookup has to
  // give up quietly and leave out the count.
  outside.tool_index = 99;
  EXPECT_EQ(describe_change(outside, chat).detail, "written");
  // A carriage return is removed only as part of a line end. One in the middle of a line stays, so
  // "b\rc" is a single line.
  EXPECT_EQ(text_lines("a\r\nb\rc\n"), (std::vector<std::string_view>{"a", "b\rc"}));
}

// A revert needs an undo command, a state that still allows it and no running turn. A keep works
// on pending and failed records but cannot bring back a reverted one. Requests that do not qualify
// are ignored without an error.
TEST_F(ChangeTest, KeepAndRevertActOnlyWhereTheyMay) {
  change(ChangeRecordKind::EntityChanged, 0, true);   // 0 pending, undoable
  change(ChangeRecordKind::EntityChanged, 0, false);  // 1 pending, no undo
  change(ChangeRecordKind::EntityChanged, 0, true).state = ReviewState::Failed;  // 2
  chat.changes[2].revert_error = "no such entity";
  change(ChangeRecordKind::EntityChanged, 0, true).state = ReviewState::Reverted;  // 3
  const PanelContext context;

  // While a turn runs, neither the single revert nor the one for all changes may touch a record or
  // the queue, even though record 0 could be undone.
  chat.turn_running = true;
  apply_panel_actions(chat, {PanelAction::at(PanelTag::RevertChange, 0), PanelAction::plain(PanelTag::RevertAllChanges)},
                      context);
  EXPECT_EQ(chat.changes[0].state, ReviewState::Pending);
  EXPECT_TRUE(chat.revert_queue.empty());

  chat.turn_running = false;
  // Four requests, one of which qualifies. Record 1 has no undo, record 3 is already reverted and
  // 40 lies outside the list. Record 2 failed before but has an undo, so it may be tried again.
  apply_panel_actions(chat, {PanelAction::at(PanelTag::RevertChange, 1), PanelAction::at(PanelTag::RevertChange, 3),
                             PanelAction::at(PanelTag::RevertChange, 40), PanelAction::at(PanelTag::RevertChange, 2)},
                      context);
  EXPECT_EQ(chat.changes[1].state, ReviewState::Pending);
  EXPECT_EQ(chat.changes[3].state, ReviewState::Reverted);
  // The action marks the record as Reverting and queues its index; the undo itself has not
  // finished at this point.
  EXPECT_EQ(chat.changes[2].state, ReviewState::Reverting);
  EXPECT_EQ(chat.revert_queue, (std::deque<std::size_t>{2}));

  // The state is set back by hand to stand for a revert that failed, since keeping a failed record
  // is the next thing tried.
  chat.changes[2].state = ReviewState::Failed;
  apply_panel_actions(chat, {PanelAction::at(PanelTag::KeepChange, 2), PanelAction::at(PanelTag::KeepChange, 3),
                             PanelAction::at(PanelTag::KeepChange, 9)},
                      context);
  EXPECT_EQ(chat.changes[2].state, ReviewState::Kept);
  // Keeping the change also clears the old error, so a kept record does not go on showing why its
  // revert failed.
  EXPECT_EQ(chat.changes[2].revert_error, "");
  EXPECT_EQ(chat.changes[3].state, ReviewState::Reverted);

  // Records 0 and 1 are still pending and become kept. Record 3 was reverted, and keeping
  // everything must leave it so.
  apply_panel_actions(chat, {PanelAction::plain(PanelTag::KeepAllChanges)}, context);
  EXPECT_EQ(chat.changes[0].state, ReviewState::Kept);
  EXPECT_EQ(chat.changes[1].state, ReviewState::Kept);
  EXPECT_EQ(chat.changes[3].state, ReviewState::Reverted);
}

// The first answer denies the call, which then no longer asks, so the second answer finds nothing
// to allow. Applied in another order, the same list would let the call run.
TEST_F(ChangeTest, AnswersAreAppliedInOrderAndOtherTagsAreLeftForTheTab) {
  const std::size_t asking = tool("set", R"({"id":1,"x":2})", ToolCallState::Asking);
  PanelActions rest;
  apply_panel_actions(chat,
                      {PanelAction::plain(PanelTag::Stop), PanelAction::at(PanelTag::AnswerPermission, asking, false),
                       PanelAction::at(PanelTag::AnswerPermission, asking, true), PanelAction::at(PanelTag::SelectModel, 2)},
                      {}, &rest);
  EXPECT_EQ(chat.transcript[asking].call.state, ToolCallState::Denied);
  // Tags that this function does not handle are handed back in their original order with their
  // index intact. The two answers were consumed and do not appear.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].tag, PanelTag::Stop);
  EXPECT_EQ(rest[1], PanelAction::at(PanelTag::SelectModel, 2));
}

// The paths need not exist, since attaching records a path without reading the file. Repeats are
// found by comparing paths rather than strings, so "/tmp//a.txt" is the same file as "/tmp/a.txt",
// within one call and across calls.
TEST_F(ChangeTest, AttachmentsArePastedRemovedAndNotDoubled) {
  add_attachments(chat.attachments, {"/tmp/a.txt", "/tmp//a.txt", "/tmp/b.glb"});
  add_attachments(chat.attachments, {"/tmp/a.txt"});
  ASSERT_EQ(chat.attachments.size(), 2u);
  apply_panel_actions(chat,
                      {PanelAction::with_text(PanelTag::AttachPastedText, "one"),
                       PanelAction::with_text(PanelTag::AttachPastedText, "two")},
                      {});
  // The two files do not count towards the numbers of the pasted texts, which start at 1.
  ASSERT_EQ(chat.attachments.size(), 4u);
  EXPECT_EQ(attachment_display_name(chat.attachments[2]), "pasted-1.txt");
  EXPECT_EQ(attachment_display_name(chat.attachments[3]), "pasted-2.txt");
  // Index 2 is the first pasted text and index 7 is out of range and ignored. One pasted text is
  // left when "three" arrives, so it becomes number 2. The actions run in order, and the removal
  // has to come before the paste to give this name.
  apply_panel_actions(chat,
                      {PanelAction::at(PanelTag::RemoveAttachment, 2), PanelAction::at(PanelTag::RemoveAttachment, 7),
                       PanelAction::with_text(PanelTag::AttachPastedText, "three")},
                      {});
  ASSERT_EQ(chat.attachments.size(), 4u);
  EXPECT_EQ(attachment_display_name(chat.attachments[0]), "a.txt");
  EXPECT_EQ(attachment_display_name(chat.attachments[1]), "b.glb");
  // Two texts may share a name once one is removed.
  EXPECT_EQ(attachment_display_name(chat.attachments[2]), "pasted-2.txt");
  EXPECT_EQ(attachment_display_name(chat.attachments[3]), "pasted-2.txt");
  EXPECT_EQ(chat.attachments[3].text, "three");
  // The root folder has no file name part, so the path itself is shown instead of an empty label.
  EXPECT_EQ(attachment_display_name(Attachment::file("/")), "/");
}

// Works on real files in a temporary folder. The game folder and the outside folder are siblings,
// so a path in one is never inside the other.
class AttachmentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("hv-attach-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    game = root / "game";
    outside = root / "outside";
    // Clears what an earlier run with the same name may have left, because several tests count
    // files or expect a name to be free.
    fs::remove_all(root);
    fs::create_directories(game / "scripts");
    fs::create_directories(outside);
  }
  void TearDown() override { fs::remove_all(root); }
  // Creates the parent folders as needed. The stream is a temporary that closes at the end of its
  // statement, so the bytes are in the file before the path is returned.
  fs::path write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // With with_game false the attachment is built as if no game folder were open, so there is
  // nowhere to copy the file to.
  Result<AttachmentPart> part(const fs::path& path, bool with_game = true) {
    return attachment_part(Attachment::file(path), with_game ? std::optional<fs::path>(game) : std::nullopt);
  }
  // For cases that should succeed. An error is reported with its message and gives an empty
  // string, so the comparison in the caller fails too but the test goes on.
  std::string block(const fs::path& path, bool with_game = true) {
    auto p = part(path, with_game);
    EXPECT_TRUE(p) << (p ? "" : p.error().message);
    return p ? p->content : "";
  }
  fs::path root, game, outside;
};

// Kilobytes are whole and cut off, not rounded: 1536 bytes are 1.5 KB and show as "1 KB", and one
// byte short of a megabyte is "1023 KB". Megabytes carry one decimal, so 1572864 bytes show as
// "1.5 MB".
TEST_F(AttachmentFiles, SizeTexts) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},        {1023, "1023 B"}, {1024, "1 KB"},           {1536, "1 KB"},
               {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

// Text up to the limit is put into the message between fences, while other kinds are only named
// with their size. Files in the game folder are shown relative to it, and the others by their full
// path.
TEST_F(AttachmentFiles, BlocksByKindPlaceAndSize) {
  write(game / "scripts" / "a.luau", "print(1)\n");
  write(outside / "notes.md", "# Notes");
  write(game / "models" / "ship.glb", std::string(1536, 'g'));
  write(outside / "song.ogg", std::string(1023, 's'));
  write(outside / "data.bin", std::string(1572864, 'b'));
  // These two files sit on either side of the limit: one holds exactly as many bytes as may be
  // included, the other one byte more.
  write(outside / "exact.txt", std::string(kAttachedTextBytes, 'x'));
  write(outside / "over.txt", std::string(kAttachedTextBytes + 1, 'x'));
  const std::string o = outside.string();
  // The file ends with a newline and the closing fence starts on a line of its own, hence the
  // blank line between them.
  EXPECT_EQ(block(game / "scripts" / "a.luau"), "Attached file scripts/a.luau:\n```\nprint(1)\n\n```");
  EXPECT_EQ(block(outside / "notes.md"), "Attached file " + o + "/notes.md:\n```\n# Notes\n```");
  EXPECT_EQ(block(game / "models" / "ship.glb"), "Attached model: models/ship.glb (1 KB), in the game folder");
  // Without a game folder the sound stays where it is and keeps its full path. With one it would
  // be copied, as OutsideModelsAreCopiedUnderAFreeName shows.
  EXPECT_EQ(block(outside / "song.ogg", false), "Attached sound: " + o + "/song.ogg (1023 B)");
  EXPECT_EQ(block(outside / "data.bin"), "Attached file: " + o + "/data.bin (1.5 MB, not read)");
  // Only the length is compared: the wrapper with an empty body plus the limit. This proves that
  // nothing was cut, without printing the whole text when it fails.
  EXPECT_EQ(block(outside / "exact.txt").size(), std::string("Attached file " + o + "/exact.txt:\n```\n\n```").size() +
                                                     kAttachedTextBytes);
  // One byte over the limit drops the whole text instead of shortening it. The size still reads
  // "256 KB" because the extra byte is cut off in the display.
  EXPECT_EQ(block(outside / "over.txt"), "Attached file: " + o + "/over.txt (256 KB, not read)");
  const Attachment pasted = Attachment::pasted("pasted-1.txt", "long\ntext");
  // Pasted text has no file behind it, so it needs no game folder and is included directly under
  // its given name.
  EXPECT_EQ(attachment_part(pasted, std::nullopt)->content, "Attached text pasted-1.txt:\n```\nlong\ntext\n```");
  EXPECT_EQ(attachment_part(pasted, std::nullopt)->label, "pasted-1.txt");
}

// The messages carry the full path and tell three failures apart: a file that is not there, a
// folder, and bytes that are not UTF-8 under a text extension.
TEST_F(AttachmentFiles, ErrorsNameTheFile) {
  write(outside / "bad.txt", "\xff\xfe not text");
  const std::string o = outside.string();
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {outside / "missing.txt", "could not read " + o + "/missing.txt: No such file or directory"},
      {outside, o + " is not a file"},
      {outside / "bad.txt", "could not read " + o + "/bad.txt as text: it is not UTF-8"},
  };
  for (const auto& c : cases) {
    auto p = part(c.path);
    ASSERT_FALSE(p) << c.path;
    EXPECT_EQ(p.error().message, c.error);
  }
}

// Each kind has its own subfolder: models, sounds or textures. A taken name gets a number before
// the extension, so the second ship.glb becomes ship-2.glb.
TEST_F(AttachmentFiles, OutsideModelsAreCopiedUnderAFreeName) {
  write(outside / "one" / "ship.glb", "first");
  write(outside / "two" / "ship.glb", "second");
  EXPECT_EQ(block(outside / "one" / "ship.glb"), "Attached model: models/ship.glb (5 B), copied into the game folder");
  EXPECT_EQ(block(outside / "two" / "ship.glb"), "Attached model: models/ship-2.glb (6 B), copied into the game folder");
  // A file already in the game folder is used in place. A second copy here would be ship-3.glb and
  // would also upset the file count below.
  EXPECT_EQ(block(game / "models" / "ship-2.glb"), "Attached model: models/ship-2.glb (6 B), in the game folder");
  // The contents are compared as well, because a copy that overwrote the first ship.glb would
  // still produce the right messages. The files hold no newline, so one getline reads all of each.
  std::ifstream first(game / "models" / "ship.glb"), second(game / "models" / "ship-2.glb");
  std::string a, b;
  std::getline(first, a);
  std::getline(second, b);
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "second");
  write(outside / "hit.wav", "w");
  write(outside / "wall.png", "p");
  EXPECT_EQ(block(outside / "hit.wav"), "Attached sound: sounds/hit.wav (1 B), copied into the game folder");
  EXPECT_EQ(block(outside / "wall.png"), "Attached texture: textures/wall.png (1 B), copied into the game folder");
  // Nothing but the copies is left in the folders: no temporaries.
  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(game)) entries += e.is_regular_file();
  // The four are two models, one sound and one texture. A leftover temporary file anywhere under
  // the game folder would make it five.
  EXPECT_EQ(entries, 4u);
}

TEST_F(AttachmentFiles, ACopyNeverReplacesOrLeavesAPartUnderItsName) {
  write(outside / "ship.glb", "new");
  // A name that stops being free between the look and the copy (a link
  // the copy would follow, here a dangling one) is not written through.
  fs::create_directories(game / "models");
  // The link points to a file that does not exist. A plain existence check follows the link and
  // calls the name free, and writing to it would create elsewhere.glb outside the models folder.
  fs::create_symlink(root / "elsewhere.glb", game / "models" / "ship.glb");
  EXPECT_EQ(block(outside / "ship.glb"), "Attached model: models/ship-2.glb (3 B), copied into the game folder");
  EXPECT_FALSE(fs::exists(root / "elsewhere.glb"));
  // A folder the copy cannot be written into fails without a file.
  fs::create_directories(outside / "ro");
  write(outside / "ro" / "t.png", "p");
  fs::create_directories(game / "textures");
  ::chmod((game / "textures").c_str(), 0555);
  // Root may write into a read-only folder, so the copy would succeed there. The check is skipped
  // for root.
  if (::geteuid() != 0) {
    auto p = part(outside / "ro" / "t.png");
    ASSERT_FALSE(p);
    // Only the beginning is compared, since the reason after the colon is system text.
    EXPECT_TRUE(p.error().message.starts_with("could not copy " + (outside / "ro" / "t.png").string() + " to " +
                                              (game / "textures" / "t.png").string() + ": "))
        << p.error().message;
    // A failed copy must not leave an empty or partial file behind, as the agent could take it for
    // the real one.
    EXPECT_TRUE(fs::is_empty(game / "textures"));
  }
  ::chmod((game / "textures").c_str(), 0755);
  // A game folder that cannot hold the subfolder.
  write(game / "sounds", "a file where the folder goes");
  write(outside / "s.mp3", "m");
  // A plain file named sounds blocks the folder of that name, so the failure comes from creating
  // the folder, before any copying.
  auto p = part(outside / "s.mp3");
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().message.starts_with("could not create " + (game / "sounds").string() + ": "))
      << p.error().message;
}

// Both sides are resolved through links before they are compared, so the same script is found
// whether the file or the game folder is given through the link. A file that does not exist has no
// place and gives no value.
TEST_F(AttachmentFiles, PlacesRelativeToTheGameFolder) {
  write(game / "scripts" / "a.luau", "x");
  fs::create_symlink(game, root / "link");
  EXPECT_EQ(relative_to_game_folder(game / "scripts" / "a.luau", game), "scripts/a.luau");
  EXPECT_EQ(relative_to_game_folder(root / "link" / "scripts" / "a.luau", game), "scripts/a.luau");
  EXPECT_EQ(relative_to_game_folder(game / "scripts" / "a.luau", root / "link/"), "scripts/a.luau");
  EXPECT_EQ(relative_to_game_folder(game / "scripts" / "missing.luau", game), std::nullopt);
  EXPECT_EQ(relative_to_game_folder(outside, game), std::nullopt);
  // The path of gamexyz begins with the same letters as that of game. A comparison of plain
  // strings would take the file for one inside the game folder, so whole path parts have to match.
  write(root / "gamexyz" / "f.txt", "x");
  EXPECT_EQ(relative_to_game_folder(root / "gamexyz" / "f.txt", game), std::nullopt);
}

// The file dialog through a stand-in zenity first on PATH, which writes
// its arguments beside itself and answers as the test says.
class FileDialog : public AttachmentFiles {
 protected:
  void SetUp() override {
    AttachmentFiles::SetUp();
    // PATH is replaced by this one folder, not extended. A zenity installed on the machine cannot
    // be found, and a test that writes no script has no picker at all. The script names its shell
    // by full path and therefore still runs.
    bin = root / "bin";
    fs::create_directories(bin);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
  }
  // PATH belongs to the whole process, so it is put back for the tests that follow before the
  // folder it names is deleted.
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    AttachmentFiles::TearDown();
  }
  // The script writes each argument on its own line to the args file and then runs the body, which
  // prints the chosen paths or sets the exit status.
  void zenity(std::string_view body) {
    write(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (root / "args").string() +
                              "\"\n" + std::string(body) + "\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
  }
  // Polls the dialog until its slot empties (10 s at most).
  bool settle() {
    // The dialog runs beside the test, and its result is taken in by polling. 2000 rounds of 5 ms
    // give the 10 s, and the loop ends early once the slot is empty.
    for (int i = 0; i < 2000 && chat.file_dialog; ++i) {
      poll_file_dialog(chat);
      if (chat.file_dialog) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !chat.file_dialog;
  }
  ChatSession chat{std::make_shared<editor::testing::StubAgentHost>()};
  fs::path bin;
  std::string old_path;
};

// One chosen file is already attached and is not added twice. The other has a space in its name
// and does not exist; it must arrive as one path, which works because the paths are separated by
// newlines.
TEST_F(FileDialog, ChosenPathsAreAttachedAndTheSlotEmpties) {
  write(outside / "a.txt", "a");
  zenity("printf '%s\\n%s\\n' '" + (outside / "a.txt").string() + "' '" + (outside / "b c.glb").string() + "'");
  add_attachments(chat.attachments, {outside / "a.txt"});
  // The second request arrives while the first dialog holds the slot. Exactly one dialog's result
  // is expected below.
  apply_panel_actions(chat, {PanelAction::plain(PanelTag::AddFiles), PanelAction::plain(PanelTag::AddFiles)},
                      {.game_folder = game});
  EXPECT_TRUE(chat.file_dialog.has_value());
  ASSERT_TRUE(settle());
  ASSERT_EQ(chat.attachments.size(), 2u);
  EXPECT_EQ(chat.attachments[1].path, outside / "b c.glb");
  std::ifstream in(root / "args");
  std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The separator argument is itself a newline, and the script adds one after every argument,
  // which explains the empty lines. The slash after the game folder makes it a place to start in
  // rather than a file to select.
  EXPECT_EQ(args, "--file-selection\n--multiple\n--separator\n\n\n--file-filter\nAll Files | *\n--filename\n" +
                      game.string() + "/\n");
  EXPECT_TRUE(chat.transcript.empty());
}

// Zenity exits with 1 when the user cancels. That is a normal outcome: no attachment and no error
// entry in the transcript.
TEST_F(FileDialog, ACancelAttachesNothing) {
  zenity("exit 1");
  apply_panel_actions(chat, {PanelAction::plain(PanelTag::AddFiles)}, {});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(chat.attachments.empty());
  EXPECT_TRUE(chat.transcript.empty());
  // Without a game folder the dialog starts where zenity likes.
  std::ifstream in(root / "args");
  std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args.find("--filename"), std::string::npos);
}

// A picker that cannot be started must still empty the slot, or the button would stay dead for the
// rest of the session. The user sees one error entry, and the next request opens a dialog as
// usual.
TEST_F(FileDialog, NoPickerIsACancelWithAnErrorEntry) {
  apply_panel_actions(chat, {PanelAction::plain(PanelTag::AddFiles)}, {});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(chat.attachments.empty());
  ASSERT_EQ(chat.transcript.size(), 1u);
  EXPECT_EQ(chat.transcript[0].kind, EntryKind::Error);
  EXPECT_EQ(chat.transcript[0].text, "could not open the file dialog: zenity: No such file or directory");
  // The slot is free again.
  zenity("exit 1");
  apply_panel_actions(chat, {PanelAction::plain(PanelTag::AddFiles)}, {});
  EXPECT_TRUE(chat.file_dialog.has_value());
  ASSERT_TRUE(settle());
}

// Dropped files go through the same check for repeats as chosen ones. The empty string is skipped,
// an empty drop changes nothing, and the file need not exist.
TEST_F(FileDialog, DroppedPathsSkipEmptyOnesAndRepeats) {
  add_dropped_files(chat, {"", (outside / "x.png").string(), (outside / "x.png").string()});
  ASSERT_EQ(chat.attachments.size(), 1u);
  EXPECT_EQ(chat.attachments[0].path, outside / "x.png");
  add_dropped_files(chat, {});
  EXPECT_EQ(chat.attachments.size(), 1u);
}

}  // namespace
}  // namespace hv::editor::panel_tests
