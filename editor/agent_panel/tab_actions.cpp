/*
 * Carries out the actions that the panel queued for one frame. Each action is offered to the
 * transcript's handler first and reaches the switch here only when that handler declines it.
 * Actions from a subagent's page arrive wrapped and are unwrapped onto that subagent's own
 * session, where a smaller set applies. Opening the plan and saving the settings wait until the
 * list is done, so several such actions in one list cost one change of view and at most one save.
 */
#include "editor/agent_panel/tab_actions.h"

#include <algorithm>
#include <system_error>

#include "editor/chat/chat_session.h"
#include "editor/state/editor_state.h"
#include "platform/helpers/web_address.h"
#include "platform/text/white_space.h"

namespace hv::editor {
namespace {

// The highest effort index: SetEffort refuses anything above it and agent_prefs_of clamps to it,
// so the lookup in the table stays in range.
constexpr std::size_t kEffortLast = kEffortValues.size() - 1;

// A setting that agent_prefs_of starts to read needs its tag here too, or its change would reach
// the session without being saved.
bool is_setting(PanelTag tag) {
  return tag == PanelTag::SetPermissions || tag == PanelTag::SelectModel || tag == PanelTag::SetEffort ||
         tag == PanelTag::SetWebAccess || tag == PanelTag::SetReplies;
}

// An empty provider leaves the member out of the message instead of sending an empty string.
void send_typed(ChatSession& chat, std::string_view type, std::string_view provider) {
  json::Value message = json::Value::object();
  message.set("type", std::string(type));
  if (!provider.empty()) message.set("provider", std::string(provider));
  chat.send(message);
}

// The key leaves the editor in the one line; the field is wiped first so
// that no copy of it stays in the session.
void save_key(ChatSession& chat, const std::string& provider) {
  // The trimmed copy has to be taken before the wipe below empties the field.
  const std::string key(trim_white_space(chat.key_text));
  // Overwrites the characters while the string still has its length; after clear() the range would
  // be empty and the old bytes would stay in the buffer.
  std::fill(chat.key_text.begin(), chat.key_text.end(), '\0');
  chat.key_text.clear();
  chat.key_text.shrink_to_fit();
  chat.key_form_provider.reset();
  // A blank key still wipes the field and closes the form, but sends nothing.
  if (key.empty()) return;
  json::Value message = json::Value::object();
  message.set("type", "set_key");
  message.set("provider", provider);
  message.set("key", key);
  chat.send(message);
}

void open_made_folder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  // The error_code overload reports a failed creation instead of throwing, and a folder that
  // already exists is no error; opening is tried either way.
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  (void)open_folder(*folder);
}

// Replaces only the list, so an open draft and the status text stay; does nothing while the skills
// view is closed.
void refresh_skills(ChatSession& chat) {
  if (chat.skills_view) chat.skills_view->skills = chat.host().list_skills();
}

void apply_skill_action(ChatSession& chat, const PanelAction& action) {
  if (!chat.skills_view) return;
  SkillsList& view = *chat.skills_view;
  switch (action.tag) {
    case PanelTag::EditSkill:
      view.status.reset();
      // No name asks for a new skill, so the form starts blank.
      if (!action.text) {
        view.form = SkillDraft{};
        return;
      }
      // A built-in or unknown name matches nothing, and the form then stays as it was.
      for (const Skill& skill : view.skills)
        if (skill.name == *action.text && !skill.built_in) {
          view.form = SkillDraft{skill.name, skill.description, skill.body, true};
          return;
        }
      return;
    case PanelTag::CancelSkillEdit:
      view.form.reset();
      view.status.reset();
      return;
    case PanelTag::SaveSkill: {
      if (!view.form) return;
      // Refers into view.form, so it must not be used after the reset below. A failed save returns
      // before that reset, which keeps the draft together with the error text.
      const SkillDraft& form = *view.form;
      if (Status saved = chat.host().save_user_skill(form.name, form.description, form.body); !saved) {
        view.status = saved.error().message;
        return;
      }
      view.form.reset();
      view.status.reset();
      refresh_skills(chat);
      return;
    }
    case PanelTag::DeleteSkill: {
      if (!action.text) return;
      if (Status deleted = chat.host().delete_user_skill(*action.text); !deleted) {
        view.status = deleted.error().message;
        return;
      }
      view.status.reset();
      refresh_skills(chat);
      return;
    }
    default: return;
  }
}

void open_link(EditorState& editor, const PanelAction& action) {
  if (action.text && editor.open_address) (void)editor.open_address(*action.text);
}

void apply_one(EditorState& editor, ChatSession& chat, const PanelAction& action, const PanelContext& context,
               TabOutcome& outcome) {
  if (apply_transcript_action(chat, action, context)) return;
  // A missing index becomes the largest value, which fails the range checks below: with 3 models,
  // SelectModel stops at any index of 3 or more.
  const std::size_t index = static_cast<std::size_t>(action.index.value_or(~std::uint64_t{0}));
  switch (action.tag) {
    case PanelTag::OpenPlan: outcome.opened_plan = true; break;
    case PanelTag::Stop: chat.send_cancel(); break;
    case PanelTag::NewConversation: chat.send_reset(); break;
    case PanelTag::SetPermissions: chat.set_allow_all(action.flag); break;
    case PanelTag::SaveKey:
      if (action.text) save_key(chat, *action.text);
      break;
    case PanelTag::ForgetKey:
      if (action.text) send_typed(chat, "forget_key", *action.text);
      break;
    case PanelTag::ShowKeyForm: chat.key_form_provider = action.text; break;
    case PanelTag::SelectModel:
      if (index >= chat.models.size()) break;
      chat.model_index = index;
      // The user's choice replaces a model the prefs named but no list held yet.
      chat.wanted_model.reset();
      chat.key_form_provider.reset();
      chat.send_config();
      break;
    case PanelTag::RestartHelper: chat.restart_helper(); break;
    case PanelTag::LeaveOutSelection: chat.left_out_entity = action.entity; break;
    case PanelTag::SetEffort:
      if (index > kEffortLast) break;
      chat.effort = index;
      chat.send_config();
      break;
    case PanelTag::SetWebAccess:
      chat.web = action.flag;
      chat.send_config();
      break;
    case PanelTag::SetReplies:
      chat.technical_replies = action.flag;
      chat.send_config();
      break;
    case PanelTag::SignIn: chat.send_login(); break;
    case PanelTag::SignInTo:
      if (!action.text) break;
      chat.sign_in = SignInState{*action.text, {}, SignInState::Stage::NeedsSignIn, {}};
      chat.send_login();
      break;
    case PanelTag::DismissSignIn:
      // While the sign-in is waiting only a cancel is sent and the state stays; in the other
      // stages the state is dropped here without a message.
      if (chat.sign_in && chat.sign_in->stage == SignInState::Stage::Waiting)
        send_typed(chat, "login_cancel", chat.sign_in->provider);
      else
        chat.sign_in.reset();
      break;
    case PanelTag::OpenLink: open_link(editor, action); break;
    // Builds a fresh view, so a draft or status left from an earlier one is gone.
    case PanelTag::ShowSkills: chat.skills_view = SkillsList{chat.host().list_skills(), {}, {}}; break;
    case PanelTag::CloseSkills: chat.skills_view.reset(); break;
    case PanelTag::EditSkill:
    case PanelTag::CancelSkillEdit:
    case PanelTag::SaveSkill:
    case PanelTag::DeleteSkill: apply_skill_action(chat, action); break;
    case PanelTag::OpenSkillsFolder: open_made_folder(chat.host().skills_folder()); break;
    case PanelTag::OpenChatLogs: open_made_folder(chat.chat_log_path()); break;
    case PanelTag::ShowSubagent:
      // Tests action.index itself, because a missing index has a meaning here: it leaves the
      // subagent's page.
      chat.shown_subagent = action.index ? std::optional<std::size_t>(index) : std::nullopt;
      break;
    case PanelTag::SubagentAction:
      if (index < chat.subagents.size() && action.inner)
        apply_subagent_action(editor, *chat.subagents[index].session, *action.inner);
      // pending_task belongs to this chat's record of the subagent, out of reach of
      // apply_subagent_action, which is given only the subagent's session; a Stop therefore drops
      // it here.
      if (index < chat.subagents.size() && action.inner && action.inner->tag == PanelTag::Stop)
        chat.subagents[index].pending_task.reset();
      break;
    default: break;
  }
}

}  // namespace

