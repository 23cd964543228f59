// The `editor` command: its argument checks in their order, then its steps.

#include <algorithm>
#include <array>

#include "code/workspace/workspace.h"
#include "editor/drive/agent_drive.h"
#include "editor/queries/scene_queries.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace {

// A name's position is the value kept in the state: the parsed index is cast to EditorView,
// GizmoMode or ShadingMode, or stored as right_dock_tab. Reordering a list without its enum would
// change what a name selects.
constexpr std::array<std::string_view, 3> kViewNames = {"scene", "workshop", "docs"};
constexpr std::array<std::string_view, 3> kGizmoNames = {"move", "rotate", "scale"};
constexpr std::array<std::string_view, 4> kShadingNames = {"lit", "lighting", "wireframe", "collision"};
constexpr std::array<std::string_view, 4> kTabNames = {"inspector", "world", "project", "agent"};

// An explicit JSON null counts as absent, so the callers test one pointer and never meet a null
// value.
const json::Value* present(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && !v->is_null() ? v : nullptr;
}

template <size_t N>
std::optional<uint8_t> name_index(const json::Value* v, const std::array<std::string_view, N>& names) {
  if (!v->is_string()) return std::nullopt;
  for (size_t i = 0; i < N; ++i)
    if (v->as_string() == names[i]) return uint8_t(i);
  return std::nullopt;
}

bool entity_id(const json::Value& v) { return v.kind() == json::Kind::PosInt; }

// An empty optional leaves that part of the editor alone. For select this differs from a present
// but empty list, which clears the selection.
struct EditorArgs {
  std::optional<bool> open, play;
  std::optional<uint8_t> view, gizmo, shading, tab;
  std::optional<std::string> file, page;
  std::optional<std::vector<uint64_t>> select;
  bool any_given = false;
};

Result<EditorArgs> read_editor_args(const json::Value& raw) {
  // Anything but an object is read as {}, which asks for no change and just gets the state back.
  const json::Value args = raw.is_object() ? raw : json::Value::object();
  EditorArgs a;
  if (const json::Value* v = present(args, "open")) {
    if (!v->is_bool()) return fail("\"open\" must be true or false");
    a.open = v->as_bool();
  }
  if (const json::Value* v = present(args, "view")) {
    // "code" is accepted as a second name for the Workshop; the answer still calls that view
    // "workshop".
    if (v->is_string() && v->as_string() == "code")
      a.view = uint8_t(EditorView::Workshop);
    else if (!(a.view = name_index(v, kViewNames)))
      return fail("\"view\" must be \"scene\", \"workshop\" or \"docs\"");
  }
  if (const json::Value* v = present(args, "file")) {
    if (!v->is_string() || v->as_string().empty()) return fail("\"file\" must be a project path");
    a.file = std::string(v->as_string());
  }
  if (const json::Value* v = present(args, "play")) {
    if (!v->is_bool()) return fail("\"play\" must be true or false");
    a.play = v->as_bool();
  }
  if (const json::Value* v = present(args, "select")) {
    std::vector<uint64_t> ids;
    // false leaves ids empty, which later clears the selection. An empty array ends the same way,
    // since all_of holds for no elements; true falls through to the refusal.
    if (v->is_bool() && !v->as_bool()) {
    } else if (entity_id(*v)) {
      ids.push_back(v->number().u);
    } else if (v->is_array() && std::all_of(v->items().begin(), v->items().end(), entity_id)) {
      for (const json::Value& e : v->items()) ids.push_back(e.number().u);
    } else {
      return fail("\"select\" must be an entity id, a list of ids or false");
    }
    a.select = std::move(ids);
  }
  if (const json::Value* v = present(args, "gizmo"); v && !(a.gizmo = name_index(v, kGizmoNames)))
    return fail("\"gizmo\" must be \"move\", \"rotate\" or \"scale\"");
  if (const json::Value* v = present(args, "shading"); v && !(a.shading = name_index(v, kShadingNames)))
    return fail("\"shading\" must be one of \"lit\", \"lighting\", \"wireframe\", \"collision\"");
  if (const json::Value* v = present(args, "tab"); v && !(a.tab = name_index(v, kTabNames)))
    return fail("\"tab\" must be \"inspector\", \"world\", \"project\" or \"agent\"");
  if (const json::Value* v = present(args, "page")) {
    if (!v->is_string() || trim_white_space(v->as_string()).empty())
      return fail("\"page\" must be a Docs page title, such as \"Your first game\"");
    a.page = std::string(v->as_string());
    // Only a view given explicitly can clash with page; with none given, the page alone is enough.
    if (a.view && *a.view != uint8_t(EditorView::Docs))
      return fail("\"page\" opens the Docs view; leave out \"view\" or give \"docs\"");
  }
  // open is left out because this flag only matters when open was not given.
  a.any_given = a.view || a.file || a.play || a.select || a.gizmo || a.shading || a.tab || a.page;
  return a;
}

}  // namespace

