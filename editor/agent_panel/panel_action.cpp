/*
 * Applies the actions that a frame's drawing collected to the chat session. apply_panel_actions
 * walks the list in order and gives each action to apply_transcript_action, which calls the
 * function for its tag or returns false so that the action goes to `rest`. Picking files takes two
 * calls: open_file_dialog starts a detached thread and stores the receiving end in
 * chat.file_dialog, and poll_file_dialog collects the answer in a later frame. While
 * chat.file_dialog holds a receiver, no second dialog is started.
 */
#include "editor/agent_panel/panel_action.h"

#include "editor/chat/chat_session.h"
#include "platform/os/pickers.h"
#include "platform/text/white_space.h"
#include "platform/threads/detached.h"

namespace hv::editor {

bool PanelAction::operator==(const PanelAction& other) const {
  // Nested actions compare by value: two null pointers are equal, one null against one set is not,
  // and two separate objects with the same fields are equal.
  const bool inner_equal = inner == other.inner || (inner && other.inner && *inner == *other.inner);
  return tag == other.tag && flag == other.flag && index == other.index && entity == other.entity &&
         text == other.text && inner_equal;
}

void keep_change(ChatSession& chat, std::size_t index) {
  if (index >= chat.changes.size()) return;
  ChangeRecord& change = chat.changes[index];
  // Kept, Reverting and any other state pass through untouched, which lets KeepAllChanges call
  // this on every index.
  if (change.state != ReviewState::Pending && change.state != ReviewState::Failed) return;
  change.state = ReviewState::Kept;
  change.revert_error.clear();
}

void revert_change(ChatSession& chat, std::size_t index) {
  if (chat.turn_running || index >= chat.changes.size()) return;
  ChangeRecord& change = chat.changes[index];
  // Failed is accepted so that a revert can be tried again. Moving to Reverting below makes a
  // second call for the same index return here, so it is queued once.
  if (!change.undo || (change.state != ReviewState::Pending && change.state != ReviewState::Failed)) return;
  change.state = ReviewState::Reverting;
  chat.revert_queue.push_back(index);
}

void send_message(ChatSession& chat, const PanelContext& context) {
  if (chat.state.kind != HelperState::Kind::Ready) return;
  if (trim_white_space(chat.composer).empty() && chat.attachments.empty()) return;
  std::vector<AttachmentPart> parts;
  // Nothing in the chat is changed until every part is built, so the early return leaves the
  // composer and the attachments as they were.
  for (const Attachment& attachment : chat.attachments) {
    Result<AttachmentPart> part = attachment_part(attachment, context.game_folder);
    if (!part) {
      chat.add_error(part.error().message);
      return;
    }
    parts.push_back(std::move(*part));
  }
  if (context.selection) {
    parts.push_back({context.selection->name, "Selected in the editor: " + context.selection->name + " (id " +
                                                  std::to_string(context.selection->id) + ")"});
  }
  const std::string before = chat.composer;
  // send_user is passed only the parts, so a message made of attachments alone needs its text put
  // in the composer first. `before` brings back the blank text when send_user returns false.
  if (trim_white_space(chat.composer).empty()) chat.composer = "See the attached files.";
  if (chat.send_user(parts)) {
    chat.attachments.clear();
  } else {
    chat.composer = before;
  }
}

void open_file_dialog(ChatSession& chat, const std::optional<std::filesystem::path>& game_folder) {
  if (chat.file_dialog) return;
  auto [sender, receiver] = make_channel<FileDialogAnswer>();
  chat.file_dialog.emplace(std::move(receiver));
  // The thread can outlive this call, so it owns the sender and its own copy of the folder and
  // never touches the chat.
  Status started = spawn_detached(256 * 1024, [sender = std::move(sender), game_folder]() mutable {
    auto picked = pick_files(game_folder);
    if (!picked) {
      sender.send({{}, "could not open the file dialog: " + picked.error().message});
    } else if (*picked) {
      sender.send({std::move(**picked), {}});
    }
  });
  if (!started) {
    // Without this reset the receiver would stay set and the check at the top would refuse the
    // next attempt.
    chat.file_dialog.reset();
    chat.add_error("could not open the file dialog: " + started.error().message);
  }
}

void poll_file_dialog(ChatSession& chat) {
  if (!chat.file_dialog) return;
  if (std::optional<FileDialogAnswer> answer = chat.file_dialog->try_recv()) {
    chat.file_dialog.reset();
    if (!answer->error.empty()) chat.add_error(answer->error);
    add_attachments(chat.attachments, answer->paths);
  } else if (chat.file_dialog->ended()) {
    chat.file_dialog.reset();
  }
}

void add_dropped_files(ChatSession& chat, const std::vector<std::string>& dropped) {
  std::vector<std::filesystem::path> paths;
  for (const std::string& path : dropped)
    if (!path.empty()) paths.emplace_back(path);
  if (!paths.empty()) add_attachments(chat.attachments, paths);
}

bool apply_transcript_action(ChatSession& chat, const PanelAction& action, const PanelContext& context) {
  // A missing index becomes the largest value, which fails the bounds checks of keep, revert and
  // remove, so such an action does nothing but still counts as applied.
  const std::size_t index = static_cast<std::size_t>(action.index.value_or(~std::uint64_t{0}));
  switch (action.tag) {
    case PanelTag::AnswerPermission:
      if (action.index) chat.answer_tool_call(index, action.flag);
      return true;
    case PanelTag::KeepChange: keep_change(chat, index); return true;
    case PanelTag::KeepAllChanges:
      for (std::size_t i = 0; i < chat.changes.size(); ++i) keep_change(chat, i);
      return true;
    case PanelTag::RevertChange: revert_change(chat, index); return true;
    case PanelTag::RevertAllChanges: chat.revert_all(); return true;
    case PanelTag::AddFiles: open_file_dialog(chat, context.game_folder); return true;
    case PanelTag::AttachPastedText: attach_pasted_text(chat.attachments, action.text.value_or("")); return true;
    case PanelTag::RemoveAttachment:
      if (index < chat.attachments.size()) chat.attachments.erase(chat.attachments.begin() + index);
      return true;
    case PanelTag::Send: send_message(chat, context); return true;
    default: return false;
  }
}

void apply_panel_actions(ChatSession& chat, const PanelActions& actions, const PanelContext& context,
                         PanelActions* rest) {
  for (const PanelAction& action : actions)
    if (!apply_transcript_action(chat, action, context) && rest) rest->push_back(action);
}

}  // namespace hv::editor
