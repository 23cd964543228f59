#pragma once
// What the Agent tab's controls ask for. Drawing only appends actions to
// the frame's list; the list is applied after the frame's views, in order,
// so every frame draws one state.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hv::editor {

class ChatSession;

enum class PanelTag : std::uint8_t {
  OpenPlan = 0,
  Send = 1,
  Stop = 2,
  NewConversation = 3,
  AnswerPermission = 4,
  SetPermissions = 5,
  SaveKey = 6,
  ForgetKey = 7,
  ShowKeyForm = 8,
  SelectModel = 9,
  RestartHelper = 10,
  KeepChange = 11,
  KeepAllChanges = 12,
  RevertChange = 13,
  RevertAllChanges = 14,
  LeaveOutSelection = 15,
  SetEffort = 16,
  SetWebAccess = 17,
  SetReplies = 18,
  AddFiles = 19,
  AttachPastedText = 20,
  RemoveAttachment = 21,
  SignIn = 22,
  SignInTo = 23,
  DismissSignIn = 24,
  OpenLink = 25,
  ShowSkills = 26,
  CloseSkills = 27,
  EditSkill = 28,
  CancelSkillEdit = 29,
  SaveSkill = 30,
  DeleteSkill = 31,
  OpenSkillsFolder = 32,
  OpenChatLogs = 33,
  ShowSubagent = 34,
  SubagentAction = 35,
};

// One action: its tag, a flag, and at most one payload.
struct PanelAction {
  PanelTag tag = PanelTag::Send;
  bool flag = false;
  std::optional<std::uint64_t> index;  // entry, change, attachment, model, effort or subagent index
  std::optional<std::uint64_t> entity;
  std::optional<std::string> text;  // provider id, URL, skill name or pasted text
  std::shared_ptr<const PanelAction> inner;  // SubagentAction

  static PanelAction plain(PanelTag tag) { return {.tag = tag}; }
  static PanelAction at(PanelTag tag, std::uint64_t index, bool flag = false) {
    return {.tag = tag, .flag = flag, .index = index};
  }
  static PanelAction with_text(PanelTag tag, std::string text) { return {.tag = tag, .text = std::move(text)}; }
  bool operator==(const PanelAction& other) const;
};

using PanelActions = std::vector<PanelAction>;

// What a frame offers with Send: the entity selected in the editor, unless
// the user left it out.
struct SelectionOffer {
  std::string name;
  std::uint64_t id = 0;
};

// What applying needs of the editor besides the chat.
struct PanelContext {
  std::optional<std::filesystem::path> game_folder;
  std::optional<SelectionOffer> selection;
};

// Applies the permission answers, the change review's decisions, the
// attachment list's changes and Send, in list order. The other actions
// belong to the tab around the transcript and are left in `rest`, in order.
// One of those actions applied; false for an action of the tab around.
bool apply_transcript_action(ChatSession& chat, const PanelAction& action, const PanelContext& context);
void apply_panel_actions(ChatSession& chat, const PanelActions& actions, const PanelContext& context,
                         PanelActions* rest = nullptr);

// Keep: a pending change, or one whose revert failed, is kept.
void keep_change(ChatSession& chat, std::size_t index);
// Revert: only while no turn runs, on a change that can be undone and
// waits for a decision; it is queued for the chat to undo.
void revert_change(ChatSession& chat, std::size_t index);

// Send: the composer's text, one block per attachment and the selection
// last. The first attachment that fails stops it with an error entry and
// keeps the text and the list.
void send_message(ChatSession& chat, const PanelContext& context);

// Opens the file dialog on a thread of its own unless one is open; its
// answer is taken by poll_file_dialog.
void open_file_dialog(ChatSession& chat, const std::optional<std::filesystem::path>& game_folder);
// Before the frame's drawing: the dialog's answer, without waiting, then
// the paths dropped on the window in this frame.
void poll_file_dialog(ChatSession& chat);
void add_dropped_files(ChatSession& chat, const std::vector<std::string>& dropped);

}  // namespace hv::editor
