/*
 * Carries the preferences file into the editor's state and back, and hands its agent part to the
 * chat. Loading replaces prefs, then copies the snap steps, panel sizes and trusted folders to
 * where the views and the code workspace read them. The agent's choices are applied both after a
 * load and whenever a chat session starts, so either may come first.
 */
#include <algorithm>
#include <iterator>

#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/chat/chat_session.h"
#include "editor/prefs/prefs_file.h"
#include "editor/state/editor_state.h"

namespace hv::editor {

void EditorState::load_editor_prefs() { load_editor_prefs_from(editor_prefs_path()); }

void EditorState::load_editor_prefs_from(const std::optional<std::filesystem::path>& path) {
  if (!path) return;
  Result<Prefs> read = read_prefs_file(*path);
  if (!read) return show_notice("Preferences not read: " + read.error().message, NoticeKind::Error);
  prefs = std::move(*read);
  // Set after a good read: with no path, save_editor_layout writes nothing, so a file that could
  // not be read is not overwritten with defaults.
  prefs_path = *path;
  if (prefs.snap.move) snap_move = *prefs.snap.move;
  if (prefs.snap.rotate) snap_rotate = *prefs.snap.rotate;
  if (prefs.snap.scale) snap_scale = *prefs.snap.scale;
  code_panel_sizes.code_explorer = prefs.panels.code_explorer;
  code_panel_sizes.code_debug = prefs.panels.code_debug;
  code_panel_sizes.code_problems = prefs.panels.code_problems;
  trusted_folders = prefs.trusted_code_folders;
  code->load_preferences(prefs.trusted_code_folders, {prefs.panels.code_explorer, prefs.panels.code_debug,
                                                     prefs.panels.code_problems});
  apply_agent_prefs();
}

void EditorState::save_editor_layout() {
  if (!prefs_path) return;
  if (Status saved = write_prefs_file(*prefs_path, prefs); !saved)
    show_notice("Editor preferences not saved: " + saved.error().message, NoticeKind::Error);
}

void apply_agent_prefs_to(const AgentPrefs& a, ChatSession& chat) {
  if (a.model) {
    const auto found = std::find_if(chat.models.begin(), chat.models.end(),
                                    [&](const Model& m) { return m.id == *a.model; });
    // A model missing from the chat's list is kept by its id in wanted_model, and model_index
    // stays as it was.
    if (found != chat.models.end())
      chat.model_index = static_cast<size_t>(found - chat.models.begin());
    else
      chat.wanted_model = *a.model;
  }
  if (a.effort) {
    const auto found = std::find(std::begin(kEffortValues), std::end(kEffortValues), *a.effort);
    // An effort that is not among kEffortValues leaves the chat's own setting.
    if (found != std::end(kEffortValues)) chat.effort = static_cast<size_t>(found - std::begin(kEffortValues));
  }
  if (a.permissions) chat.allow_all = *a.permissions == Permissions::Auto;
  if (a.web) chat.web = *a.web;
  if (a.replies) chat.technical_replies = *a.replies == Replies::Technical;
}

void EditorState::apply_agent_prefs() {
  if (chat) apply_agent_prefs_to(prefs.agent, *chat);
}

void EditorState::start_chat_session(std::shared_ptr<const AgentHost> host) {
  // The old session is destroyed before the new one is made; a null host leaves no chat, and
  // apply_agent_prefs then does nothing.
  chat.reset();
  if (host) chat = std::make_unique<ChatSession>(std::move(host));
  apply_agent_prefs();
}

}  // namespace hv::editor
