#pragma once
// The code editor's whole state, a member group of the editor state, owned
// by the main thread: open documents, the project's file list as the game
// reports it, find and search, notes, palette and side bar, prompts, the
// notice line, the commands waiting for the game and the request queue.
// The panels only read it and queue requests; the editor applies the queue
// after the frame's UI and then runs the pump.

#include <chrono>
#include <map>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "code/lsp/session.h"
#include "code/text/positions.h"
#include "code/workspace/completion.h"
#include "code/workspace/commands.h"
#include "code/workspace/document.h"
#include "code/workspace/reply_records.h"
#include "code/workspace/requests.h"

namespace hv::code {

enum class NoticeKind : uint8_t { Info = 0, Error = 1 };

struct WorkspaceNotice {
  std::string text;
  CodeInstant expires{};  // 4 seconds after it was set
  NoticeKind kind = NoticeKind::Info;
};
inline constexpr std::chrono::seconds kNoticeLife{4};

struct FindKey {
  std::string path;
  std::string query;
  uint64_t text_serial = 0;  // a file opened again starts at version 1 again
  uint64_t version = 0;
  bool match_case = false;
  bool bar_open = false;
  bool operator==(const FindKey&) const = default;
};

struct FindState {
  std::optional<std::size_t> current_match;
  std::string query;
  std::string replacement;
  std::vector<CharRange> matches;
  std::optional<FindKey> match_key;
  bool bar_open = false;
  bool replace_mode = false;
  bool match_case = false;
  bool focus_query = false;
  // With focus_query, as the bar opens: the query field selects its text.
  bool select_query = false;
  bool focus_replacement = false;
};

struct NoteEditor {
  std::optional<uint64_t> editing;  // the note's id; none for a new note
  std::string path;
  std::string snippet;
  std::string text;
  uint64_t line = 1;
  uint64_t end_line = 1;
  bool focus = false;
};

namespace prompt {
struct NewFile {
  std::string name;
  bool focus = false;
};
struct Rename {
  std::string old_path;
  std::string name;
  bool focus = false;
};
struct DeleteFile {
  std::string path;
};
struct NewExtension {
  std::string name;
  bool focus = false;
};
}  // namespace prompt
using FilePrompt = std::variant<prompt::NewFile, prompt::Rename, prompt::DeleteFile, prompt::NewExtension>;

// Who wrote a project file from outside the editor: the AI agent, one of
// its subagents, or a peer of a live session ("peer:<id>").
struct OutsideWriter {
  std::string writer;       // "agent", "sub-{}"
  std::string writer_name;  // shown to the user
  uint32_t colour = 0;      // 0xRRGGBB
  bool is_agent = false;
  uint8_t shape = 0;  // the subagent's marker shape; 0 for the agent
};
OutsideWriter agent_writer();
OutsideWriter subagent_writer(std::size_t number, std::string name, uint32_t colour, uint8_t shape);

struct RecentWrite {
  OutsideWriter who;
  std::string path;
  CodeInstant at{};
};

// Where another writer last worked in an open file: 0-based line and column
// in characters.
struct ChangeMark {
  OutsideWriter who;
  std::string path;
  CodeInstant at{};
  uint64_t line = 0, column = 0;
};

// The panel sizes the editor's preferences keep for the Workshop.
struct CodePanelSizes {
  std::optional<float> code_explorer;  // side bar width
  std::optional<float> code_debug;     // debugger panel width
  std::optional<float> code_problems;  // problems panel height
  bool operator==(const CodePanelSizes&) const = default;
};

// The end, in the new text, of the region where two texts differ, as a
// 0-based line and column; none for equal texts. A change of whole lines
// ends before its line feed.
std::optional<std::pair<uint64_t, uint64_t>> change_end_position(std::string_view old_text, std::string_view new_text);

struct CodeWorkspace {
  // Documents.
  std::vector<CodeDocument> documents;
  std::optional<std::size_t> current;
  bool focus_editor = false;

  // The project as the game reports it.
  std::vector<ProjectFile> files;
  std::optional<std::string> files_error;
  std::optional<std::string> root;
  std::vector<ApiEntry> functions;
  std::vector<std::string> game_problems;
  std::vector<ExtensionInfo> extensions;
  std::vector<std::string> extension_problems;

  FindState find;

