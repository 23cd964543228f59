/*
 * Holds the engine's published command table and the lookup that runs a command by name. A row
 * pairs the text and flags that clients see with, for most commands, a handler that takes the
 * engine, the frame and the JSON arguments. A call enters through run_engine_command, which finds
 * the handler in a map built once from the table and makes sure the arguments are a JSON object.
 * The handler then calls a worker function declared in one of the included headers. The small
 * adapters at the top turn what the workers return into one EngineCommandResult, either a reply or
 * a failure with a message. Rows without a handler are still published, but yield an empty result
 * here, so the caller has to deal with them.
 */
#include "engine/commands/command_table.h"

#include <unordered_map>

#include "audio/engine/report.h"
#include "engine/commands/ai_command.h"
#include "engine/commands/anim_motion_commands.h"
#include "engine/commands/brush_commands.h"
#include "engine/commands/camera_command.h"
#include "engine/commands/entity_undo.h"
#include "engine/commands/events_command.h"
#include "engine/commands/input_commands.h"
#include "engine/commands/look_command.h"
#include "engine/commands/model_commands.h"
#include "engine/commands/nav_command.h"
#include "engine/commands/net_command.h"
#include "engine/commands/pad_command.h"
#include "engine/commands/physics_commands.h"
#include "engine/commands/setting_commands.h"
#include "engine/commands/sky_particles_commands.h"
#include "engine/commands/sound_commands.h"
#include "engine/commands/spawn_set.h"
#include "engine/commands/terrain_command.h"
#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/input/input_report.h"

