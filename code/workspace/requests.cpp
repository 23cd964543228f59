/*
 * Turns what the panels queued into changes of the workspace and commands to the game.
 * apply_requests empties the queue and hands each request to apply_request, whose visitor either
 * edits the state at once or calls send_command with a reply kind. That reply kind carries what
 * must be known when the answer comes: the path, the line to show, the file to open or close.
 * Workshop commands pass through run_command, which for saving all and closing goes back into
 * apply_request, so both routes share the same checks. field_focus_pending and file_opening only
 * read the state, the queue and the waiting commands.
 */
#include <algorithm>

#include "code/text/paths.h"
#include "code/workspace/overloaded.h"
#include "code/workspace/workspace.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

// Builds the argument object for commands about one file. A caller can add members to it, as the
// rename does with "to".
json::Value path_args(std::string_view path) {
  json::Value args = json::Value::object();
  args.set("path", path);
  return args;
}

// Null when the game's list lacks the path. The pointer leads into the vector, so it is good only
// until the list changes.
const ProjectFile* find_project_file(const std::vector<ProjectFile>& files, std::string_view path) {
  const auto at = std::find_if(files.begin(), files.end(), [&](const ProjectFile& f) { return f.path == path; });
  return at == files.end() ? nullptr : &*at;
}

}  // namespace

// " My  Cool_Tool!" gives "my-cool-tool": the second space adds nothing after a "-", and the "-"
// from "!" is popped at the end. In UTF-8 "Café 2" gives "caf-2", as the lead byte of "é" makes
// the "-" and its continuation byte is passed over. A name without ASCII letters or digits gives
// an empty id, which the caller must check.
std::string extension_id_from_name(std::string_view name) {
  std::string id;
  for (char c : trim_white_space(name)) {
    if (c >= 'A' && c <= 'Z')
      id += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      id += c;
    else if (!id.empty() && id.back() != '-' && !is_continuation_byte(c))
      id += '-';
  }
  while (id.ends_with('-')) id.pop_back();
  return id;
}

// The palette counts as open once palette_query holds a value, so the assignment below opens it as
// well as clearing what was typed before.
void CodeWorkspace::open_palette(PaletteMode mode) {
  palette_query = "";
  palette_selected = 0;
  palette_focus = true;
  palette_mode = mode;
}

void CodeWorkspace::show_side_bar(SideBarTab tab) {
  side_bar_hidden = false;
  side_bar_tab = tab;
}

// True means refused, with the notice already shown, and the caller must then send nothing. It is
// asked before a rename or a delete.
bool CodeWorkspace::refuse_dirty(std::string_view path) {
  // The scene editor's world is the scene file's: moved or gone, the
  // editor's save would write a new file where the old one was.
  if (unsaved_scene && path == *unsaved_scene) {
    show_notice("Save the Scene First: " + std::string(path) + " has unsaved changes in the scene editor",
                NoticeKind::Error);
    return true;
  }
  // A file that is not open, or is open without edits, has nothing to lose here and passes.
  const std::optional<std::size_t> index = find_document_by_path(documents, path);
  if (!index || !documents[*index].dirty) return false;
  show_notice("Save or Close " + std::string(path) + " First", NoticeKind::Error);
  return true;
}

void CodeWorkspace::apply_requests(const CommandSender& send) {
  // The queue is swapped out before the loop, so a request queued while one is applied waits for
  // the next call and cannot disturb the iteration.
  for (CodeRequest& r : std::exchange(requests, {})) apply_request(std::move(r), send);
}

bool CodeWorkspace::field_focus_pending() const {
  // The delete prompt has no text field and so no focus member; it needs its own overload for the
  // visitor to compile.
  const bool prompt = file_prompt && std::visit(Overloaded{[](const prompt::DeleteFile&) { return false; },
                                                           [](const auto& p) { return p.focus; }},
                                                *file_prompt);
  // The document's editor takes the keyboard back the frame after a field
  // closes (Return in Go to Line, Escape in the find bar).
  const bool editor = focus_editor && current && *current < documents.size();
  return find.focus_query || find.focus_replacement || search_focus || palette_focus ||
         (note_editor && note_editor->focus) || prompt || editor || file_opening();
}

