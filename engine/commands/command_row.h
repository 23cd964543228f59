#pragma once
// One row per command: its published texts, the shapes of its arguments,
// where it runs and what the rules around commands need to know of it. The
// engine's rows and the game's rows have this form; help, info, the argument
// check, the MCP tools, the editor's chat, the read-only and window-only
// rules, the batch rule, the time limits and undo all read these rows and
// nothing else. Each folder that answers commands keeps its own rows beside
// their handlers; a command set gathers them in their published order.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// What the handlers of other threads are given; each is defined by the
// folder that serves that thread, so a row only names it.
class CommandSet;
class DebugGate;
class EventSource;
struct AgentAnswer;
struct AgentRequest;
struct EngineCommandResult;
struct EngineLink;
struct FrameInfo;
struct SimState;

// Where a command is answered.
enum class CommandThread : uint8_t {
  Sim,      // its handler, on the simulation thread
  Router,   // the simulation thread's command router, itself
  Main,     // the window's main thread, through the simulation thread
  Channel,  // the agent channel's connection threads
};

// `activity` of a command that never makes an activity note.
inline constexpr uint8_t kNoActivityNote = 0xFF;

// One command with its arguments, as one party hands it to another to run:
// the command that undoes a change, the read that keeps what it changes.
struct CommandCall {
  std::string command;
  json::Value args;

  bool operator==(const CommandCall&) const = default;
};

// Where a command's activity note points (activity.h).
enum class ActivityPoint : uint8_t {
  Named,         // the entity it names, else its position argument
  GroundAtXZ,    // the ground under its x and z (the terrain brushes)
  TargetBefore,  // where the entity it names stood before it ran (remove)
};

// What a command does to the one entity its arguments or its answer name.
enum class EntityChange : uint8_t { None, Changed, Added, Removed };

// The arguments of a call that name entities by their ids: engines number
// their entities apart, so whoever replays or shares a call translates them.
struct EntityArgs {
  bool id = false;   // `id`: one entity
  bool ids = false;  // `ids`: a list of them
};

// What a changing call does to what it names, for those who keep, merge or
// share edits (the editor's history, a live room).
enum class EditForm : uint8_t {
  None,
  // Changes fields of the one thing it names: the entity of its `id`, else
  // the scene. Calls for one thing merge field by field; a call without a
  // field changes nothing.
  Fields,
  // Acts on the entities it names and on nothing else.
  Entities,
  // A brush dab: it counts once applied (`apply` true), and its `stroke`
  // number is its author's own.
  Stroke,
  // Makes an entity, which its answer names.
  Made,
};

// The window's main thread's share of the commands (the editor's), which a
// row of a main-thread command names; the window's side implements it.
class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  virtual void run_editor(AgentRequest request) = 0;
  virtual void run_plan(AgentRequest request) = 0;
  virtual void run_viewport(AgentRequest request) = 0;
  virtual void run_agent_chat(AgentRequest request) = 0;
};
using WindowHandler = void (WindowCommands::*)(AgentRequest request);

// The picture an agent's client is sent back for a reply.
enum class PictureReply : uint8_t {
  None,
  Screenshot,    // the file the reply's path names
  ContactSheet,  // the frames the reply lists, on one sheet
};

struct PictureRule {
  PictureReply kind = PictureReply::None;
  // The picture size (max_size) when a call gives none.
  uint32_t default_size = 0;
  // max_size's description in the tool's schema.
  std::string_view size_note;
};

// A rule over a call's arguments (the command object, `cmd` included or not).
using ArgsRule = bool (*)(const json::Value& args);
// How long a caller waits for the answer to these arguments.
using ArgsTimeLimit = std::chrono::milliseconds (*)(const json::Value& args);
// The read that keeps what a call with these arguments is about to change,
// when they name something to keep.
using BeforeRead = std::optional<CommandCall> (*)(const json::Value& args);
// The command that undoes a call that ran with `args` and answered `result`;
// `before` is the answer of the row's before-read, null when none was made.
// Nothing when what it changed is not known well enough to put back.
using InverseBuilder = std::optional<CommandCall> (*)(const json::Value& args, const json::Value& result,
                                                      const json::Value* before);
// The arguments of a call, naming what its before-read kept by the ids the
// read answered (a call may name its entity by a name); sent so, the call
// acts on just what was kept, and its undo and its history step follow ids.
using TargetById = json::Value (*)(const json::Value& args, const json::Value& before);