AgentPrefs agent_prefs_of(const ChatSession& chat) {
  AgentPrefs prefs;
  // The waiting id wins over the listed model, which is why SelectModel resets it: otherwise the
  // earlier id would be saved in place of the one just picked.
  prefs.model = chat.wanted_model ? *chat.wanted_model : chat.chosen_model().id;
  prefs.effort = std::string(kEffortValues[std::min(chat.effort, kEffortLast)]);
  prefs.permissions = chat.allow_all ? Permissions::Auto : Permissions::Ask;
  prefs.web = chat.web;
  prefs.replies = chat.technical_replies ? Replies::Technical : Replies::Simple;
  return prefs;
}

// Tags outside this switch, such as SetEffort or NewConversation, do nothing even when a
// subagent's page queues them.
void apply_subagent_action(EditorState& editor, ChatSession& chat, const PanelAction& action) {
  const std::size_t index = static_cast<std::size_t>(action.index.value_or(~std::uint64_t{0}));
  switch (action.tag) {
    case PanelTag::Stop: chat.send_cancel(); break;
    case PanelTag::AnswerPermission:
      if (action.index) chat.answer_tool_call(index, action.flag);
      break;
    case PanelTag::KeepChange: keep_change(chat, index); break;
    case PanelTag::KeepAllChanges:
      for (std::size_t i = 0; i < chat.changes.size(); ++i) keep_change(chat, i);
      break;
    case PanelTag::RevertChange: revert_change(chat, index); break;
    case PanelTag::RevertAllChanges: chat.revert_all(); break;
    case PanelTag::OpenLink: open_link(editor, action); break;
    default: break;
  }
}

TabOutcome apply_tab_actions(EditorState& editor, ChatSession& chat, const PanelActions& actions,
                             const PanelContext& context) {
  TabOutcome outcome;
  bool setting = false;
  for (const PanelAction& action : actions) {
    setting = setting || is_setting(action.tag);
    apply_one(editor, chat, action, context, outcome);
  }
  if (outcome.opened_plan) {
    editor.view = EditorView::Workshop;
    editor.plan_panel_shown = true;
  }
  if (setting) {
    AgentPrefs now = agent_prefs_of(chat);
    // Compares the end result with the stored settings, so web access switched on and off again
    // within one list writes nothing.
    if (editor.prefs.agent != now) {
      editor.prefs.agent = std::move(now);
      editor.save_editor_layout();
      outcome.saved_prefs = true;
    }
  }
  return outcome;
}

}  // namespace hv::editor