bool CodeWorkspace::file_opening() const {
  // A file change or extension message counts only when it names a file to open: a delete, or a
  // rename of a file that is not open, leaves the keyboard alone. A reload falls to the last
  // overload, since its document is open already.
  const auto opens = Overloaded{[](const reply::Open&) { return true; },
                                [](const reply::FileChange& r) { return r.open.has_value(); },
                                [](const reply::ExtensionMessage& r) { return r.open.has_value(); },
                                [](const auto&) { return false; }};
  return std::any_of(pending.begin(), pending.end(), [&](const PendingCodeCommand& p) { return std::visit(opens, p.kind); }) ||
         std::any_of(requests.begin(), requests.end(),
                     [](const CodeRequest& r) { return std::holds_alternative<request::OpenFile>(r); });
}

// The request is taken by value so that the handlers can move its strings into arguments and
// replies.
void CodeWorkspace::apply_request(CodeRequest request, const CommandSender& send) {
  // An earlier request of the same batch may have closed a document, so an index is tested when it
  // is applied, not when it is queued.
  const auto valid = [&](std::size_t index) { return index < documents.size(); };
  std::visit(Overloaded{
                 [&](request::OpenFile& r) {
                   open_failure.reset();
                   if (const std::optional<std::size_t> index = find_document_by_path(documents, r.path)) {
                     // A file already open is not read again, which keeps its unsaved edits. It is
                     // selected first because reveal_line_column is given no document.
                     select_document(*index);
                     // Opening the file already shown gives it the keys too.
                     focus_editor = true;
                     if (r.line) reveal_line_column(*r.line, 1);
                     return;
                   }
                   // The arguments are built in a statement of their own: within the call below,
                   // the path could be moved into the reply before it was read, as the order of
                   // evaluation is not fixed.
                   json::Value args = path_args(r.path);
                   send_command(send, "read_file", std::move(args), reply::Open{r.line, std::move(r.path)});
                 },
                 [&](request::SelectDocument& r) { select_document(r.index); },
                 [&](request::CloseDocument& r) {
                   if (!valid(r.index)) return;
                   // Unsaved edits keep the document open and only raise the prompt.
                   // CloseWithoutSaving and SaveAndClose both take the prompt down again.
                   if (documents[r.index].dirty)
                     close_prompt = documents[r.index].path;
                   else
                     close_document(r.index);
                 },
                 [&](request::CloseWithoutSaving& r) {
                   if (!valid(r.index)) return;
                   close_prompt.reset();
                   close_document(r.index);
                 },
                 [&](request::SaveAndClose& r) {
                   if (!valid(r.index)) return;
                   close_prompt.reset();
                   // The document is not closed here. Its path is listed before the save starts,
                   // so the wish to close is on record whatever save_document does at once.
                   close_after_save.push_back(documents[r.index].path);
                   save_document(r.index, send);
                 },
                 [&](request::SaveAll&) {
                   for (std::size_t i = 0; i < documents.size(); ++i)
                     if (documents[i].dirty) save_document(i, send);
                 },
                 [&](request::GoToLine& r) { reveal_line_column(r.line, 1); },
                 [&](request::ToggleFolder& r) {
                   // erase returns how many entries it removed. For an expanded folder that is 0,
                   // so the path is inserted and the folder collapses; the next toggle removes 1
                   // and inserts nothing.
                   if (!collapsed_folders.erase(r.path)) collapsed_folders.insert(std::move(r.path));
                 },
                 [&](request::RunCommand& r) { run_command(r.command, send); },
                 [&](request::ReloadFromDisk& r) {
                   if (!valid(r.index)) return;
                   const std::string path = documents[r.index].path;
                   // The reply carries the path, not the index, because documents may open or
                   // close before the answer comes.
                   send_command(send, "read_file", path_args(path), reply::Reload{path});
                   // The banner's button goes with the choice; the typing
                   // that follows is the document's.
                   focus_editor = true;
                 },
                 [&](request::KeepMine& r) {
                   if (!valid(r.index)) return;
                   CodeDocument& doc = documents[r.index];
                   doc.changed_on_disk = false;
                   doc.unreadable_on_disk.reset();
                   // Takes the listed time as the one this document knows: with 400 in the
                   // document and 500 in the list, it becomes 500, and that same write no longer
                   // looks newer. A file missing from the list keeps its old time.
                   if (const ProjectFile* file = find_project_file(files, doc.path)) doc.disk_modified = file->modified;
                   focus_editor = true;
                 },
                 [&](request::RefreshFiles&) { last_files.reset(); },
                 [&](request::FindStep& r) { find_step(r.forward); },
                 [&](request::ReplaceCurrent&) { replace_current(); },
                 [&](request::ReplaceAll&) { replace_all(); },
                 [&](request::GoToPosition& r) {
                   // Without a path the position is in the current document. With one, an open
                   // document is selected first, and any other file is read, with line and column
                   // travelling in the reply.
                   if (!r.path) {
                     reveal_line_column(r.line, r.column);
                   } else if (const std::optional<std::size_t> index = find_document_by_path(documents, *r.path)) {
                     select_document(*index);
                     reveal_line_column(r.line, r.column);
                   } else {
                     json::Value args = path_args(*r.path);
                     send_command(send, "read_file", std::move(args), reply::Open{r.line, std::move(*r.path), r.column});
                   }
                 },
                 [&](request::TrustFolder&) {
                   if (!root) return;
                   std::string folder = normalize_path(*root);
                   // Only a folder not trusted yet is added and handed over for persisting, so
                   // repeating the request makes no duplicate. The list gets a copy before the
                   // string is moved.
                   if (std::find(trusted_folders.begin(), trusted_folders.end(), folder) == trusted_folders.end()) {
                     trusted_folders.push_back(folder);
                     folder_to_persist = std::move(folder);
                   }
                   trust_prompt_dismissed = false;
                 },
                 [&](request::NotNow&) { trust_prompt_dismissed = true; },
                 [&](request::ShowSideBarTab& r) {
                   // Asking for the tab already chosen hides the side bar, or brings it back when
                   // hidden; another tab always shows it.
                   if (side_bar_tab == r.tab)
                     side_bar_hidden = !side_bar_hidden;
                   else
                     show_side_bar(r.tab);
                 },
                 [&](request::SearchInFiles&) { search_in_files(send); },
                 [&](request::AddNote&) { add_note_from_selection(); },
                 [&](request::EditNote& r) { edit_note(r.id, r.line, send); },
                 [&](request::SaveNote&) { save_note(send); },
                 [&](request::DeleteNote& r) {
                   // The notes held here are not touched; only the command goes out.
                   json::Value args = json::Value::object();
                   args.set("action", "remove");
                   args.set("id", r.id);
                   send_command(send, "notes", std::move(args), reply::NotesChanged{});
                 },
                 [&](request::RefreshExtensions&) { extensions_requested = false; },
                 [&](request::NewExtension& r) {
                   const std::string id = extension_id_from_name(r.name);
                   if (id.empty()) {
                     show_notice("Give the extension a name", NoticeKind::Error);
                     return;
                   }
                   json::Value args = json::Value::object();
                   args.set("id", id);
                   args.set("name", r.name);
                   // For the name "My Tool" the id is "my-tool", and the reply names
                   // extensions/my-tool/extension.json as the file to open, which makes
                   // file_opening true while the command waits.
                   send_command(
                       send, "extension_new", std::move(args),
                       reply::ExtensionMessage{"Made extensions/" + id, "extensions/" + id + "/extension.json"});
                 },
                 [&](request::RunExtension& r) {
                   json::Value args = json::Value::object();
                   args.set("id", r.id);
                   args.set("command", r.command);
                   send_command(send, "extension_run", std::move(args), reply::ExtensionRun{std::move(r.command)});
                 },
                 [&](request::AddExtension& r) {
                   json::Value args = json::Value::object();
                   args.set("id", r.id);
                   send_command(send, "extension_add", std::move(args),
                                reply::ExtensionMessage{"Added " + r.id + " to the game", std::nullopt});
                 },
                 [&](request::NewFile& r) { new_file(r.name, send); },
                 [&](request::RenameFile& r) {
                   if (refuse_dirty(r.path)) return;
                   const bool open = find_document_by_path(documents, r.path).has_value();
                   json::Value args = path_args(r.path);
                   args.set("to", r.to);
                   reply::FileChange change{"Renamed to " + r.to, std::nullopt, std::nullopt};
                   // An open document follows its file: the reply opens the new path and closes
                   // the old one. A file that was not open is renamed without being opened.
                   if (open) {
                     change.open = r.to;
                     change.close = r.path;
                   }
                   send_command(send, "rename_file", std::move(args), std::move(change));
                 },
                 [&](request::DeleteFile& r) {
                   if (refuse_dirty(r.path)) return;
                   send_command(send, "delete_file", path_args(r.path),
                                reply::FileChange{"Deleted " + r.path, std::nullopt, r.path});
                 },
             },
             request);
}

