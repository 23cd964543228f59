// Send from the Agent panel through a chat session with the stand-in agent
// program: the user line's text with every attachment's block and the
// selection last, what the transcript lists, what a failure keeps, and a
// message too long for the agent program's lines.

#include "editor/agent_panel/panel_action.h"
#include "play/tests/chat_fixture.h"

namespace hv::play::testing {
namespace {

class PanelSend : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    fs::create_directories(dir_ / "game" / "scripts");
    std::ofstream(dir_ / "game" / "scripts" / "a.luau") << "print(1)";
    chat = ready_session("expect user\nexpect user\nexpect user\n");
    ASSERT_TRUE(wait_lines(0, 1));
    context.game_folder = dir_ / "game";
  }
  // The text of the n-th user line the agent program read.
  std::string user_text(std::size_t n) {
    std::size_t seen = 0;
    for (const std::string& line : read_lines(0)) {
      const json::Value v = parse_json(line);
      if (v.find("type") && v.find("type")->as_string() == "user" && seen++ == n)
        return std::string(v.find("text")->as_string());
    }
    return "<none>";
  }
  void send() { apply_panel_actions(*chat, {PanelAction::plain(PanelTag::Send)}, context); }

  std::unique_ptr<ChatSession> chat;
  PanelContext context;
};

TEST_F(PanelSend, TextThenEveryBlockThenTheSelection) {
  chat->composer = "  Use these  ";
  add_attachments(chat->attachments, {dir_ / "game" / "scripts" / "a.luau"});
  attach_pasted_text(chat->attachments, "pasted words");
  context.selection = SelectionOffer{"Lamp", 12};
  send();
  ASSERT_TRUE(wait_lines(0, 2));
  EXPECT_EQ(user_text(0),
            "Use these\n\nAttached file scripts/a.luau:\n```\nprint(1)\n```\n\nAttached text pasted-1.txt:\n```\n"
            "pasted words\n```\n\nSelected in the editor: Lamp (id 12)");
  ASSERT_EQ(chat->transcript.size(), 1u);
  EXPECT_EQ(chat->transcript[0].text, "Use these");
  EXPECT_EQ(chat->transcript[0].labels, (std::vector<std::string>{"a.luau", "pasted-1.txt", "Lamp"}));
  EXPECT_TRUE(chat->attachments.empty());
  EXPECT_EQ(chat->composer, "");
}

TEST_F(PanelSend, AttachmentsAloneSayWhatTheyAreAndASelectionAloneSendsNothing) {
  context.selection = SelectionOffer{"Lamp", 12};
  send();
  EXPECT_TRUE(chat->transcript.empty());
  attach_pasted_text(chat->attachments, "x");
  context.selection.reset();
  send();
  ASSERT_TRUE(wait_lines(0, 2));
  EXPECT_EQ(user_text(0), "See the attached files.\n\nAttached text pasted-1.txt:\n```\nx\n```");
}

TEST_F(PanelSend, AFailingAttachmentKeepsTheTextAndTheList) {
  chat->composer = "look";
  add_attachments(chat->attachments, {dir_ / "game" / "scripts" / "a.luau", dir_ / "missing.txt"});
  send();
  ASSERT_EQ(chat->transcript.size(), 1u);
  EXPECT_EQ(chat->transcript[0].kind, EntryKind::Error);
  EXPECT_EQ(chat->transcript[0].text,
            "could not read " + (dir_ / "missing.txt").string() + ": No such file or directory");
  EXPECT_EQ(chat->composer, "look");
  EXPECT_EQ(chat->attachments.size(), 2u);
  // Removing it lets the message go.
  apply_panel_actions(*chat, {PanelAction::at(PanelTag::RemoveAttachment, 1), PanelAction::plain(PanelTag::Send)},
                      context);
  ASSERT_TRUE(wait_lines(0, 2));
  EXPECT_EQ(user_text(0), "look\n\nAttached file scripts/a.luau:\n```\nprint(1)\n```");
}

// The agent program ends on a line over 32 MiB; such a message stays here.
TEST_F(PanelSend, AMessageTooLongForTheAgentProgramIsNotSent) {
  chat->composer = "big";
  attach_pasted_text(chat->attachments, std::string(std::size_t{32} << 20, 'x'));
  send();
  ASSERT_EQ(chat->transcript.size(), 1u);
  EXPECT_EQ(chat->transcript[0].kind, EntryKind::Error);
  EXPECT_NE(chat->transcript[0].text.find("32 MiB"), std::string::npos) << chat->transcript[0].text;
  EXPECT_EQ(chat->composer, "big");
  EXPECT_EQ(chat->attachments.size(), 1u);
  EXPECT_FALSE(chat->turn_running);
  EXPECT_EQ(chat->message_counter, 0u);
  // A message that fits still goes, and the program still runs.
  chat->attachments.clear();
  send();
  ASSERT_TRUE(wait_lines(0, 2));
  EXPECT_EQ(user_text(0), "big");
  EXPECT_TRUE(chat->helper_running());
  EXPECT_EQ(chat->state.kind, HelperState::Kind::Ready);
}

TEST_F(PanelSend, NothingGoesOutWhileTheHelperIsNotReady) {
  chat->state.kind = HelperState::Kind::Starting;
  chat->composer = "hello";
  attach_pasted_text(chat->attachments, "x");
  send();
  EXPECT_TRUE(chat->transcript.empty());
  EXPECT_EQ(chat->composer, "hello");
  EXPECT_EQ(chat->attachments.size(), 1u);
}

}  // namespace
}  // namespace hv::play::testing
