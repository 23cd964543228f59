#include "engine/commands/command_table.h"

#include <optional>

#include "json/names/suggest.h"
#include "json/text/quote.h"

namespace hv::engine {

// The texts are published through help; agents and play-test authors read
// them, so they change only on purpose.
const std::array<EngineCommandRow, kEngineCommandCount> ENGINE_COMMANDS{{
    {"help",
     "",
     "This list."},
    {"info",
     "",
     "Game title, GPU, window size, frame rate, entity count, mesh names."},
    {"list",
     "name?, mesh?, tag?, terra?, limit? (default 200)",
     "Entities with every field. Filters match exactly. terra: false hides what Terra made (tiles, scatter, water); true shows only that."},
    {"get",
     "id | name",
     "One entity."},
    {"spawn",
     "name?, mesh?, position?, rotation?, scale?, color?, emissive?, roughness?, metallic?, material?, light?, sway?, visible?, tag?, body?, shape?, mass?, friction?, bounce?, sensor?, lock_rotation?, ground?, stats?, effects?, particles?, nav?, ai?, anim?, motion?, attach?, script?, vars?, prefab?",
     "Add an entity. Returns it with its id. script, vars and prefab need halvern-play."},
    {"set",
     "id | name, then any spawn field",
     "Change only the given fields."},
    {"remove",
     "id | name | ids",
     "Delete entities."},
    {"clear",
     "",
     "Delete every entity."},
    {"lighting",
     "sun_direction?, sun_color?, sun_intensity?, sky_top?, sky_horizon?, ground?, ambient?, fog?, fog_height?, fog_falloff?, fog_color?, fog_sun?, wind? ({direction, speed}), exposure?, bloom?, shadows?, shadow_distance?, light_shadows?, light_shadow_size?, lod_pixels?, gi?",
     "Change lighting. Returns all lighting values."},
    {"camera",
     "position?, look_at?, yaw?, pitch?, fov?, fly?, speed?, walk?, mouse_lock?",
     "Move the desktop camera. Angles in degrees."},
    {"key",
     "key, down (true, false) or tap: true",
     "Press or release a key as if the player did. Names: w, space, shift, up, f1, ..."},
    {"pad",
     "button (pad:south, pad:lb, ...), down or tap; or axis (pad:left_x, ...), value (-1 to 1)",
     "Press or release a gamepad button, or hold a stick or trigger at a value, as if a pad did. Axes stay set until you set them to 0."},
    {"input",
     "none",
     "Every input action and axis with its bindings and current value, the last device used and whether a pad is connected."},
    {"mouse",
     "button (left, right, middle), down or tap; or dx, dy; x?, y? (0 to 1 from the top left)",
     "Press or release a mouse button, or move the mouse by dx, dy pixels for one tick (what mouse_motion() reads). x and y place the pointer in the view, as fractions of a screenshot's width and height, for scripts' mouse_ray() and mouse_position(); with a button they click there."},
    {"screenshot",
     "path? (PNG), editor? (true keeps the open editor in the picture)",
     "Save the next frame without the engine overlay. Returns the file path. With editor: true the F2 editor stays visible."},
    {"record",
     "frames? (1 to 120, default 24), path? (camera keyframes) or orbit? ({center, radius, height?, degrees?, start?}), every? (ticks between frames), name? (folder)",
     "Take a picture every few ticks to study motion closely. With path the camera flies through the keyframes; with orbit it circles a point, looking at it; with neither it records the game playing with its own camera (every 6 ticks by default). The game runs every ticks between frames and holds while each picture is saved, so frames are evenly spaced in game time. The camera comes back when it ends, and the reply lists the frames. Needs a window."},
    {"editor",
     "open? (bool), view? (\"scene\", \"workshop\" or \"docs\"), file? (project path), play? (bool), select? (entity id, list of ids, or false to clear), gizmo? (\"move\", \"rotate\" or \"scale\"), shading? (\"lit\", \"lighting\", \"wireframe\" or \"collision\"), tab? (\"inspector\", \"world\", \"project\" or \"agent\"), page? (Docs page title)",
     "Open or close the F2 editor, pick its Scene, Workshop (code and the plan) or Docs view, open a file in the Workshop or a page in the Docs view, run or pause the game, select entities, pick the gizmo, how the view draws and the right dock's tab. Needs a window."},
    {"plan",
     "steps? (list of step texts), title?, add? (step text or list), done? (step number), step? (number) with status? (\"pending\", \"active\", \"done\" or \"skipped\") and note?, clear? (true)",
     "Your plan for a job of several steps, shown to the user in the editor's Plan area as you work. Send steps (and a short title) before you start: step 1 becomes active. After each step send done with its number; the next step becomes active. Use step with status skipped and a note when a step turns out not to be needed, add when the work grows, clear when the plan is over. No arguments reads it. Returns the plan and its progress (\"2 of 5\"). Needs a window."},
    {"viewport",
     "pick? [x, y], click? [x, y], add? (bool), cursor? ([x, y], {world: [x, y, z]} or false), label?, orbit? [yaw, pitch], zoom?, frame? (entity id or list of ids)",
     "Use the editor's 3D view like a person. Points are fractions of the window (0 to 1 from the top left), the frame of a screenshot with editor: true. pick casts a ray through a point and returns the hit; click does the same and selects what it hits (add toggles it in the selection). cursor shows the agent's pointer at a point or a world position, with a label; false hides it. orbit turns the camera around the selection (or the spot ten meters ahead) by degrees; zoom scales the distance to it. frame selects entities and moves the camera to them. Returns the window size, the 3D view's area, the camera, the orbit target, the cursor and the selection. Needs a window."},
    {"physics",
     "gravity?",
     "Read or set gravity ([x, y, z] m/s2). Returns body count and gravity."},
    {"particles",
     "emit? (an emitter name), at? [x, y, z]",
     "Particle counts: live, dropped (refused for the budget or a cap), budget, running emitters, and particles and emitters per particles/*.json file. With emit and at, fire a one-shot there first."},
    {"ai",
     "id? | name? (the entity, with set_state), set_state? (a state name)",
     "Every AI entity: def, state, time in state, target, what it senses, last transition and reason, and ray use. With set_state and id or name, forces that state."},
    {"anim",
     "id? | name? (the entity, with set or fire), set? { param: value, ... }, fire? (a trigger name or a list)",
     "Every animation graph: entity, graph, state, phase, parameters, the fade in progress, bone attachments and the last tick's events. With set (float or bool values) or fire (triggers) and id or name, changes that entity's parameters first."},
    {"motion",
     "play? (a clip name, with id or name), stop? (true, with id or name), speed?",
     "Motion clips from motions/*.json and every entity running one. With play and id or name, starts a clip on that entity. With stop: true, stops its motion."},
    {"rig",
     "mesh",
     "For a glTF model name: animation clip names and durations, and joint names from its skin."},
    {"sky",
     "time? (hours), weather? (a weather name), seconds? (blend time), paused? bool",
     "Time of day, sun and moon direction, sun intensity, exposure and weather state with known weather names. With time, weather or paused, sets them first; seconds is how long the weather blend takes (default 0, a jump)."},
    {"nav",
     "from? [x, y, z], to? [x, y, z], region? { min: [x, z], max: [x, z], limit? }, debug? bool",
     "Navigation: settings, tiles built and pending, build ms, and every agent with its state. With from and to, returns the path ({ points, partial, capped }). With region, returns walkable cells as [i, k, [heights]] (cell size in the answer). debug turns on drawing of cells and paths."},
    {"terrain",
     "x?, z?",
     "Terra terrain and streaming state: ready, tiles, scattered, rivers, lakes, streamed, layers (colors in paint order), edited and painted (unsaved brush work). With x and z, the ground height there."},
    {"sculpt",
     "x?, z? | from? [x, y, z], dir? [x, y, z], mode? (raise, lower, smooth, flatten), radius?, strength?, height?, apply?, stroke?",
     "Sculpt the terrain with one brush dab at x, z or where the ray from, dir meets the ground. radius in meters (default 8). strength: meters at the center for raise and lower (default 1), 0 to 1 per dab for smooth and flatten (default 0.5). height: flatten's ground height in world meters (default the ground at the center). apply: false only finds the spot. stroke: a key; dabs with the key of the last stroke join it, one undo step (see terrain_history). Returns point, ring (outline on the ground), applied, edited. save_scene writes sculpted heights to terrain/<scene>-sculpt.exr."},
    {"paint",
     "x?, z? | from? [x, y, z], dir? [x, y, z], layer?, radius?, strength?, apply?, stroke?",
     "Paint one terrain layer with one brush dab at x, z or where the ray from, dir meets the ground. layer: index into the terrain's layers (default 0; see terrain's layers). radius in meters (default 8). strength 0 to 1: how far the center moves to the layer (default 0.5). The first dab on a terrain without splat starts one that matches the height and slope colors. apply: false only finds the spot. stroke: as for sculpt. Returns point, ring, applied, painted. save_scene writes the weights to terrain/<scene>-splat-1.png (and -2 past four layers)."},
    {"terrain_history",
     "action? (undo, redo, status, clear), stroke?",
     "Undo or redo brush strokes on the terrain. A stroke is the dabs of sculpt or paint that share a stroke key (one dab without a key is a stroke). With stroke, undo and redo act only when that stroke is next. Returns done ({action, kind}), undo and redo counts, mb and budget_mb of saved blocks, edited, painted."},
    {"look",
     "limit? (default 30), distance? (meters, default 200), props? (bool)",
     "What the camera sees, as data instead of a picture. Each entity in view, nearest first: id, name, mesh, distance, box and center on the screen (fractions 0 to 1 from the top left, the frame of a screenshot), share of the box on screen, and hidden_by (the entity or \"terrain\" between the camera and its center, else null). Also the camera and what the screen center hits. Terrain props are left out unless props is true."},
    {"raycast",
     "from, dir, max? (default 1000)",
     "First solid thing along a ray: entity id, point, normal, distance. Sensors are skipped."},
    {"push",
     "id | name, impulse? [x, y, z], velocity? [x, y, z]",
     "Push a dynamic body (kg m/s) or set its velocity (m/s)."},
    {"joint",
     "a? (entity id or name), b? (entity id or name; leave out for the world), kind?, anchor?, axis?, limits?, motor?, collide?, remove? (joint id), set_motor? (joint id, with motor)",
     "Join two bodies, or one to the world: kind fixed, hinge (default), ball or slider, anchor and axis in world space, limits (degrees, or meters for a slider), motor [speed, force]. remove takes a joint away; set_motor changes a motor. Returns the new id and every joint with its ends, whether it acts and its angle or offset."},
    {"time",
     "scale?",
     "Game speed. scale 0.1 to 16: the game runs tick rate times scale ticks per real second, each with the same dt, so 4 is four times as fast. Returns scale, tick_rate, elapsed (game seconds) and frame."},
    {"profile",
     "",
     "Frame and tick timings, per-system milliseconds, memory, threads."},
    {"sounds",
     "",
     "Loaded sound names, the output device, how many voices play, each bus's volume and ducking gain, and the reverb zone the listener is in."},
    {"play",
     "name, on? (entity id or name), position?, volume?, pitch?, loop?, max_distance?, bus?",
     "Play a loaded sound, flat or from a point, on a mixer bus (default sfx). With on, it follows that entity. Returns the voice."},
    {"stop",
     "voice?, fade? (seconds)",
     "Stop one voice, or every voice when none is given."},
    {"net",
     "host? (port, 0 for any), connect? (address), send? (data), to? (peer id), close?",
     "Multiplayer state: id, peers, ping, hosting port. Does at most one action first."},
    {"materials",
     "",
     "Material and texture names, and models with their animations."},
    {"material",
     "name, color?, opacity?, texture?, roughness?, metallic?, metallic_roughness_texture?, normal_texture?, normal_scale?, occlusion_texture?, emissive?, emissive_color?, emissive_texture?, mode?, alpha_cutoff?, double_sided?, save? (default true)",
     "Make or change a material. Entities use it with \"material\": name. Projects save it to materials/<name>.json."},
    {"texture",
     "name, pattern? (default checker), size?, colors?, scale?, gap?, variation?, roughness?, seed?, normal?, normal_strength?, save? (default true)",
     "Make a tiling texture from a pattern (checker, stripes, bricks, tiles, planks, grid, dots, noise, marble, wood, gradient). normal: true also makes <name>_normal. Projects save textures/<name>.png."},
    {"animate",
     "id | name, animation?, speed?, loop?, fade?, start?, stop?",
     "Play an animation of the entity's model, or stop it. Returns what plays and the names it has."},
    {"events",
     "since? (a sequence number, default 0), kinds? (a kind or a list: stat, nav, ai, anim, sky, quest, inventory, cell, ui, print, error, debug), limit? (default 1000)",
     "Events after a sequence number, from a ring of the last 10000. Returns events (each with seq, tick, kind and its fields), seq (the newest), next (pass it as since next time), tick, dropped (events after since that the ring already lost), more and capacity."},
    {"batch",
     "commands (a list of command objects), stop_on_error? (default true)",
     "Run commands in order on one tick. Returns one result per command that ran. screenshot, record, editor, wait and batch cannot run inside a batch."},
    {"wait",
     "ticks? | seconds? | event? ({ kind, field: value, ... }), timeout? (seconds, default 10, at most 300), since? (a sequence number, for event)",
     "Hold the request until n ticks passed, seconds of real time passed, or until an event with those field values arrives. The game keeps running. On timeout it answers with error_kind \"timeout\" and what it last saw. expr is not supported: no read-only evaluator exists."},
    {"drive",
     "keys?, tap?, mouse? ({ dx, dy }), pad? ({ button?, axis?, value?, tap?, down? }), ticks? (default 60, at most 3600), timeout? (seconds, default from ticks, at most 300), screenshot? (default true), path?, release? (default true), goal?, expect? ({ no_errors?, layout_ok?, player_moved?, max_errors?, shot_ok? })",
     "Drive input for many ticks while the game runs, then return script errors, runtime error events, camera, the player entity if there is one, and a screenshot unless screenshot is false. With expect, also runs checks and returns verdict, report, judge.checklist (when a screenshot was taken), and fix_plan when verdict is fail. Held keys stay down until the wait ends unless release is false. Send it as its own request, like wait."},
    {"debug",
     "break? (a list of { file, line } that replaces the breakpoints; [] clears them), action? (continue, over, into or out)",
     "Script debugger. With no arguments it returns the state: paused, file, line, reason, stack (innermost first), locals (name, type, value) and breakpoints. break sets breakpoints by script path and line. action ends a stop and returns where the game stopped next, waiting up to 0.3 s. It is answered while the game is paused at a breakpoint; every other command then fails with an error that starts \"the game is paused\". Exported games ignore breakpoints."},
    {"quit",
     "",
     "Close the game."},
}};

const EngineCommandRow* find_command_row(std::string_view name, CommandTable game_table) {
  for (const EngineCommandRow& row : ENGINE_COMMANDS) {
    if (row.name == name) return &row;
  }
  for (const EngineCommandRow& row : game_table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

json::Value command_help(CommandTable game_table) {
  json::Value commands = json::Value::array();
  auto add = [&](const EngineCommandRow& row) {
    json::Value entry = json::Value::object();
    entry.set("about", row.about);
    entry.set("args", row.args);
    entry.set("cmd", row.name);
    commands.push_back(std::move(entry));
  };
  for (const EngineCommandRow& row : ENGINE_COMMANDS) add(row);
  for (const EngineCommandRow& row : game_table) add(row);
  json::Value help = json::Value::object();
  help.set("commands", std::move(commands));
  // <port> stays literal: the reply does not know which port the caller used.
  help.set("send",
           "POST http://127.0.0.1:<port>/ with Content-Type: application/json and a body like {\"cmd\":\"list\"}");
  return help;
}

json::Value command_names(CommandTable game_table) {
  json::Value list = json::Value::array();
  auto add = [&](const EngineCommandRow& row) {
    json::Value names = json::Value::array();
    for (std::string& name : parse_arg_names(row.args)) names.push_back(json::Value(name));
    json::Value entry = json::Value::object();
    entry.set("args", std::move(names));
    entry.set("cmd", row.name);
    entry.set("usage", row.args);
    list.push_back(std::move(entry));
  };
  for (const EngineCommandRow& row : ENGINE_COMMANDS) add(row);
  for (const EngineCommandRow& row : game_table) add(row);
  return list;
}

namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string_view trim_line_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

void replace_words(std::string& text, std::string_view word, char with) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    text.replace(at, word.size(), 1, with);
  }
}

}  // namespace