namespace hv::engine {
namespace {

using R = EngineCommandResult;

// Adapter for workers that can fail: it turns a Result into the command result the handlers must
// return. Many rows wrap their worker in it, such as remove, lighting and raycast. Workers that
// return a plain value, such as those behind list, terrain and stop, go straight to R::reply
// instead. If such a worker gains a way to fail and starts returning a Result, its row has to
// switch to this adapter. The parameter is taken by value so that the message or the JSON can be
// moved out rather than copied.
R from(Result<json::Value> r) {
  // The test comes first because the value may be read only when the Result holds one. Only the
  // message of the error is carried on, so any other detail a worker puts in its error does not
  // reach the caller. A worker's message should therefore make sense by itself.
  if (!r) return R::failed(std::move(r.error().message));
  // Success depends on the Result and not on the JSON inside it. A worker that succeeds with an
  // empty object or a JSON null still produces a reply, not a failure.
  return R::reply(std::move(*r));
}

// Adapter for spawn and set, whose workers return the id and description of the entity they
// touched. The worker call is an argument of this function, so it has finished before the body
// starts, and the reply is built from the engine as it stands after the change. get builds its
// answer with the same entity_reply, so a client can read the answers of get, spawn and set with
// one parser.
R entity_outcome(const Engine& engine, Result<std::pair<EntityId, EntityDesc>> r) {
  // On failure there is no id to look up, so this has to return before r->first is read. The reply
  // then holds the worker's message and no entity.
  if (!r) return R::failed(std::move(r.error().message));
  // Only the id of the pair is used. The description in r->second is dropped and entity_reply is
  // given the engine and the id, so a change to what the worker puts in the description does not
  // show up in the reply.
  return R::reply(entity_reply(engine, r->first));
}

// Handler of get, and the plainest example of the handler pattern: resolve the entity, stop on
// failure, reply. The frame parameter has no name because it isn't used, but it must stay, since
// run_engine_command calls handlers of this kind through one signature.
R run_get(Engine& engine, const FrameInfo&, const json::Value& args) {
  // Turning the id or name into an EntityId is left to resolve_entity_arg, which push uses as
  // well. A change to how entities are looked up there therefore affects both commands, and
  // neither handler should read id or name for itself.
  Result<EntityId> id = resolve_entity_arg(engine, args);
  // A lookup that fails ends the command here with the resolver's own message. Going on would
  // dereference a Result that holds no id.
  if (!id) return R::failed(std::move(id.error().message));
  // entity_reply cannot report a failure through this call, because its value goes straight into
  // R::reply. That is why the entity has to be resolved beforehand.
  return R::reply(entity_reply(engine, *id));
}

// Handler of push. It differs from get in that the work after the lookup can fail too, so there
// are two places where an error can come back: the lookup, and run_push_command by way of from.
// The reply is whatever run_push_command returns, not the entity fields that get, spawn and set
// answer with.
R run_push(Engine& engine, const FrameInfo&, const json::Value& args) {
  // The entity is resolved before any force or velocity is looked at. When a call has both an
  // unknown entity and a bad impulse, the client hears about the entity first.
  Result<EntityId> id = resolve_entity_arg(engine, args);
  // Returning here keeps run_push_command from being called without a target, so a failed lookup
  // leaves the physics state untouched by this command.
  if (!id) return R::failed(std::move(id.error().message));
  // The full arguments go along with the resolved id, because impulse and velocity are still
  // unread at this point. run_push_command gets the id as its own parameter and has no need to
  // look the entity up again.
  return from(run_push_command(engine, args, *id));
}

// A pointer placement when x or y is given, else a move by dx or dy, else a
// button.
R run_mouse(Engine& engine, const FrameInfo&, const json::Value& args) {
  // One coordinate is enough to choose this branch, so a call with x and no y also ends up in
  // run_mouse_point, which has to deal with the missing one. It must be tested before the others:
  // {"x": 0.5, "y": 0.5, "button": "left"} is a click at the middle of the view, and testing for
  // the button first would lose the position. The whole of args is passed on, so the button is
  // still there for run_mouse_point to read.
  if (args.contains("x") || args.contains("y")) return from(run_mouse_point(args, engine));
  // Reached only when neither x nor y is present, so {"x": 0.2, "dx": 5} is a placement and not a
  // move. As above, one of the two keys is enough: {"dx": 5} alone comes here. A button sent along
  // with dx or dy does not reach run_mouse_button, since one call takes exactly one of the three
  // branches. This worker gets just the input state, while the other two get the whole engine.
  if (args.contains("dx") || args.contains("dy")) return from(run_mouse_move(args, engine.input));
  // The fallback for whatever is left, including a call with no members at all. {"button": "left",
  // "tap": true} lands here, and so does {}, so run_mouse_button is the place where a missing
  // button has to be answered.
  return from(run_mouse_button(engine, args));
}

// set's note says what it moves: 2 position, 3 rotation, 4 scale, 1 the rest.
uint8_t set_activity_kind(const json::Value& args) {
  // The object test guards the key lookup. This function is wired into set's row as activity_for
  // and takes the arguments directly, so it can't count on run_engine_command having replaced a
  // non-object with an empty one. For a list, a number or null, has is false for every key and the
  // result is 1. The lambda captures args by reference, which is fine because it is not used
  // beyond this function.
  auto has = [&](std::string_view key) { return args.is_object() && args.contains(key); };
  // The order of the tests is the priority when a call changes several things, since one call
  // yields one number. {"id": 4, "position": [0, 1, 0], "scale": 2} gives 2 because position is
  // tested first, {"rotation": [0, 90, 0], "scale": 2} gives 3, and {"id": 4, "color": [1, 0, 0]}
  // matches none and gives 1. Only the presence of the key counts, not its value, so a position
  // equal to the current one still gives 2. A new kind needs its place in this chain chosen with
  // the same care.
  return has("position") ? 2 : has("rotation") ? 3 : has("scale") ? 4 : 1;
}

// info's reply tells a client which API it speaks and what it may send.
void add_command_list(json::Value& reply, const CommandSet& commands) {
  // A fixed number, not worked out from the table: adding, removing or renaming rows leaves it at
  // 2. It changes only when someone edits this line, and clients that compare it will see the
  // change, so treat it as part of the published interface. The hook returns nothing and writes
  // into the reply it is given, next to the members already there.
  reply.set("api", 2);
  // The names come from the set passed in and not from kEngineCommands. This matters because rows
  // from other folders join the engine's own, and a list built from the local array would leave
  // those out. Keep using the parameter, so that info reports the same set of commands its caller
  // works with.
  reply.set("commands", command_names(commands));
}

// The texts are published through help; agents and play-test authors read
// them, so they change only on purpose. The order is the published order;
// the router's and the agent channel's rows join it from their folders.
const EngineCommand kEngineCommands[] = {
      {.row = {.name = "help",
              .args = "",
              .about = "This list.",
              .thread = CommandThread::Router,
              .read_only = true,
              .tool = false,
              .from_rows = &command_help}},
      {.row = {.name = "info",
              .args = "",
              .about = "Game title, GPU, window size, frame rate, entity count, mesh names.",
              .read_only = true,
              .chat_tool = true,
              .adds_rows = &add_command_list},
       .run = [](Engine& e, const FrameInfo& frame, const json::Value&) { return R::reply(run_info_command(e, frame)); }},
      {.row = {.name = "list",
              .args = "name?, mesh?, tag?, terra?, limit? (default 200)",
              .about = "Entities with every field. Filters match exactly. terra: false hides what Terra made (tiles, "
               "scatter, water); true shows only that.",
              .shapes = "name, mesh: str; tag: int; terra: bool; limit: int",
              .read_only = true,
              .chat_tool = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return R::reply(run_list_command(e, a)); }},
      {.row = {.name = "get",
              .args = "id | name",
              .about = "One entity.",
              .shapes = "id: int; name: str",
              .read_only = true,
              .chat_tool = true},
       .run = &run_get},
      {.row = {.name = "spawn",
              .args = "name?, mesh?, position?, rotation?, scale?, color?, emissive?, roughness?, metallic?, material?, "
              "light?, sway?, visible?, tag?, body?, shape?, mass?, friction?, bounce?, sensor?, lock_rotation?, "
              "ground?, stats?, effects?, particles?, nav?, ai?, anim?, motion?, attach?, script?, vars?, prefab?",
              .about = "Add an entity. Returns it with its id. script, vars and prefab need halvern-play.",
              .shapes = "name, mesh: str; position, rotation: vec3; scale: num | vec3; color: colour; emissive, roughness, "
                "metallic: num; material: str; light: bool | obj{angle num, color colour, inner_angle num, intensity "
                "num, range num, shadows bool, type enum(point, spot)}; sway: num; visible: bool; tag: int; body: "
                "enum(none, static, dynamic, kinematic, character); shape: enum(auto, box, sphere, capsule, cylinder, mesh); "
                "mass, friction, bounce: num; sensor, lock_rotation, ground: bool; stats: obj; effects: list of obj; "
                "particles: any; nav: obj; ai, anim, motion: any; attach: obj; script: any; vars: obj; prefab: any",
              .notes = "mesh: cube, sphere, plane, cylinder, cone, torus, capsule or a model name\n"
               "rotation: Degrees: [pitch, yaw, roll]\n"
               "scale: One number or [x, y, z]\n"
               "material: A material name; \"mesh\" uses the mesh's own\n"
               "light: true for a default point light, false for none, or light fields\n"
               "light.angle: Spot cone, degrees\n"
               "light.inner_angle: Spot inner cone, degrees\n"
               "light.range: Meters\n"
               "sway: 0 to 1: how far wind bends the mesh\n"
               "mass: Kilograms; 0 works it out from the size\n"
               "ground: With Terra terrain: position y is meters above the ground there\n"
               "effects[]: { name, left?, stacks? }\n"
               "particles: An emitter name, a list of names, or { emitters, playing }\n"
               "nav: { speed, accel, radius, turn, target }\n"
               "ai: An AI name from ai/*.json, or { def, state }\n"
               "anim: An animation graph name, or { def, state, params }\n"
               "motion: A motion clip name, or { clip, speed, time }\n"
               "attach: { to, bone, offset, rotation }\n"
               "script: A script file, for halvern-play; in set, null takes it off\n"
               "prefab: A prefab name from prefabs/ (enemies/guard for prefabs/enemies/guard.json); the other fields override it. In set, null unlinks",
              .own_arg_check = true,
              .activity = 7,
              .chat_tool = true,
              .entity_change = EntityChange::Added,
              .inverse = &undo_spawn,
              .edit = EditForm::Made,
              .live_shared = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return entity_outcome(e, run_spawn_command(e, a)); }},
      {.row = {.name = "set",
              .args = "id | name, then any spawn field",
              .about = "Change only the given fields.",
              .own_arg_check = true,
              .tool_note = " Takes every spawn field.",
              .chat_tool = true,
              .entity_change = EntityChange::Changed,
              .before = &read_entity_before,
              .inverse = &undo_set,
              .target_by_id = &set_target_by_id,
              .entity_args = {.id = true},
              .edit = EditForm::Fields,
              .live_shared = true,
              .activity_for = &set_activity_kind},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return entity_outcome(e, run_set_command(e, a)); }},
      {.row = {.name = "remove",
              .args = "id | name | ids",
              .about = "Delete entities.",
              .shapes = "id: int; name: str; ids: list of int",
              .destructive = true,
              .chat_tool = true,
              .entity_change = EntityChange::Removed,
              .before = &read_removed_before,
              .inverse = &undo_remove,
              .target_by_id = &remove_target_by_id,
              .entity_args = {.id = true, .ids = true},
              .edit = EditForm::Entities,
              .live_shared = true,
              .activity_point = ActivityPoint::TargetBefore},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_remove_command(e, a)); }},
      {.row = {.name = "clear",
              .args = "",
              .about = "Delete every entity.",
              .destructive = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value&) { return R::reply(run_clear_command(e)); }},
      {.row = {.name = "lighting",
              .args = "sun_direction?, sun_color?, sun_intensity?, sky_top?, sky_horizon?, ground?, ambient?, fog?, "
              "fog_height?, fog_falloff?, fog_color?, fog_sun?, wind? ({direction, speed}), exposure?, bloom?, "
              "shadows?, shadow_distance?, light_shadows?, light_shadow_size?, lod_pixels?, gi?",
              .about = "Change lighting. Returns all lighting values.",
              .shapes = "sun_direction: vec3; sun_color: colour; sun_intensity: num; sky_top, sky_horizon, ground: colour; "
                "ambient, fog, fog_height, fog_falloff: num; fog_color: colour; fog_sun: num; wind: obj{direction "
                "num, speed num}; exposure, bloom: num; shadows: bool; shadow_distance: num; light_shadows, "
                "light_shadow_size: int; lod_pixels, gi: num",
              .notes = "wind.direction: Degrees clockwise from north it blows toward\n"
               "wind.speed: Meters per second\n"
               "light_shadows: Shadowed light views per frame; 0 turns them off\n"
               "light_shadow_size: Shadow map size per light view, 128 to 2048\n"
               "lod_pixels: Cluster LOD error in pixels; 0 turns it off\n"
               "gi: Global illumination, 0 to 1",
              .own_arg_check = true,
              .chat_tool = true,
              .no_inverse = true,
              .edit = EditForm::Fields,
              .live_shared = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_lighting_command(e, a)); }},
      {.row = {.name = "camera",
              .args = "position?, look_at?, yaw?, pitch?, fov?, fly?, speed?, walk?, mouse_lock?",
              .about = "Move the desktop camera. Angles in degrees.",
              .shapes = "position, look_at: vec3; yaw, pitch, fov: num; fly: bool; speed: num; walk, mouse_lock: bool",
              .notes = "yaw, pitch, fov: Degrees\n"
               "speed: Meters per second",
              .own_arg_check = true,
              .activity = 14,
              .chat_tool = true,
              .no_inverse = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_camera_args(e, a)); }},
      {.row = {.name = "key",
              .args = "key, down (true, false) or tap: true",
              .about = "Press or release a key as if the player did. Names: w, space, shift, up, f1, ...",
              .shapes = "key: str; down, tap: bool",
              .notes = "key: w, space, shift, up, f1, ..."},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_key_command(e, a)); }},
      {.row = {.name = "pad",
              .args = "button (pad:south, pad:lb, ...), down or tap; or axis (pad:left_x, ...), value (-1 to 1)",
              .about = "Press or release a gamepad button, or hold a stick or trigger at a value, as if a pad did. Axes "
               "stay set until you set them to 0.",
              .shapes = "button: str; down, tap: bool; axis: str; value: num",
              .notes = "button: pad:south, pad:lb, ...\n"
               "axis: pad:left_x, ...\n"
               "value: -1 to 1"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_pad_command(a, e.input, e.pending_pad_releases)); }},
      {.row = {.name = "input",
              .args = "none",
              .about = "Every input action and axis with its bindings and current value, the last device used and whether a "
               "pad is connected.",
              .read_only = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value&) { return R::reply(input_report(e.input)); }},
      {.row = {.name = "mouse",
              .args = "button (left, right, middle), down or tap; or dx, dy; x?, y? (0 to 1 from the top left)",
              .about = "Press or release a mouse button, or move the mouse by dx, dy pixels for one tick (what "
               "mouse_motion() reads). x and y place the pointer in the view, as fractions of a screenshot's width "
               "and height, for scripts' mouse_ray() and mouse_position(); with a button they click there.",
              .shapes = "button: enum(left, right, middle); down, tap: bool; dx, dy, x, y: num",
              .notes = "dx, dy: Pixels\n"
               "x, y: Pointer position in the view, 0 to 1 from the top left, like a screenshot",
              .chat_tool = true,
              .no_inverse = true},
       .run = &run_mouse},
      {.row = {.name = "editor",
              .args = "open? (bool), view? (\"scene\", \"workshop\" or \"docs\"), file? (project path), play? (bool), "
              "select? (entity id, list of ids, or false to clear), gizmo? (\"move\", \"rotate\" or \"scale\"), "
              "shading? (\"lit\", \"lighting\", \"wireframe\" or \"collision\"), tab? (\"inspector\", \"world\", "
              "\"project\" or \"agent\"), page? (Docs page title)",
              .about = "Open or close the F2 editor, pick its Scene, Workshop (code and the plan) or Docs view, open a file "
               "in the Workshop or a page in the Docs view, run or pause the game, select entities, pick the gizmo, "
               "how the view draws and the right dock's tab. Needs a window.",
              .shapes = "open: bool; view: enum(scene, workshop, code, docs); file: str; play: bool; select: int | list of int | "
                "const false; gizmo: enum(move, rotate, scale); shading: enum(lit, lighting, wireframe, collision); "
                "tab: enum(inspector, world, project, agent); page: str",
              .notes = "view: Workshop holds the code editor and the Plan area (\"code\" still works)\n"
               "page: A Docs page to show the user, by title (\"Your first game\", \"Making terrain\"). The docs tool reads the same pages",
              .thread = CommandThread::Main,
              .batchable = false,
              .needs_window = true,
              .chat_tool = true,
              .no_inverse = true,
              .window = &WindowCommands::run_editor}},
      {.row = {.name = "plan",
              .args = "steps? (list of step texts), title?, add? (step text or list), done? (step number), step? (number) "
              "with status? (\"pending\", \"active\", \"done\" or \"skipped\") and note?, clear? (true)",
              .about = "Your plan for a job of several steps, shown to the user in the editor's Plan area as you work. Send "
               "steps (and a short title) before you start: step 1 becomes active. After each step send done with "
               "its number; the next step becomes active. Use step with status skipped and a note when a step turns "
               "out not to be needed, add when the work grows, clear when the plan is over. No arguments reads it. "
               "Returns the plan and its progress (\"2 of 5\"). Needs a window.",
              .shapes = "steps: list of str; title: str; add, done: any; step: int; status: enum(pending, active, done, "
                "skipped); note: str; clear: bool",
              .notes = "steps: The whole plan, one short step per item, in order. Replaces any plan; step 1 becomes active\n"
               "add: A step text or a list of them to append\n"
               "done: The number of the step just finished (from 1), or a list of them; the next pending step becomes active\n"
               "step: The number of the step to change with status or note (from 1)\n"
               "note: A short line shown under the step, such as why it was skipped\n"
               "clear: true drops the plan",
              .thread = CommandThread::Main,
              .read_only = true,
              .batchable = false,
              .needs_window = true,
              .chat_tool = true,
              .window = &WindowCommands::run_plan}},
      {.row = {.name = "viewport",
              .args = "pick? [x, y], click? [x, y], add? (bool), cursor? ([x, y], {world: [x, y, z]} or false), label?, "
              "orbit? [yaw, pitch], zoom?, frame? (entity id or list of ids)",
              .about = "Use the editor's 3D view like a person. Points are fractions of the window (0 to 1 from the top "
               "left), the frame of a screenshot with editor: true. pick casts a ray through a point and returns "
               "the hit; click does the same and selects what it hits (add toggles it in the selection). cursor "
               "shows the agent's pointer at a point or a world position, with a label; false hides it. orbit turns "
               "the camera around the selection (or the spot ten meters ahead) by degrees; zoom scales the distance "
               "to it. frame selects entities and moves the camera to them. Returns the window size, the 3D view's "
               "area, the camera, the orbit target, the cursor and the selection. Needs a window.",
              .shapes = "pick, click: pair; add: bool; cursor: pair | obj{world vec3} | const false; label: str; orbit: "
                "pair; zoom: num; frame: int | list of int 1..",
              .notes = "pick, click: [x, y], fractions of the window from the top left, as in a screenshot with editor: true\n"
               "label: The name on the cursor, 1 to 40 characters\n"
               "orbit: [yaw, pitch] in degrees around the selection\n"
               "zoom: Distance to the target times this: 0.5 halves it",
              .thread = CommandThread::Main,
              .batchable = false,
              .needs_window = true,
              .chat_tool = true,
              .unasked_when = &every_call,
              .no_inverse = true,
              .window = &WindowCommands::run_viewport}},
      {.row = {.name = "agent_chat",
              .args = "model?, effort? (low, medium, high, xhigh, max or \"\"), allow_all? (bool), replies? "
              "(\"simple\" or \"technical\"), reset? (bool), say? (text), since? (entry index)",
              .about = "Read and steer the editor's Agent tab: pick its model, effort, permissions and reply style, start "
               "a new conversation or say something as the user. Returns the chat's status and settings, the "
               "transcript from since on and the subagents. Needs a window and HALVERN_AGENT_DRIVE=1.",
              .thread = CommandThread::Main,
              .batchable = false,
              .needs_window = true,
              .own_arg_check = true,
              .tool = false,
              .no_inverse = true,
              .window = &WindowCommands::run_agent_chat}},
      {.row = {.name = "physics",
              .args = "gravity?",
              .about = "Read or set gravity ([x, y, z] m/s2). Returns body count and gravity.",
              .shapes = "gravity: vec3",
              .notes = "gravity: Gravity in m/s2, such as [0, -9.81, 0]"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_physics_command(e, a)); }},
      {.row = {.name = "particles",
              .args = "emit? (an emitter name), at? [x, y, z]",
              .about = "Particle counts: live, dropped (refused for the budget or a cap), budget, running emitters, and "
               "particles and emitters per particles/*.json file. With emit and at, fire a one-shot there first.",
              .shapes = "emit: str; at: vec3"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_particles_command(e, a)); }},
      {.row = {.name = "ai",
              .args = "id? | name? (the entity, with set_state), set_state? (a state name)",
              .about = "Every AI entity: def, state, time in state, target, what it senses, last transition and reason, and "
               "ray use. With set_state and id or name, forces that state.",
              .shapes = "id: int; name, set_state: str"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_ai_command(e, a)); }},
      {.row = {.name = "anim",
              .args = "id? | name? (the entity, with set or fire), set? { param: value, ... }, fire? (a trigger name or a "
              "list)",
              .about = "Every animation graph: entity, graph, state, phase, parameters, the fade in progress, bone "
               "attachments and the last tick's events. With set (float or bool values) or fire (triggers) and id "
               "or name, changes that entity's parameters first.",
              .shapes = "id: int; name: str; set: obj; fire: str | list of str",
              .notes = "set: { param: value } with float or bool values"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_anim_command(e, a)); }},
      {.row = {.name = "motion",
              .args = "play? (a clip name, with id or name), stop? (true, with id or name), speed?",
              .about = "Motion clips from motions/*.json and every entity running one. With play and id or name, starts a "
               "clip on that entity. With stop: true, stops its motion.",
              .shapes = "play: str; stop: bool; speed: num",
              .notes = "speed: Playback speed, above 0"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_motion_command(e, a)); }},
      {.row = {.name = "rig",
              .args = "mesh",
              .about = "For a glTF model name: animation clip names and durations, and joint names from its skin.",
              .shapes = "mesh: str"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_rig_command(e, a)); }},
      {.row = {.name = "sky",
              .args = "time? (hours), weather? (a weather name), seconds? (blend time), paused? bool",
              .about = "Time of day, sun and moon direction, sun intensity, exposure and weather state with known weather "
               "names. With time, weather or paused, sets them first; seconds is how long the weather blend takes "
               "(default 0, a jump).",
              .shapes = "time: num; weather: str; seconds: num; paused: bool",
              .notes = "time: Hours",
              .chat_tool = true,
              .no_inverse = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_sky_command(e, a)); }},
      {.row = {.name = "nav",
              .args = "from? [x, y, z], to? [x, y, z], region? { min: [x, z], max: [x, z], limit? }, debug? bool",
              .about = "Navigation: settings, tiles built and pending, build ms, and every agent with its state. With from "
               "and to, returns the path ({ points, partial, capped }). With region, returns walkable cells as [i, "
               "k, [heights]] (cell size in the answer). debug turns on drawing of cells and paths.",
              .shapes = "from, to: vec3; region: obj; debug: bool",
              .notes = "region: { min: [x, z], max: [x, z], limit? }"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_nav_command(e, a)); }},
      {.row = {.name = "terrain",
              .args = "x?, z?",
              .about = "Terra terrain and streaming state: ready, tiles, scattered, rivers, lakes, streamed, layers (colors "
               "in paint order), edited and painted (unsaved brush work). With x and z, the ground height there.",
              .shapes = "x, z: num",
              .notes = "x, z: Meters",
              .read_only = true,
              .chat_tool = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return R::reply(run_terrain_command(e, a)); }},
      {.row = {.name = "sculpt",
              .args = "x?, z? | from? [x, y, z], dir? [x, y, z], mode? (raise, lower, smooth, flatten), radius?, "
              "strength?, height?, apply?, stroke?",
              .about = "Sculpt the terrain with one brush dab at x, z or where the ray from, dir meets the ground. radius "
               "in meters (default 8). strength: meters at the center for raise and lower (default 1), 0 to 1 per "
               "dab for smooth and flatten (default 0.5). height: flatten's ground height in world meters (default "
               "the ground at the center). apply: false only finds the spot. stroke: a key; dabs with the key of "
               "the last stroke join it, one undo step (see terrain_history). Returns point, ring (outline on the "
               "ground), applied, edited. save_scene writes sculpted heights to terrain/<scene>-sculpt.exr.",
              .shapes = "x, z: num; from, dir: vec3; mode: enum(raise, lower, smooth, flatten); radius, strength, height: "
                "num; apply: bool; stroke: int",
              .notes = "x, z: World meters\n"
               "mode: Default raise\n"
               "radius: Meters, default 8\n"
               "strength: Raise and lower: meters at the center (default 1). Smooth and flatten: 0 to 1 (default 0.5)\n"
               "height: Flatten to this world height; default the ground at the center\n"
               "apply: false only finds the spot and its ring\n"
               "stroke: Stroke key: dabs with the key of the last stroke join it, one undo step",
              .activity = 6,
              .edit = EditForm::Stroke,
              .live_shared = true,
              .activity_point = ActivityPoint::GroundAtXZ},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_sculpt_command(e, a)); }},
      {.row = {.name = "paint",
              .args = "x?, z? | from? [x, y, z], dir? [x, y, z], layer?, radius?, strength?, apply?, stroke?",
              .about = "Paint one terrain layer with one brush dab at x, z or where the ray from, dir meets the ground. "
               "layer: index into the terrain's layers (default 0; see terrain's layers). radius in meters (default "
               "8). strength 0 to 1: how far the center moves to the layer (default 0.5). The first dab on a "
               "terrain without splat starts one that matches the height and slope colors. apply: false only finds "
               "the spot. stroke: as for sculpt. Returns point, ring, applied, painted. save_scene writes the "
               "weights to terrain/<scene>-splat-1.png (and -2 past four layers).",
              .shapes = "x, z: num; from, dir: vec3; layer: int; radius, strength: num; apply: bool; stroke: int",
              .notes = "x, z: World meters\n"
               "layer: Index into the terrain's layers, default 0\n"
               "radius: Meters, default 8\n"
               "strength: 0 to 1, default 0.5\n"
               "apply: false only finds the spot and its ring\n"
               "stroke: Stroke key: dabs with the key of the last stroke join it, one undo step",
              .activity = 5,
              .edit = EditForm::Stroke,
              .live_shared = true,
              .activity_point = ActivityPoint::GroundAtXZ},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_paint_command(e, a)); }},
      {.row = {.name = "terrain_history",
              .args = "action? (undo, redo, status, clear), stroke?",
              .about = "Undo or redo brush strokes on the terrain. A stroke is the dabs of sculpt or paint that share a "
               "stroke key (one dab without a key is a stroke). With stroke, undo and redo act only when that "
               "stroke is next. Returns done ({action, kind}), undo and redo counts, mb and budget_mb of saved "
               "blocks, edited, painted.",
              .shapes = "action: enum(undo, redo, status, clear); stroke: int",
              .notes = "action: Default status\n"
               "stroke: Stroke key: dabs with the key of the last stroke join it, one undo step"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_terrain_history_command(e, a)); }},
      {.row = {.name = "look",
              .args = "limit? (default 30), distance? (meters, default 200), props? (bool)",
              .about = "What the camera sees, as data instead of a picture. Each entity in view, nearest first: id, name, "
               "mesh, distance, box and center on the screen (fractions 0 to 1 from the top left, the frame of a "
               "screenshot), share of the box on screen, and hidden_by (the entity or \"terrain\" between the "
               "camera and its center, else null). Also the camera and what the screen center hits. Terrain props "
               "are left out unless props is true.",
              .shapes = "limit: int; distance: num; props: bool",
              .notes = "distance: Meters; farther entities are left out. Default 200",
              .read_only = true,
              .chat_tool = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_look_command(e, a)); }},
      {.row = {.name = "raycast",
              .args = "from, dir, max? (default 1000)",
              .about = "First solid thing along a ray: entity id, point, normal, distance. Sensors are skipped.",
              .shapes = "from, dir: vec3; max: num",
              .notes = "max: Meters, default 1000",
              .read_only = true,
              .activity = 13},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_raycast_command(e, a)); }},
      {.row = {.name = "push",
              .args = "id | name, impulse? [x, y, z], velocity? [x, y, z]",
              .about = "Push a dynamic body (kg m/s) or set its velocity (m/s).",
              .shapes = "id: int; name: str; impulse, velocity: vec3"},
       .run = &run_push},
      {.row = {.name = "joint",
              .args = "a? (entity id or name), b? (entity id or name; leave out for the world), kind?, anchor?, axis?, "
              "limits?, motor?, collide?, remove? (joint id), set_motor? (joint id, with motor)",
              .about = "Join two bodies, or one to the world: kind fixed, hinge (default), ball or slider, anchor and axis "
               "in world space, limits (degrees, or meters for a slider), motor [speed, force]. remove takes a "
               "joint away; set_motor changes a motor. Returns the new id and every joint with its ends, whether it "
               "acts and its angle or offset.",
              .shapes = "a, b: any; kind: enum(fixed, hinge, ball, slider); anchor, axis: vec3; limits, motor: pair; "
                "collide: bool; remove, set_motor: int",
              .notes = "b: The entity it joins to: id or name. Leave out for the world\n"
               "kind: Default hinge\n"
               "anchor: Where the bodies meet, world space. Default halfway between them\n"
               "axis: Hinge or slide axis, world space. Default [0, 1, 0]\n"
               "limits: [min, max]: degrees for hinge and ball, meters for slider\n"
               "motor: [speed, force]: degrees or meters per second, and the most force\n"
               "collide: Let the two bodies collide. Default false"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_joint_command(e, a)); }},
      {.row = {.name = "time",
              .args = "scale?",
              .about = "Game speed. scale 0.1 to 16: the game runs tick rate times scale ticks per real second, each with "
               "the same dt, so 4 is four times as fast. Returns scale, tick_rate, elapsed (game seconds) and frame.",
              .shapes = "scale: num",
              .notes = "scale: Game speed, 0.1 to 16"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_time_command(e, a)); }},
      {.row = {.name = "sounds",
              .args = "",
              .about = "Loaded sound names, the output device, how many voices play, each bus's volume and ducking gain, "
               "and the reverb zone the listener is in.",
              .read_only = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value&) { return R::reply(audio::sounds_report(e.audio)); }},
      {.row = {.name = "play",
              .args = "name, on? (entity id or name), position?, volume?, pitch?, loop?, max_distance?, bus?",
              .about = "Play a loaded sound, flat or from a point, on a mixer bus (default sfx). With on, it follows that "
               "entity. Returns the voice.",
              .shapes = "name: str; on: any; position: vec3; volume, pitch: num; loop: bool; max_distance: num; bus: "
                "enum(music, sfx, voice, ui)",
              .notes = "bus: Mixer bus; default sfx",
              .own_arg_check = true,
              .activity = 19},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_play_sound_command(e, a)); }},
      {.row = {.name = "stop",
              .args = "voice?, fade? (seconds)",
              .about = "Stop one voice, or every voice when none is given.",
              .shapes = "voice: any; fade: num",
              .notes = "fade: Seconds",
              .activity = 19},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return R::reply(run_stop_command(e, a)); }},
      {.row = {.name = "net",
              .args = "host? (port, 0 for any), connect? (address), send? (data), to? (peer id), close?",
              .about = "Multiplayer state: id, peers, ping, hosting port. Does at most one action first.",
              .shapes = "host, connect, send, to, close: any",
              .notes = "host, connect, send, to, close: See the usage line"},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_net_command(e, a)); }},
      {.row = {.name = "materials",
              .args = "",
              .about = "Material and texture names, and models with their animations.",
              .read_only = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value&) { return R::reply(materials_report(e)); }},
      {.row = {.name = "material",
              .args = "name, color?, opacity?, texture?, roughness?, metallic?, metallic_roughness_texture?, "
              "normal_texture?, normal_scale?, occlusion_texture?, emissive?, emissive_color?, emissive_texture?, "
              "mode?, alpha_cutoff?, double_sided?, save? (default true)",
              .about = "Make or change a material. Entities use it with \"material\": name. Projects save it to "
               "materials/<name>.json.",
              .shapes = "name: str; color: colour; opacity: num; texture: str; roughness, metallic: num; "
                "metallic_roughness_texture, normal_texture: str; normal_scale: num; occlusion_texture: str; "
                "emissive: any; emissive_color: colour; emissive_texture, mode: str; alpha_cutoff: num; "
                "double_sided, save: bool",
              .notes = "emissive: Glow strength or color\n"
               "save: Write the file (default true)",
              .own_arg_check = true,
              .activity = 5},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_material_command(e, a)); }},
      {.row = {.name = "texture",
              .args = "name, pattern? (default checker), size?, colors?, scale?, gap?, variation?, roughness?, seed?, "
              "normal?, normal_strength?, save? (default true)",
              .about = "Make a tiling texture from a pattern (checker, stripes, bricks, tiles, planks, grid, dots, noise, "
               "marble, wood, gradient). normal: true also makes <name>_normal. Projects save textures/<name>.png.",
              .shapes = "name, pattern: str; size: int; colors: list of colour; scale, gap, variation, roughness: num; seed: "
                "int; normal: bool; normal_strength: num; save: bool",
              .notes = "pattern: Default checker\n"
               "save: Write the file (default true)",
              .own_arg_check = true,
              .activity = 5},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_texture_command(e, a)); }},
      {.row = {.name = "animate",
              .args = "id | name, animation?, speed?, loop?, fade?, start?, stop?",
              .about = "Play an animation of the entity's model, or stop it. Returns what plays and the names it has.",
              .shapes = "id: int; name, animation: str; speed: num; loop: bool; fade: num; start, stop: any",
              .notes = "fade: Seconds\n"
               "start, stop: See the usage line",
              .own_arg_check = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_animate_command(e, a)); }},
      {.row = {.name = "events",
              .args = "since? (a sequence number, default 0), kinds? (a kind or a list: stat, nav, ai, anim, sky, quest, "
              "inventory, cell, ui, print, error, debug), limit? (default 1000)",
              .about = "Events after a sequence number, from a ring of the last 10000. Returns events (each with seq, tick, "
               "kind and its fields), seq (the newest), next (pass it as since next time), tick, dropped (events "
               "after since that the ring already lost), more and capacity.",
              .shapes = "since: int; kinds: any; limit: int",
              .notes = "kinds: A kind or a list: stat, nav, ai, anim, sky, quest, inventory, cell, ui, print, error, debug",
              .read_only = true,
              .edit_mode_notice = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value& a) { return from(run_events_command(e, a)); }},
      {.row = {.name = "quit",
              .args = "",
              .about = "Close the game.",
              .destructive = true},
       .run = [](Engine& e, const FrameInfo&, const json::Value&) { return R::reply(run_quit_command(e)); }},
};

}  // namespace