// An empty query sends nothing and clears the old results along with their counts and error.
void CodeWorkspace::search_in_files(const CommandSender& send) {
  if (search_query.empty()) {
    search_hits.clear();
    search_query_sent.reset();
    search_files = 0;
    search_truncated = false;
    search_error.reset();
    return;
  }
  json::Value args = json::Value::object();
  args.set("query", search_query);
  args.set("case", search_match_case);
  // The query goes along in the reply too, because the field may hold other text by the time the
  // hits arrive.
  send_command(send, "search", std::move(args), reply::Search{search_query});
}

void CodeWorkspace::run_command(WorkshopCommand command, const CommandSender& send) {
  switch (command) {
    case WorkshopCommand::Save:
      if (current) save_document(*current, send);
      break;
    case WorkshopCommand::SaveAll:
      apply_request(request::SaveAll{}, send);
      break;
    case WorkshopCommand::ReloadProject:
      send_command(send, "reload", json::Value::object(), reply::ReloadProject{});
      break;
    case WorkshopCommand::GoToLine:
      open_palette(PaletteMode::GoToLine);
      break;
    case WorkshopCommand::ToggleProblems:
      problems_shown = !problems_shown;
      break;
    case WorkshopCommand::SwitchToScene:
      switch_to_scene = true;
      break;
    case WorkshopCommand::Find:
      open_find_bar(false);
      break;
    case WorkshopCommand::Replace:
      open_find_bar(true);
      break;
    case WorkshopCommand::GoToFile:
      open_palette(PaletteMode::GoToFile);
      break;
    case WorkshopCommand::CloseEditor:
      // Sent as a request so that unsaved edits raise the prompt here as well.
      if (current) apply_request(request::CloseDocument{*current}, send);
      break;
    case WorkshopCommand::SearchInFiles: {
      show_side_bar(SideBarTab::Search);
      search_focus = true;
      if (const CodeDocument* doc = current_document()) {
        // The head lies before the anchor when the selection was made backwards: anchor 12 and
        // head 5 give lo 5 and a length of 7.
        const uint64_t lo = std::min(doc->anchor, doc->head), hi = std::max(doc->anchor, doc->head);
        std::string selected = doc->text.chars_text(lo, hi - lo);
        // With no selection, or one across lines, the last query stays. Nothing is searched yet;
        // that takes a SearchInFiles request.
        if (!selected.empty() && !contains_newline(selected)) search_query = std::move(selected);
      }
      break;
    }
    case WorkshopCommand::ToggleSideBar:
      side_bar_hidden = !side_bar_hidden;
      break;
    case WorkshopCommand::AddNote:
      add_note_from_selection();
      break;
    case WorkshopCommand::ShowNotes:
      show_side_bar(SideBarTab::Notes);
      break;
    case WorkshopCommand::ShowExtensions:
      show_side_bar(SideBarTab::Extensions);
      break;
    case WorkshopCommand::NewFile:
      // Only the prompt opens here, with its field asking for the keyboard; nothing is sent to the
      // game.
      file_prompt = prompt::NewFile{"scripts/", true};
      break;
    case WorkshopCommand::NewExtension:
      show_side_bar(SideBarTab::Extensions);
      file_prompt = prompt::NewExtension{"", true};
      break;
  }
}

}  // namespace hv::code
