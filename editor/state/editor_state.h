#pragma once
// The scene editor's state, kept on the main thread: the records of the
// selection, the history, the views, collaboration, the chat and the
// preferences, and beside them the commands waiting for their answers, the
// notice, the copies of the world's and the project's state, the Docs
// pages, the Workshop and the panels' own fields. The editor never changes the
// world itself: every edit, read and file operation goes out as an engine
// command through send_command, and its answer is applied on a later frame
// by its tag.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/chat/chat_state.h"
#include "editor/collab/collab_state.h"
#include "editor/prefs/prefs.h"
#include "editor/state/editor_action.h"
#include "editor/state/export_records.h"
#include "editor/state/history.h"
#include "editor/state/reply_tag.h"
#include "editor/state/selection_state.h"
#include "editor/state/view_state.h"
#include "platform/os/pickers.h"
#include "editor/values/project_views.h"
#include "editor/values/world_settings.h"
#include "engine/sim/app_message.h"
#include "platform/core/owned.h"
#include "platform/threads/channel.h"

namespace hv::code {
struct CodeWorkspace;
struct WorkshopView;
}  // namespace hv::code

namespace hv::shell {
enum class WindowAction : uint8_t;
struct FrameRings;
}  // namespace hv::shell

namespace hv::editor {

class AgentHost;
struct DocsRequest;  // docs_request.h
struct DocsView;     // docs_pages.h

enum class NoticeKind : uint8_t { Info = 0, Error = 1 };
inline constexpr std::chrono::seconds kNoticeSeconds{4};

struct Notice {
  std::string text;
  EditorClock::time_point expiry;
  NoticeKind kind = NoticeKind::Info;
};

struct ProjectInfo {
  std::optional<std::string> title, scene, root;
};

struct ScriptAssignment {
  uint64_t entity = 0;
  std::string path;
};

// Where the editor's commands go and what tells the time.
using CommandChannel = std::shared_ptr<Channel<engine::AppMessage>>;
using NowFunction = std::function<EditorClock::time_point()>;

// The scene editor's state: its records, each kept by the folder that uses
// it (the selection, the history, the views, collaboration, the chat, the
// preferences), and what the editor's core keeps beside them.
struct EditorState : SelectionState, HistoryState, ViewState, CollabState, ChatState, PrefsState {
  EditorState();
  ~EditorState();
  EditorState(EditorState&&) noexcept;
  EditorState& operator=(EditorState&&) noexcept;

  std::vector<PendingReply> pending_requests;
  std::optional<Notice> notice;

  // Copies of the world's and the project's state.
  std::optional<WorldSettings> world_settings, world_settings_base;
  std::optional<GameSettingsForm> project_settings;
  std::optional<std::string> project_settings_error;
  // The game.json text a save of the form writes once the file, read again,
  // shows it unchanged since the form read it.
  std::optional<std::string> game_json_to_write;
  ProjectLists project_lists;
  ProjectInfo project;
  TerrainStatus terrain;
  std::string gpu_name;
  std::vector<std::string> mesh_names, material_names, error_lines, log_lines;
  size_t selected_error = 0;
  size_t errors_seen = 0;
  std::optional<std::string> autosave_offer;
  // The offered autosave was set aside by an autosave of later edits: the
  // autosave itself holds this run's work, which quitting may write over.
  bool autosave_offer_set_aside = false;
  // The offer is of edits the game set aside beside the autosave (a reload's
  // or a restore's, or an offer an autosave set aside in an earlier run):
  // their file, which Restore and Discard name.
  std::optional<std::string> autosave_offer_path;
  std::optional<EditorClock::time_point> last_save_time;
  uint64_t autosaved_change_count = 0;
  // The autosave this run wrote, as its answer named it.
  std::optional<std::string> autosave_path;
  // The scene's change count when this editor last had a collaboration
  // session's scene in step with the room: a member that changed its scene
  // beyond it keeps a copy when the host's scene comes to replace it.
  uint64_t shared_change_count = 0;
  std::optional<EditorClock::time_point> autosave_time;  // the last autosave that succeeded
  std::optional<ScriptAssignment> pending_script;

