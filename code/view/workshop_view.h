#pragma once
// What the Workshop's panels keep beside the code workspace between frames:
// each file's text edit, the highlighting of the current document (brought
// along by the document's edits, line by line, while its language is
// unchanged), the completion list, the debugger's pause and the
// breakpoint toggles and resumes the frame queued for the script host.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "code/syntax/highlight_run.h"
#include "code/syntax/line_highlights.h"
#include "code/view/document_words.h"
#include "code/view/note_markers.h"
#include "code/view/text_edit.h"
#include "code/view/workshop_rules.h"
#include "code/workspace/workspace.h"
#include "engine/sim/debug_gate.h"
#include "ui/kit/response.h"

namespace hv::code {

namespace debug_action {
struct ToggleBreakpoint {
  std::string path;
  uint32_t line = 1;
};
struct Resume {
  uint8_t action = engine::kResumeContinue;  // continue, over, into, out
};
}  // namespace debug_action
using DebugAction = std::variant<debug_action::ToggleBreakpoint, debug_action::Resume>;

// Which text, and which version of it, a cache of the view holds.
struct CachedText {
  std::string path;
  uint64_t text_serial = 0;
  uint64_t version = 0;
  bool valid = false;

  // The document's text as it is now.
  static CachedText of_document(const CodeDocument& d) { return {d.path, d.text_serial, d.version, true}; }
  bool holds(const CodeDocument& d) const {
    return valid && path == d.path && text_serial == d.text_serial && version == d.version;
  }
};

struct HighlightCache {
  CachedText of;
  LineHighlights lines;
  // The runs of the rows in view, read for the version `shown` names.
  CachedText shown;
  std::map<uint64_t, std::vector<LineRun>> rows;
};

// The current document's note markers, for the text and the notes they
// were found for.
struct NoteMarkerCache {
  CachedText of;
  uint64_t notes_revision = 0;
  std::vector<NoteMarker> markers;
};

struct WorkshopView {
  std::map<std::string, TextEditState> edits;  // by document path
  // The path of the document the editor showed last frame; none when it
  // showed none.
  std::optional<std::string> editor_shown;
  HighlightCache highlight;
  NoteMarkerCache notes;
  // The tab strip's sideways scroll, and the document it last showed.
  float tabs_scroll = 0;
  std::optional<std::size_t> tabs_current;
  CompletionWords words;  // for local completion
  std::optional<ImVec2> completion_anchor;
  // The top of the completed word's row: a list with no room below it opens above.
  float completion_word_top = 0;
  bool completion_requested = false;  // Ctrl+Space, taken by the editor widget
  // A popup or menu was open as the frame began: an Escape of this frame
  // closed it (the toolkit does that first) and closes nothing else.
  bool popup_was_open = false;
  // The script host's shared debug state; none without a game script host.
  std::shared_ptr<engine::DebugGate> debug_shared;
  std::optional<engine::DebugStop> debug_pause;
  std::vector<engine::Breakpoint> breakpoints;  // copied each frame
  std::vector<DebugAction> debug_actions;
  // The row menu's prompt of this frame, put into the workspace after the Explorer.
  std::optional<FilePrompt> menu_prompt;
  std::optional<std::string> menu_row;  // the path whose menu is open
  bool editor_focused = false;  // the editor widget has the keyboard
  // Seconds until the view wants another frame (marks fading, a notice
  // expiring); none when nothing waits.
  std::optional<double> repaint_after;
  // The Explorer's list under its header while the last frame drew it
  // saying "Loading files...", the project's files on their way from the
  // game; none otherwise.
  std::optional<ui::Rect> explorer_loading;
};

// Whether a dialog of the Workshop is asked for (a note, a file's name, the
// question as a tab with unsaved edits closes); and, after the Workshop's
// draw, whether this pass showed one (its first frame is hidden while the
// toolkit measures it).
bool workshop_dialog_asked(const CodeWorkspace& workspace);
bool workshop_dialog_shown();

// The highlighting brought to the document's present text: by its edits
// since the version it holds when those are kept, else read anew.
void refresh_text_caches(WorkshopView& view, const CodeDocument& document);

// The Workshop view of one frame, in its order: the chords, the find
// matches and the pause, the status bar along the bottom, then the code
// panel in what is left. `region` is the window below the title bar;
// `right_panel`, when given, draws a panel of the editor's at the right of
// what the status bar leaves and takes its width from the rectangle.
void draw_workshop(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& region,
                   const std::function<void(ui::Rect&)>& right_panel = {});

// The chords of the Workshop, read before its panels draw; each queues its
// request. Only one of the command chords acts a frame.
void read_workshop_chords(CodeWorkspace& workspace, WorkshopView& view);

// The frame's breakpoint toggles and resumes handed to the script host,
// each under its lock; dropped without one.
void apply_debug_actions(WorkshopView& view);

// The 24-point status bar: counts, the caret's place, the file's state.
void draw_workshop_status(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& bar);

// Gutter width for a text of `lines` lines.
float gutter_width(uint64_t lines, float char_width);

}  // namespace hv::code