// A view of the table for code outside this file, since the array itself sits in an unnamed
// namespace and can't be named elsewhere. The span owns nothing: it holds a pointer and a count,
// and stays valid because the array lives as long as the program. It has to be defined after the
// array, so the rows are initialized first. The count follows the array, so a new row is included
// with no other edit. Walking the span gives the rows in their published order, which the handler
// map further down does not keep.
const std::span<const EngineCommand> ENGINE_COMMANDS{kEngineCommands};

// Looks up the handler by name, calls it directly on the calling thread and returns its result. Of
// a row, only the name and the handler matter here. Flags such as thread, needs_window, read_only,
// destructive and batchable are not consulted, so a caller that depends on them must act on them
// before calling. The name has to match exactly, including case: "spawn" is found and "Spawn" is
// not. Since name is only read during the call, the caller may pass a view of a temporary string.
EngineCommandResult run_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                       const json::Value& given) {
  // Built on the first call and kept for the rest of the run, so later calls cost one hash lookup
  // instead of a walk over the table. The language guarantees that the initializer runs once, even
  // when two threads make the first call together, and the map is const afterwards, so lookups can
  // overlap. That covers the map alone: the handlers work on the engine, and nothing here locks
  // it. Rows can't be added while running, because the map would not see them.
  static const std::unordered_map<std::string_view, EngineHandler> handlers = [] {
    // The keys are views, not copies, so the characters they point at must outlive the map. They
    // do, because the row names are string literals. A row whose name was put together at run time
    // would need storage that lasts as long as the program.
    std::unordered_map<std::string_view, EngineHandler> map;
    // Rows without a handler are skipped, so the map never holds an empty one and a successful
    // find can be called without another test. In this table that leaves out help, which is marked
    // for the router, and editor, plan, viewport and agent_chat, which name a WindowCommands
    // method instead. emplace keeps the first entry when a name occurs twice, so a second row with
    // the same name would be published but its handler would never run from here. Names must
    // therefore stay unique.
    for (const EngineCommand& c : ENGINE_COMMANDS)
      if (c.run) map.emplace(c.row.name, c.run);
    // The lambda is called on the spot. This lets the map be filled by a loop and still be
    // declared const, so nothing can alter it after this point.
    return map;
  }();
  // Stands in for arguments that are not an object, so handlers can call contains and look up
  // members without testing the type first; run_mouse does just that. It is static so that one
  // empty object serves all calls, and const because they share it.
  static const json::Value kNoMembers = json::Value::object();
  // A miss can mean two things that look alike here: the name is in no row, or its row has no
  // handler. For example, "editor" and a misspelled "spwan" both miss. A caller that wants to tell
  // them apart has to look at the rows themselves, for instance through ENGINE_COMMANDS.
  auto it = handlers.find(name);
  // A row without a handler here is answered by the router, or is "not
  // available in this build yet".
  if (it == handlers.end()) return {};
  // Both sides of the choice are const objects that already exist, so the handler gets a reference
  // and the arguments are not copied. A call with null, a list or a plain number runs as if it had
  // been sent {}: "info" then works as usual, while "get" goes on to resolve_entity_arg with
  // neither id nor name. Nothing tells the client that its arguments were replaced. A handler must
  // not keep the reference after it returns, because given belongs to the caller.
  return it->second(engine, frame, given.is_object() ? given : kNoMembers);
}

}  // namespace hv::engine