  // The export: the program it runs (this one; none when the system does
  // not tell), the folder picker while it is open, where it writes, its
  // report, and its outcome while it runs.
  std::optional<std::filesystem::path> engine_program;
  std::optional<FolderPicker> export_picker;
  std::string export_output;
  std::optional<ExportReport> export_report;
  std::shared_ptr<Channel<ExportOutcome>> export_result;

  // The timed queries' clocks, set when the state is made.
  QueryClocks query_clocks;

  // The Docs pages, built the first time they are needed (docs_view()),
  // the game's answers they wait for, and where a clicked web link goes.
  std::unique_ptr<DocsView> docs;
  std::vector<DocsRequest> docs_requests;
  std::function<Status(const std::string& url)> open_address;  // the system's web browser

  // The Workshop: the code workspace and what its panels keep between frames.
  Owned<code::CodeWorkspace> code;
  Owned<code::WorkshopView> workshop;

  // The panels' own fields: the inspector's closed section titles (shared
  // by its tabs, never saved), its field toggles, the Assets filter, the
  // profiler's frozen bars, the window's rings of this frame, whether the
  // window is maximized, and the window actions the frame's actions asked for.
  std::set<std::string, std::less<>> collapsed_sections;
  bool show_all_fields = false, scale_together = false;
  std::string assets_filter;
  std::unique_ptr<shell::FrameRings> frozen_profile;
  const shell::FrameRings* frame_rings = nullptr;
  bool window_maximized = false;
  std::vector<shell::WindowAction> window_actions;
  // Where the panels last drew their named controls (a row by its widget's
  // name, a button or tab by its label), for a pointer that finds them by name.
  std::map<std::string, ScreenRect, std::less<>> control_spots;

  CommandChannel to_sim;
  NowFunction now = [] { return EditorClock::now(); };
  // How long before this frame the person made its input: at a few frames
  // a second what is timed by the hand (a brush stroke's strength) goes by
  // when the input was made rather than by when the frame came.
  EditorClock::duration input_age{};
  EditorClock::time_point input_time() const { return now() - input_age; }
  // When the last press of the primary button was made; none before any.
  std::optional<EditorClock::time_point> primary_press_time;
  // The points the pointer passed through in this frame's input, in order,
  // the last where it is; none when it did not move.
  std::vector<std::array<float, 2>> pointer_path;

  // --- The command path.
  // Sends the command; never waits. The answer comes through the pending
  // record, applied by drain_command_replies on a later frame. A closed
  // channel drops the command and its record answers as closed.
  void send_command(ReplyTag tag, std::string_view name, json::Value args);
  void send_message(engine::AppMessage message);
  // Where the code workspace's game commands go; none reach the game
  // without a channel, and their reply slots close.
  std::function<void(engine::AgentRequest)> code_sender() const;
  bool has_pending(ReplyKind kind) const;
  void pause_game(bool paused);
  // A command of exactly this purpose (kind, flag and id) waits.
  bool has_pending_tag(const ReplyTag& tag) const;
  // The timed queries count from now: called once `now` is the editor's clock.
  void start_query_clocks();

  // Shows the editor (pausing the game, asking its first questions once a
  // run) or hides it (dropping what it waits for, letting the game run).
  void toggle_play();
  // The terrain brush's stroke ends where its last dab went, one step with
  // what it drew, as play begins: the time the editor is hidden is no time
  // the brush was held on the land, and a press after it is a new stroke.
  void end_stroke();
  // The world is in edit mode: the editor shows and holds the game paused.
  // Leaving it begins a play session; coming back puts the world and the
  // history back as they were when it began (settle_play_session).
  bool world_in_edit_mode() const;
  // Called every frame: a new stop of the script debugger (a breakpoint or
  // a step) shows the Workshop and queues the opening of the stopped file
  // at its line; from play the editor comes up with the game left playing
  // under the debugger. Each stop is followed once.
  void follow_debug_pause(ActionQueue& actions);