// A reply made from the rows themselves (help).
using RowsReply = json::Value (*)(const CommandSet& commands);
// What the rows add to the handler's reply (info's command list).
using RowsAddition = void (*)(json::Value& reply, const CommandSet& commands);
// The simulation thread's router takes the whole request and answers it
// now, later or through another thread; a batch cannot hold such a row.
using RouterTake = void (*)(SimState& sim, AgentRequest request);
// The router answers at once, so a batch can hold it.
using RouterAnswer = EngineCommandResult (*)(SimState& sim, const FrameInfo& frame, const json::Value& args);
// Answered by whichever thread holds the script debugger's gate, so it works
// while a script is stopped and the simulation thread cannot answer.
using GateHandler = Result<json::Value> (*)(DebugGate& gate, const json::Value& args);
// A connection thread of the agent channel answers it, taking its time.
using ChannelHandler = AgentAnswer (*)(const EngineLink& link, const json::Value& command);
// Answered from the engine's events alone, so any caller that can send
// commands serves it on a thread of its own (the channel, the chat).
using EventsHandler = AgentAnswer (*)(const json::Value& args, EventSource& events);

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
  // How long a caller waits for its answer; with time_limit_for, the most.
  uint16_t time_limit_s = 30;
  // A sentence the MCP tool's description adds to `about`.
  std::string_view tool_note;

  // Agents' tools.
  // The MCP server publishes it as a tool of its own (help is what the tool
  // list is made of, not a tool).
  bool tool = true;
  // The editor's chat offers it as a tool of its own; the chat's command
  // tool sends every other.
  bool chat_tool = false;
  PictureRule picture;

  // Where an argument decides whether a call only reads (errors' clear),
  // the rule for a call; read_only stays the answer for the command as such.
  ArgsRule reads_only_when = nullptr;
  // Calls that change something, but only the view, pictures on disk or the
  // engine's own checkpoints, so the chat runs them without asking.
  ArgsRule unasked_when = nullptr;

  // Undo, for the chat's change review and the editor's history.
  EntityChange entity_change = EntityChange::None;
  BeforeRead before = nullptr;
  InverseBuilder inverse = nullptr;
  TargetById target_by_id = nullptr;
  // A changing command that no command undoes says so here, so that every
  // changing row the chat offers says one or the other.
  bool no_inverse = false;
  // Where a failed call with these arguments may have done part of its work
  // before it failed (code that ran until its error), so that what it changed
  // stays in the game; a failure with other arguments came before it ran.
  ArgsRule changes_in_part_when = nullptr;
  // The chat counts the project file its `path` names among the files the
  // session wrote.
  bool writes_path_file = false;

  // What an edit touches: the arguments that name entities, its form, and
  // whether a live room shares it between editors.
  EntityArgs entity_args;
  EditForm edit = EditForm::None;
  bool live_shared = false;

  // Where the arguments say how long it takes (wait).
  ArgsTimeLimit time_limit_for = nullptr;

  // Handlers beside the simulation thread's tables (see CommandThread).
  RowsReply from_rows = nullptr;
  RowsAddition adds_rows = nullptr;
  RouterTake take = nullptr;
  RouterAnswer answer = nullptr;
  GateHandler gate = nullptr;
  ChannelHandler channel = nullptr;
  // Runs it on the main thread (CommandThread::Main).
  WindowHandler window = nullptr;
  EventsHandler events = nullptr;
  // A script stopped at a breakpoint is let go on first (reload replaces
  // the scripts), so the channel serves it on a thread that may wait.
  bool resumes_stopped_script = false;

  // Help lists it right before this command, where its folder's rows are
  // not in one run with the rows around it; empty: after the rows before it.
  std::string_view listed_before;

  // Activity notes beyond `activity`: the kind where the arguments decide
  // it (set: by what it moves), where the note points, and whether the note
  // is its last command's (batch).
  uint8_t (*activity_for)(const json::Value& args) = nullptr;
  ActivityPoint activity_point = ActivityPoint::Named;
  bool notes_last_command = false;

  // The argument check answers an edit's arguments (old, new, edits) sent
  // to it with the way to edit_file.
  bool points_edits_to_edit_file = false;
};

// Whether a call with these arguments only reads.
bool call_only_reads(const CommandRow& row, const json::Value& args);
// Whether an agent's chat runs the call without asking the user first.
bool call_runs_unasked(const CommandRow& row, const json::Value& args);
// Whether a call with these arguments that failed may have changed the game
// before it failed.
bool call_may_change_in_part(const CommandRow& row, const json::Value& args);
// How long a caller waits for the answer to a call with these arguments.
std::chrono::milliseconds call_time_limit(const CommandRow& row, const json::Value& args);
// An argument rule that holds for every call.
bool every_call(const json::Value& args);

}  // namespace hv::engine
