/*
 * Describes a group of commands as table rows and joins them with the engine's own rows into one
 * set for lookup. A row's function pointer decides how its command is served: take receives the
 * request itself and becomes responsible for answering it, while answer returns the reply at once.
 * take_screenshot and take_recording reply directly only when they refuse; otherwise they move the
 * request into SimState, where it waits for the picture or for the end of the recording. The
 * limits and defaults in the record texts are enforced by parse_record_args, so the two must
 * change together.
 */
#include "engine/sim/router_commands.h"

#include <vector>

#include "engine/commands/command_table.h"
#include "engine/commands/file_args.h"
#include "engine/sim/debug_command.h"
#include "engine/sim/profile_report.h"
#include "engine/sim/recording.h"
#include "engine/sim/sim_state.h"
#include "platform/os/system_info.h"

namespace hv::engine {
namespace {

// The window saves the picture and answers.
void take_screenshot(SimState& sim, AgentRequest request) {
  // Arguments that are not an object count as having no path; resolve_screenshot_path then gets a
  // null pointer.
  const json::Value* path = request.args.is_object() ? request.args.find("path") : nullptr;
  Result<std::filesystem::path> resolved = resolve_screenshot_path(sim.engine, path);
  // Replying uses the request up, so this path returns at once and queues nothing.
  if (!resolved) return std::move(request).reply_error(resolved.error().message);
  // The path is settled before the request is moved, since the error reply above still needs it.
  // From here on, the queue entry owns the request and with it the duty to answer.
  sim.exchange.screenshot_requests.push_back({std::move(request), resolved->string()});
}

// The recording answers when its last frame is saved.
void take_recording(SimState& sim, AgentRequest request) {
  // One recording runs at a time. Assigning over a running one would destroy its requester and its
  // saved camera, so the caller would lose the reply and the camera would not be put back. This is
  // tested before the arguments are read, so a second command gets this error even when its
  // arguments are wrong.
  if (sim.recording) return std::move(request).reply_error("a recording is already running; wait for its reply");
  Result<Recording> recording = parse_record_args(sim.engine, request.args);
  if (!recording) return std::move(request).reply_error(recording.error().message);
  // The request is moved in only after parsing has succeeded; until then it is needed here to
  // report the error. finish_recording later answers through it.
  recording->requester = std::move(request);
  sim.recording = std::move(*recording);
}

// Ignores its arguments. The tick figures are those held in sim.stats at this moment and the frame
// figures are those of the frame passed in, while the process's memory is measured during the
// call.
EngineCommandResult answer_profile(SimState& sim, const FrameInfo& frame, const json::Value&) {
  return EngineCommandResult::reply(profile_report(sim.engine, frame, sim.stats, process_memory()));
}

// The texts are published through help, in the places listed_before says.
const CommandRow kRouterCommands[] = {
    {.name = "screenshot",
     .args = "path? (PNG), editor? (true keeps the open editor in the picture)",
     .about = "Save the next frame without the engine overlay. Returns the file path. With editor: true the F2 "
              "editor stays visible.",
     .shapes = "path: str; editor: bool",
     .notes = "path: A .png path inside the game folder",
     .thread = CommandThread::Router,
     .batchable = false,
     .needs_window = true,
     .activity = kNoActivityNote,
     .tool_note = " Returns the picture.",
     .chat_tool = true,
     .picture = {PictureReply::Screenshot, 1024,
                 "Longest side of the picture sent back, default 1024; 0 sends the full size. The saved file keeps "
                 "the full size."},
     .unasked_when = &every_call,
     .no_inverse = true,
     .take = &take_screenshot,
     .listed_before = "editor"},
    {.name = "record",
     .args = "frames? (1 to 120, default 24), path? (camera keyframes) or orbit? ({center, radius, height?, "
             "degrees?, start?}), every? (ticks between frames), name? (folder)",
     .about = "Take a picture every few ticks to study motion closely. With path the camera flies through the "
              "keyframes; with orbit it circles a point, looking at it; with neither it records the game playing "
              "with its own camera (every 6 ticks by default). The game runs every ticks between frames and holds "
              "while each picture is saved, so frames are evenly spaced in game time. The camera comes back when "
              "it ends, and the reply lists the frames. Needs a window.",
     .shapes = "frames: int; path: list of obj; orbit: obj; every: int; name: str",
     .notes = "frames: Pictures to take, 1 to 120. Default 24\n"
              "path: Camera keyframes, at least 2; frames are spaced evenly along them\n"
              "path[]: {position: [x, y, z], look_at: [x, y, z]} or position with yaw and pitch in degrees\n"
              "orbit: {center: [x, y, z], radius: m, height?: m (default radius * 0.35), degrees?: 360, start?: 0}\n"
              "every: Ticks between pictures (60 a second). Default 1 on a path or orbit, 6 when following the game\n"
              "name: Folder under screenshots/ for the frames (letters, digits, - and _)",
     .thread = CommandThread::Router,
     .batchable = false,
     .needs_window = true,
     .activity = kNoActivityNote,
     .time_limit_s = 180,
     .tool_note = " Returns one contact sheet of up to 16 evenly spaced frames.",
     .picture = {PictureReply::ContactSheet, 1600,
                 "Width of the contact sheet sent back, default 1600. The frame files keep the full size."},
     .unasked_when = &every_call,
     .no_inverse = true,
     .take = &take_recording,
     .listed_before = "editor"},
    {.name = "profile",
     .args = "",
     .about = "Frame and tick timings, per-system milliseconds, memory, threads.",
     .thread = CommandThread::Router,
     .read_only = true,
     .answer = &answer_profile,
     .listed_before = "sounds"},
    {.name = "batch",
     .args = "commands (a list of command objects), stop_on_error? (default true)",
     .about = "Run commands in order on one tick. Returns one result per command that ran. screenshot, record, "
              "editor, wait and batch cannot run inside a batch.",
     .shapes = "commands: list of obj; stop_on_error: bool",
     .notes = "stop_on_error: Default true",
     .thread = CommandThread::Router,
     .batchable = false,
     .chat_tool = true,
     .no_inverse = true,
     .take = &run_batch,
     .listed_before = "quit",
     .notes_last_command = true},
    {.name = "debug",
     .args = "break? (a list of { file, line } that replaces the breakpoints; [] clears them), action? (continue, "
             "over, into or out)",
     .about = "Script debugger. With no arguments it returns the state: paused, file, line, reason, stack "
              "(innermost first), locals (name, type, value) and breakpoints. break sets breakpoints by script "
              "path and line. action ends a stop and returns where the game stopped next, waiting up to 0.3 s. It "
              "is answered while the game is paused at a breakpoint; every other command then fails with an error "
              "that starts \"the game is paused\". Exported games ignore breakpoints.",
     .shapes = "break: list of obj{file str, line int}; action: enum(continue, over, into, out)",
     .thread = CommandThread::Channel,
     .gate = &set_breakpoints,
     .listed_before = "quit"},
};

}  // namespace

// A view of the table above, not a copy. The table has static storage, so pointers to its rows
// stay valid while the program runs, and a row added there is included without changing a count
// here.
const std::span<const CommandRow> ROUTER_COMMANDS{kRouterCommands};

// Built on the first call and kept for later ones. If several threads make that first call
// together, C++ lets one build the set while the others wait, so callers need no lock for this.
const CommandSet& sim_commands() {
  static const CommandSet set([] {
    std::vector<const CommandRow*> rows;
    // Both loops bind by reference so that the addresses are those of the tables' own rows.
    // Looping over copies would leave pointers to variables that are gone after each pass. The
    // engine's rows go in first, followed by the router's in table order.
    for (const EngineCommand& c : ENGINE_COMMANDS) rows.push_back(&c.row);
    for (const CommandRow& row : ROUTER_COMMANDS) rows.push_back(&row);
    return rows;
  }());
  return set;
}

}  // namespace hv::engine