  // Search in files.
  std::string search_query;
  bool search_match_case = false;
  bool search_focus = false;
  std::vector<SearchHit> search_hits;
  std::optional<std::string> search_query_sent;
  uint64_t search_files = 0;
  bool search_truncated = false;
  std::optional<std::string> search_error;

  // Notes.
  std::vector<Note> notes;
  std::optional<std::string> notes_error;
  uint64_t notes_revision = 0;
  std::optional<NoteEditor> note_editor;
  // Where the note window opens, set each frame by the editor under the
  // line being noted; none where the editor shows another file.
  std::optional<std::pair<float, float>> note_window_pos;

  // Palette, side bar and panels.
  std::optional<std::string> palette_query;  // none while the palette is closed
  std::size_t palette_selected = 0;
  bool palette_focus = false;
  PaletteMode palette_mode = PaletteMode::GoToFile;
  bool side_bar_hidden = false;
  SideBarTab side_bar_tab = SideBarTab::Explorer;
  std::optional<float> side_bar_width;
  bool problems_shown = false;
  std::optional<float> problems_height;
  std::optional<float> debug_panel_width;
  bool switch_to_scene = false;
  std::set<std::string> collapsed_folders;

  // Prompts.
  std::optional<std::string> close_prompt;
  std::optional<FilePrompt> file_prompt;

  std::optional<WorkspaceNotice> notice;
  // Why the last file asked for did not open; shown where the editor would
  // be and in the editor command's answer until another opens.
  std::optional<std::string> open_failure;

  // Commands.
  std::vector<PendingCodeCommand> pending;
  std::vector<CodeRequest> requests;

  // Disk tracking.
  std::vector<std::string> changed_paths;
  std::vector<std::string> close_after_save;
  std::vector<std::string> save_again;
  // Why saves failed, each "<message>" as the game answered, until the
  // editor's leave dialog takes them.
  std::vector<std::string> save_failures;
  // The scene's file while the scene editor holds changes to it that are
  // not saved yet: writing that file here would load it over them, so it
  // is not saved, renamed or deleted until the scene is. The editor sets it
  // every frame.
  std::optional<std::string> unsaved_scene;

  // Trust.
  std::vector<std::string> trusted_folders;
  std::optional<std::string> folder_to_persist;
  bool trust_prompt_dismissed = false;

  // Language servers: one session a language and root folder; a language
  // that failed once gets none again while the workspace lives.
  std::map<LspServerKey, LspSession> servers;
  std::map<CodeLanguage, std::string> server_failures;

  // Completion.
  std::optional<CompletionList> completions;
  std::optional<PendingCompletion> pending_completion;
  uint64_t completion_sequence = 0;
  bool server_completion_requested = false;

  // Change marks.
  std::vector<RecentWrite> recent_writes;
  std::vector<ChangeMark> change_marks;
  // Where the other editors of a live session have their text cursors,
  // kept by the editor's session step and drawn like the change marks.
  std::vector<ChangeMark> code_marks;

  // Refresh.
  std::optional<CodeInstant> last_files, last_errors, last_notes;
  bool functions_requested = false;
  bool extensions_requested = false;

  // The monotonic clock; tests put a hand-moved one here.
  std::function<CodeInstant()> clock;
  CodeInstant now() const { return clock ? clock() : CodeClock::now(); }
  // How long ago the person made the input this frame acts on. At a few
  // frames a second a burst lands over several frames; the document's edits
  // are timed by when they were made, so that its undo steps follow the
  // person's pauses rather than the frames'.
  CodeClock::duration input_age{};
  CodeInstant input_time() const { return now() - input_age; }

  // Start-up: the editor preferences' trusted folders (in their order) and
  // panel sizes. panel_sizes gives the sizes back for writing.
  void load_preferences(std::span<const std::string> trusted_code_folders, const CodePanelSizes& sizes);
  CodePanelSizes panel_sizes() const;

  CodeDocument* current_document();
  void show_notice(std::string text, NoticeKind kind);

  // Documents.
  void select_document(std::size_t index);
  void close_document(std::size_t index);
  void reveal_line_column(uint64_t line, uint64_t column);
  void save_document(std::size_t index, const CommandSender& send);
  void new_file(std::string_view name, const CommandSender& send);
  void mark_saved(const reply::Saved& saved, std::optional<uint64_t> modified, bool closing);
  void save_failed(std::string_view path, std::string_view message);
  // Another part of the program wrote the file (the scene editor its
  // scene): an open copy with unsaved edits now differs from the disk.
  void written_elsewhere(std::string_view path);