  // --- Preferences. Reading them again is never needed: they are read
  // once while the state is built, before its first frame. A file that did
  // not read or failed its checks leaves the defaults and is never written
  // in this run; without a home folder nothing is read or written.
  void load_editor_prefs();
  // The same from a given place; none when the user has no home folder.
  void load_editor_prefs_from(const std::optional<std::filesystem::path>& path);
  // Writes all of `prefs`; a failure is a notice, and the next save tries again.
  void save_editor_layout();
  // The agent block of the preferences, handed to the chat session.
  void apply_agent_prefs();
  // A new chat session on the host in place of the old one (which stops
  // its agent program), with the saved settings.
  void start_chat_session(std::shared_ptr<const AgentHost> host);

  // --- Selection.
  void select_entity(bool some, uint64_t id);
  void toggle_selected(uint64_t id);
  // Selects `id` beside what is selected (alone when nothing is), the
  // primary kept.
  void add_to_selection(uint64_t id);
  // Every selected entity with its cached values, the primary first; none
  // while any of them is still unread.
  std::optional<std::vector<std::pair<uint64_t, json::Value>>> selection_values() const;
  void apply_edit_to_selection_caches(const json::Value& args);

  void show_notice(std::string text, NoticeKind kind);

  // Replaces the cursor of `owner`, keeping its target as the previous one.
  void set_remote_cursor(std::string owner, std::string label, CursorTarget target, uint8_t shape);

  // --- Docs.
  // The Docs view, built on first use with the panel widths of the preferences.
  DocsView& docs_view();
  // Opens the page an agent names (title, page id or heading, any case) in
  // the Docs view and shows that view; answers the page's title, or the
  // refusal that lists the titles the request's words name.
  Result<std::string> open_docs_page(std::string_view request);
  // The panel widths to store: the view's once it exists, else the stored ones.
  PanelSizes docs_panel_sizes() const;

  // Records (with a history entry when both snapshots are known) and sends
  // an edit of one entity: `args` holds `id` and the changed members.
  void apply_entity_edit(json::Value args);

  // Counts every change to the scene, the history's and those without a
  // step: what a save and an autosave record.
  uint64_t scene_change_count() const { return history.change_count + stepless_change_count; }
  // The scene has changes not yet saved.
  bool scene_unsaved() const;
};

// Once a frame after the actions, whatever changed the mode (F2, the play
// and pause buttons, the agent's editor command): the world's leaving edit
// mode keeps the history, and its coming back ends the play session, the
// game putting its world back and the history following.
void settle_play_session(EditorState& state);
// Ends the play session now, whatever the mode: the program is about to go.
void end_play_session(EditorState& state);

// The agent block of the preferences put into the chat's settings: a model
// not in its list waits as the pending one; an unknown effort is left.
void apply_agent_prefs_to(const AgentPrefs& prefs, ChatSession& chat);

// Puts an edit's members into cached values: `light` merged one level deep
// (false removes it), `id` and `cmd` skipped, every other member replaced.
void apply_edit_to_cached_values(json::Value& cached, const json::Value& args);

// {"id", "position", "rotation", "scale"} of a transform.
json::Value transform_to_json(uint64_t id, const Vec3f& position, const Vec3f& rotation, const Vec3f& scale);
// The position, rotation and scale of an entity's values, null where missing.
json::Value transform_values_of(const json::Value& values);
// The members other than `id`, sorted, joined by ",".
std::string edit_key_list(const json::Value& args);

// The entry of deleting one entity whose values are known: spawning it
// again undoes it; none when the inverse cannot be built.
std::optional<HistoryEntry> delete_history_entry(const EditorState& state, uint64_t id, const json::Value& values);
// The entry of a spawn the engine answered with the new id.
std::optional<HistoryEntry> spawn_history_step(const EditorState& state, std::string label, uint64_t id,
                                               const json::Value& spawn_args);
HistoryEntry terrain_history_step(uint64_t stroke, bool painted);

}  // namespace hv::editor