std::vector<std::string> parse_arg_names(std::string_view args) {
  // Bracketed parts (defaults, ranges, examples) hold no argument names; one
  // counter serves all three bracket kinds, matched or not.
  std::string flat;
  flat.reserve(args.size());
  int depth = 0;
  for (char c : args) {
    if (c == '(' || c == '[' || c == '{') {
      flat.push_back(' ');
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      flat.push_back(c);
    }
  }
  replace_words(flat, " or ", ',');
  replace_words(flat, " and ", ',');
  replace_words(flat, " with ", ',');

  std::vector<std::string> names;
  std::string_view rest = flat;
  while (true) {
    std::size_t cut = rest.find_first_of(",;|");
    std::string_view piece = trim_line_space(rest.substr(0, cut));
    while (piece.starts_with("or ")) piece.remove_prefix(3);
    piece = trim_line_space(piece);
    std::size_t len = 0;
    while (len < piece.size() && is_name_char(piece[len])) ++len;
    std::string_view name = piece.substr(0, len);
    bool skip = name.empty() || name[0] == '_' || (name[0] >= '0' && name[0] <= '9') || name == "any" ||
                name == "none" || name == "then";
    if (!skip) {
      bool seen = false;
      for (const std::string& n : names) seen = seen || n == name;
      if (!seen) names.emplace_back(name);
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return names;
}

std::string closest_command(std::string_view name, CommandTable game_table) {
  std::vector<std::string_view> candidates;
  candidates.reserve(ENGINE_COMMANDS.size() + game_table.size());
  for (const EngineCommandRow& row : ENGINE_COMMANDS) candidates.push_back(row.name);
  for (const EngineCommandRow& row : game_table) candidates.push_back(row.name);
  std::optional<std::string_view> best = json::closest_name(name, candidates);
  std::string text = "unknown command ";
  text += json::quote(name);
  if (best) {
    text += "; did you mean ";
    text += json::quote(*best);
    text += "? Send {\"cmd\":\"help\"} for the list";
  } else {
    text += "; send {\"cmd\":\"help\"} for the list";
  }
  return text;
}

}  // namespace hv::engine