json::Value editor_state_answer(const EditorState& s) {
  json::Value out = json::Value::object();
  out.set("open", s.editing);
  // The min keeps the index inside the name list, so a value beyond the last name is reported as
  // the last name.
  out.set("view", kViewNames[std::min<size_t>(size_t(s.view), 2)]);
  // The Workshop's current document.
  const std::optional<std::size_t> current = s.code->current;
  // An index past the end of the documents is answered as null, the same as having no current
  // document.
  if (current && *current < s.code->documents.size())
    out.set("file", s.code->documents[*current].path);
  else
    out.set("file", nullptr);
  // Why the file asked for last did not open, while no other has.
  if (s.code->open_failure) out.set("file_error", *s.code->open_failure);
  out.set("playing", s.editing && s.playing);
  out.set("selected", s.has_selection ? json::Value(s.selected_id) : json::Value());
  out.set("selection", selection_ids(s));
  out.set("gizmo", kGizmoNames[std::min<size_t>(size_t(s.gizmo_mode), 2)]);
  out.set("shading", kShadingNames[std::min<size_t>(size_t(s.shading), 3)]);
  out.set("tab", kTabNames[std::min<size_t>(s.right_dock_tab, 3)]);
  // The page shown, when the Docs view is.
  if (s.view == EditorView::Docs && s.docs && s.docs->current().page < s.docs->pages.size())
    out.set("page", s.docs->pages[s.docs->current().page].title);
  else
    out.set("page", nullptr);
  return out;
}

Result<json::Value> run_editor_command(EditorState& s, const json::Value& raw) {
  Result<EditorArgs> read = read_editor_args(raw);
  if (!read) return std::unexpected(read.error());
  const EditorArgs& a = *read;
  // Index 3 is "agent" in kTabNames. Tested before any step runs, so this refusal leaves the
  // editor as it was.
  if (a.tab == 3 && !s.chat) return fail("this game has no Agent tab");
  // An explicit open wins; otherwise any other argument opens the editor, and an empty command
  // leaves it as it is. With the editor closed, {"view": "docs"} opens it, {} keeps it closed, and
  // {"open": false, "view": "docs"} keeps it closed but still stores the view.
  const bool open = a.open.value_or(s.editing || a.any_given);
  if (open != s.editing) s.toggle_play();
  if (a.view) s.view = EditorView(*a.view);
  if (a.file) {
    // Queued behind what the Workshop's panels asked for, and the whole queue
    // applied now: a file already open is current in this answer, another
    // once the game has read it.
    s.view = EditorView::Workshop;
    s.code->requests.push_back(code::request::OpenFile{*a.file, std::nullopt});
    s.code->apply_requests(s.code_sender());
  }
  // Ignored while the editor is closed, and skipped when the wanted state already holds, so
  // pause_game runs only on a change.
  if (a.play && s.editing && *a.play != s.playing) {
    s.playing = *a.play;
    s.pause_game(!s.playing);
  }
  if (a.select) {
    // Later steps override the view set by earlier ones: {"view": "docs", "select": 4} ends in the
    // Scene view, because selecting, like choosing a dock tab, is shown there.
    s.view = EditorView::Scene;
    const std::vector<uint64_t>& ids = *a.select;
    // The first id becomes the primary selection and the others join multi_selection, leaving out
    // the primary and repeats. With 5 selected by this call, [5, 7, 5, 7] adds 7 once.
    s.select_entity(!ids.empty(), ids.empty() ? 0 : ids.front());
    for (size_t i = 1; i < ids.size(); ++i) {
      if (ids[i] == s.selected_id) continue;
      if (std::any_of(s.multi_selection.begin(), s.multi_selection.end(),
                      [&](const SelectionEntry& e) { return e.id == ids[i]; }))
        continue;
      s.multi_selection.push_back({ids[i], std::nullopt});
    }
  }
  if (a.gizmo) {
    if (s.gizmo_drag) return fail("a gizmo drag is running; finish it first");
    s.gizmo_mode = GizmoMode(*a.gizmo);
  }
  if (a.shading) s.shading = ShadingMode(*a.shading);
  if (a.tab) {
    s.view = EditorView::Scene;
    s.right_dock_open = true;
    s.right_dock_tab = *a.tab;
  }
  if (a.page) {
    Result<std::string> opened = s.open_docs_page(*a.page);
    if (!opened) return std::unexpected(opened.error());
  }
  if (s.view == EditorView::Docs) s.docs_view();  // the answer names its page
  return editor_state_answer(s);
}

Result<json::Value> run_plan_request(EditorState& s, const json::Value& args) {
  const bool had_steps = !s.plan.steps.empty();
  Result<PlanOutcome> outcome = run_plan_command(s.plan, args);
  if (!outcome) return std::unexpected(outcome.error());
  const bool has_steps = !s.plan.steps.empty();
  // The panel follows the list only when it gains its first step or ends up empty. A change from
  // two steps to three leaves it shown or hidden as it was, so a panel that was closed does not
  // reopen at each edit.
  if (outcome->changed && (!had_steps || !has_steps)) s.plan_panel_shown = has_steps;
  return std::move(outcome->reply);
}

}  // namespace hv::editor
