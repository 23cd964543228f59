#pragma once
// What the code panels ask of the workspace while they draw: a request is
// queued and applied after the frame's UI, in order. Indices are indices
// into the documents when the request is applied; one out of range does
// nothing. The position of a kind in CodeRequest is its number.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace hv::code {

// The Workshop's commands; a new one goes last.
enum class WorkshopCommand : uint8_t {
  Save,
  SaveAll,
  ReloadProject,
  GoToLine,
  ToggleProblems,
  SwitchToScene,
  Find,
  Replace,
  GoToFile,
  CloseEditor,
  SearchInFiles,
  ToggleSideBar,
  AddNote,
  ShowNotes,
  ShowExtensions,
  NewFile,
  NewExtension,
};
inline constexpr int kWorkshopCommandCount = int(WorkshopCommand::NewExtension) + 1;

enum class PaletteMode : uint8_t { GoToFile, Commands, GoToLine };
enum class SideBarTab : uint8_t { Explorer, Search, Notes, Extensions };

namespace request {
struct OpenFile {
  std::string path;
  std::optional<uint64_t> line;
};
struct SelectDocument {
  std::size_t index = 0;
};
struct CloseDocument {
  std::size_t index = 0;
};
struct CloseWithoutSaving {
  std::size_t index = 0;
};
struct SaveAndClose {
  std::size_t index = 0;
};
struct SaveAll {};
struct GoToLine {
  uint64_t line = 1;
};
struct ToggleFolder {
  std::string path;
};
struct RunCommand {
  WorkshopCommand command = WorkshopCommand::Save;
};
struct ReloadFromDisk {
  std::size_t index = 0;
};
struct KeepMine {
  std::size_t index = 0;
};
struct RefreshFiles {};
struct FindStep {
  bool forward = true;
};
struct ReplaceCurrent {};
struct ReplaceAll {};
struct GoToPosition {
  std::optional<std::string> path;
  uint64_t line = 1;
  uint64_t column = 1;
};
struct TrustFolder {};
struct NotNow {};
struct ShowSideBarTab {
  SideBarTab tab = SideBarTab::Explorer;
};
struct SearchInFiles {};
struct AddNote {};
struct EditNote {
  uint64_t id = 0;
  // Where the note's code stands in the open text now, when that is known
  // (its tag was clicked); else the line the game last found it on.
  std::optional<uint64_t> line;
};
struct SaveNote {};
struct DeleteNote {
  uint64_t id = 0;
};
struct RefreshExtensions {};
struct NewExtension {
  std::string name;
};
struct RunExtension {
  std::string id;
  std::string command;
};
struct AddExtension {
  std::string id;
};
struct NewFile {
  std::string name;
};
struct RenameFile {
  std::string path;
  std::string to;
};
struct DeleteFile {
  std::string path;
};
}  // namespace request

using CodeRequest =
    std::variant<request::OpenFile, request::SelectDocument, request::CloseDocument, request::CloseWithoutSaving,
                 request::SaveAndClose, request::SaveAll, request::GoToLine, request::ToggleFolder, request::RunCommand,
                 request::ReloadFromDisk, request::KeepMine, request::RefreshFiles, request::FindStep,
                 request::ReplaceCurrent, request::ReplaceAll, request::GoToPosition, request::TrustFolder,
                 request::NotNow, request::ShowSideBarTab, request::SearchInFiles, request::AddNote, request::EditNote,
                 request::SaveNote, request::DeleteNote, request::RefreshExtensions, request::NewExtension,
                 request::RunExtension, request::AddExtension, request::NewFile, request::RenameFile,
                 request::DeleteFile>;

// A new extension's folder name: ASCII letters in lower case and digits,
// every other run of characters one "-", none at either end.
std::string extension_id_from_name(std::string_view name);

}  // namespace hv::code