  // Find and replace.
  void open_find_bar(bool replace);
  void refresh_matches();
  void find_step(bool forward);
  void replace_current();
  void replace_all();

  // Requests.
  void apply_request(CodeRequest request, const CommandSender& send);
  // Takes the whole queue (leaving it empty) and applies it in order, as
  // the editor does once a frame and when the agent opens a file.
  void apply_requests(const CommandSender& send);
  // A field of the workspace (the find bar's, a prompt's, the palette's) or the
  // document's editor is to be given the keyboard as the next frame draws it.
  bool field_focus_pending() const;
  // A file is on its way to open (a new file made, a file read): it takes
  // the keyboard when it opens, so what is typed meanwhile is for it.
  bool file_opening() const;
  void open_palette(PaletteMode mode);

  // Notes.
  void add_note_from_selection();

  // Commands and replies.
  void send_command(const CommandSender& send, std::string name, json::Value args, CodeReplyKind kind);
  void apply_reply(CodeReplyKind kind, json::Value reply);
  void add_change_mark(std::string_view path, uint64_t line, uint64_t column);
  // The editor's per-frame exchange with the game while the Workshop is
  // shown: replies, then the periodic commands, disk checks, saves again,
  // the live check of the current document and last the language servers.
  void pump(const CommandSender& send);
  // The files whose unsaved text the program's last end kept open once, the
  // first time the Workshop shows with the project's folder known.
  void open_kept_files();
  bool kept_files_opened = false;
  // Each document opened since the last frame takes back the text kept for
  // it at the program's last end, once the project's folder is known.
  void take_back_kept_text();
  // Unsaved text written aside every few seconds while it changes, and
  // removed as soon as a document keeps nothing unsaved (kept_text.h).
  void keep_text_aside();
  // A document about to close keeps nothing aside.
  void forget_kept_text(std::size_t index);
  std::optional<CodeInstant> last_kept;

  // Language servers, once a frame after the pump: documents opened and kept
  // in step, the completion request, then what the servers sent, applied.
  bool root_is_trusted() const;
  void update_language_servers();
  // Ends every server of the language for good and says why.
  void record_server_failure(CodeLanguage language, std::string message);
  // The document's text to its server, once its version moved on.
  void send_did_change(std::size_t index);
  void send_did_save(std::size_t index);
  // Replaces the word being completed (from the list's start to the caret)
  // with an item, the selected one when none is named, and closes the list.
  void accept_completion(std::size_t index, std::optional<std::size_t> item);

  // A project file the agent or a subagent wrote: kept for the change
  // marks, and read again when it is open and untouched.
  void record_outside_write(const OutsideWriter& who, std::string_view path);

 private:
  // Whether a command of kind K (about `path`, when given) waits.
  template <class K>
  bool waiting(std::optional<std::string_view> path = std::nullopt) const;
  void run_command(WorkshopCommand command, const CommandSender& send);
  // Sends the search query, or clears the results of an empty one.
  void search_in_files(const CommandSender& send);
  void show_side_bar(SideBarTab tab);
  void save_abandoned(const reply::Saved& saved);
  void compare_with_disk();
  void apply_disk_text(const CodeReplyKind& kind, const std::string& path, const ReplyEnvelope& envelope);
  void live_check(const CommandSender& send);
  void edit_note(uint64_t id, std::optional<uint64_t> line, const CommandSender& send);
  void save_note(const CommandSender& send);
  bool refuse_dirty(std::string_view path);
  void open_on_server(std::size_t index);
  void request_server_completion();
  std::string full_path(std::string_view path) const;
};

}  // namespace hv::code

namespace hv::code {

template <class K>
bool CodeWorkspace::waiting(std::optional<std::string_view> path) const {
  for (const PendingCodeCommand& p : pending) {
    const K* kind = std::get_if<K>(&p.kind);
    if (!kind) continue;
    if constexpr (requires { kind->path; }) {
      if (path && kind->path != *path) continue;
    }
    return true;
  }
  return false;
}

}  // namespace hv::code
