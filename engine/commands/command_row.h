#pragma once
// One row per command: its published texts, the shapes of its arguments,
// where it runs and what the rules around commands need to know of it. The
// engine's rows and the game's rows have this form; help, info, the argument
// check, the MCP tools, the read-only and window-only rules, the batch rule
// and the time limits all read these rows and nothing else.

#include <cstdint>
#include <string_view>

namespace hv::engine {

// Where a command is answered.
enum class CommandThread : uint8_t {
  Sim,      // its handler, on the simulation thread
  Router,   // the simulation thread's command router, itself
  Main,     // the window's main thread, through the simulation thread
  Channel,  // the agent channel's connection threads
};

// `activity` of a command that never makes an activity note.
inline constexpr uint8_t kNoActivityNote = 0xFF;

struct CommandRow {
  std::string_view name;
  // A one-line summary of the arguments: a name followed by ? is optional,
  // | separates alternatives, parentheses hold defaults and ranges.
  std::string_view args;
  std::string_view about;
  // The arguments' shapes, "<names>: <shape>" joined by "; ", in the
  // notation of parse_arg_shape; the first shape given for a name counts.
  // A shape "@<command>.<argument>" borrows another row's.
  std::string_view shapes;
  // Descriptions of arguments, of their members ("light.angle") and of list
  // items ("effects[]"), "<name or path>: <text>" one per line.
  std::string_view notes;
  CommandThread thread = CommandThread::Sim;
  // Changes neither the game nor the project.
  bool read_only = false;
  bool batchable = true;
  // Its handler starts work that answers later, so a batch, whose reply
  // cannot wait for it, refuses it before it starts.
  bool answers_later = false;
  // Only a window can serve it; a headless run refuses it.
  bool needs_window = false;
  // May undo work or lose it, so an agent's client asks before it runs.
  bool destructive = false;
  // Its reply says that scripts do not run while the editor is in edit mode.
  bool edit_mode_notice = false;
  // Its handler reads its arguments as records with messages of its own, so
  // the generic argument check leaves them alone.
  bool own_arg_check = false;
  // The kind of the activity note it makes (see activity.h); 0 follows the
  // general rule.
  uint8_t activity = 0;
  // How long a caller waits for its answer.
  uint16_t time_limit_s = 30;
  // A sentence the MCP tool's description adds to `about`.
  std::string_view tool_note;
};

}  // namespace hv::engine
