#include "engine/commands/arg_schema.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hv::engine {

json::Value with_description(json::Value schema, std::string_view text) {
  if (!text.empty()) schema.set("description", text);
  return schema;
}

namespace {

json::Value typed(std::string_view type, std::string_view description) {
  json::Value s = json::Value::object();
  s.set("type", type);
  return with_description(std::move(s), description);
}

json::Value sized_numbers(std::size_t count, std::string_view description) {
  json::Value s = typed("array", description);
  s.set("items", number_schema());
  s.set("minItems", count);
  s.set("maxItems", count);
  return s;
}

}  // namespace

json::Value bool_schema(std::string_view description) { return typed("boolean", description); }
json::Value string_schema(std::string_view description) { return typed("string", description); }
json::Value number_schema(std::string_view description) { return typed("number", description); }
json::Value integer_schema(std::string_view description) { return typed("integer", description); }
json::Value object_schema(std::string_view description) { return typed("object", description); }
json::Value any_schema(std::string_view description) { return with_description(json::Value::object(), description); }
json::Value vec3_schema(std::string_view description) { return sized_numbers(3, description); }

json::Value color_schema(std::string_view description) {
  json::Value alternatives = json::Value::array();
  alternatives.push_back(string_schema("\"#rrggbb\""));
  alternatives.push_back(vec3_schema("sRGB 0 to 1"));
  json::Value s = json::Value::object();
  s.set("anyOf", std::move(alternatives));
  return with_description(std::move(s), description);
}

json::Value enum_schema(std::span<const std::string_view> choices, std::string_view description) {
  json::Value s = typed("string", description);
  json::Value list = json::Value::array();
  for (std::string_view c : choices) list.push_back(json::Value(c));
  s.set("enum", std::move(list));
  return s;
}

json::Value list_schema(json::Value items, std::string_view description) {
  json::Value s = typed("array", description);
  s.set("items", std::move(items));
  return s;
}

namespace {

// The shapes are written in a small notation that mirrors how they are
// documented: "num | vec3", "list of int 1..", "enum(a, b)",
// "obj{m1 str, m2 num} required m1", "const false".
struct ShapeRow {
  std::string_view command;
  std::string_view args;  // comma-separated argument names sharing the shape
  std::string_view shape;
};

struct DescRow {
  std::string_view command;
  std::string_view args;  // names, or paths into the shape: light.angle, effects[], parts[].seed
  std::string_view text;
};

constexpr ShapeRow kShapes[] = {
    {"list", "name, mesh", "str"},
    {"list", "tag", "int"},
    {"list", "terra", "bool"},
    {"list", "limit", "int"},
    {"get", "id", "int"},
    {"get", "name", "str"},
    {"spawn", "name, mesh", "str"},
    {"spawn", "position, rotation", "vec3"},
    {"spawn", "scale", "num | vec3"},
    {"spawn", "color", "colour"},
    {"spawn", "emissive, roughness, metallic", "num"},
    {"spawn", "material", "str"},
    {"spawn", "light", "bool | obj{angle num, color colour, inner_angle num, intensity num, range num, shadows bool, type enum(point, spot)}"},
    {"spawn", "sway", "num"},
    {"spawn", "visible", "bool"},
    {"spawn", "tag", "int"},
    {"spawn", "body", "enum(none, static, dynamic, kinematic)"},
    {"spawn", "shape", "enum(auto, box, sphere, capsule, cylinder, mesh)"},
    {"spawn", "mass, friction, bounce", "num"},
    {"spawn", "sensor, lock_rotation, ground", "bool"},
    {"spawn", "stats", "obj"},
    {"spawn", "effects", "list of obj"},
    {"spawn", "particles", "any"},
    {"spawn", "nav", "obj"},
    {"spawn", "ai, anim, motion", "any"},
    {"spawn", "attach", "obj"},
    {"spawn", "script", "any"},
    {"spawn", "vars", "obj"},
    {"spawn", "prefab", "any"},
    {"remove", "id", "int"},
    {"remove", "name", "str"},
    {"remove", "ids", "list of int"},
    {"lighting", "sun_direction", "vec3"},
    {"lighting", "sun_color", "colour"},
    {"lighting", "sun_intensity", "num"},
    {"lighting", "sky_top, sky_horizon, ground", "colour"},
    {"lighting", "ambient, fog, fog_height, fog_falloff", "num"},
    {"lighting", "fog_color", "colour"},
    {"lighting", "fog_sun", "num"},
    {"lighting", "wind", "obj{direction num, speed num}"},
    {"lighting", "exposure, bloom", "num"},
    {"lighting", "shadows", "bool"},
    {"lighting", "shadow_distance", "num"},
    {"lighting", "light_shadows, light_shadow_size", "int"},
    {"lighting", "lod_pixels, gi", "num"},
    {"camera", "position, look_at", "vec3"},
    {"camera", "yaw, pitch, fov", "num"},
    {"camera", "fly", "bool"},
    {"camera", "speed", "num"},
    {"camera", "walk, mouse_lock", "bool"},
    {"key", "key", "str"},
    {"key", "down, tap", "bool"},
    {"pad", "button", "str"},
    {"pad", "down, tap", "bool"},
    {"pad", "axis", "str"},
    {"pad", "value", "num"},
    {"mouse", "button", "enum(left, right, middle)"},
    {"mouse", "down, tap", "bool"},
    {"mouse", "dx, dy, x, y", "num"},
    {"screenshot", "path", "str"},
    {"screenshot", "editor", "bool"},
    {"record", "frames", "int"},
    {"record", "path", "list of obj"},
    {"record", "orbit", "obj"},
    {"record", "every", "int"},
    {"record", "name", "str"},
    {"editor", "open", "bool"},
    {"editor", "view", "enum(scene, workshop, docs)"},
    {"editor", "file", "str"},
    {"editor", "play", "bool"},
    {"editor", "select", "int | list of int | const false"},
    {"editor", "gizmo", "enum(move, rotate, scale)"},
    {"editor", "shading", "enum(lit, lighting, wireframe, collision)"},
    {"editor", "tab", "enum(inspector, world, project, agent)"},
    {"editor", "page", "str"},
    {"plan", "steps", "list of str"},
    {"plan", "title", "str"},
    {"plan", "add, done", "any"},
    {"plan", "step", "int"},
    {"plan", "status", "enum(pending, active, done, skipped)"},
    {"plan", "note", "str"},
    {"plan", "clear", "bool"},
    {"viewport", "pick, click", "pair"},
    {"viewport", "add", "bool"},
    {"viewport", "cursor", "pair | obj{world vec3} | const false"},
    {"viewport", "label", "str"},
    {"viewport", "orbit", "pair"},
    {"viewport", "zoom", "num"},
    {"viewport", "frame", "int | list of int 1.."},
    {"physics", "gravity", "vec3"},
    {"particles", "emit", "str"},
    {"particles", "at", "vec3"},
    {"ai", "id", "int"},
    {"ai", "name, set_state", "str"},
    {"anim", "id", "int"},
    {"anim", "name", "str"},
    {"anim", "set", "obj"},
    {"anim", "fire", "str | list of str"},
    {"motion", "play", "str"},
    {"motion", "stop", "bool"},
    {"motion", "speed", "num"},
    {"rig", "mesh", "str"},
    {"sky", "time", "num"},
    {"sky", "weather", "str"},
    {"sky", "seconds", "num"},
    {"sky", "paused", "bool"},
    {"nav", "from, to", "vec3"},
    {"nav", "region", "obj"},
    {"nav", "debug", "bool"},
    {"terrain", "x, z", "num"},
    {"sculpt", "x, z", "num"},
    {"sculpt", "from, dir", "vec3"},
    {"sculpt", "mode", "enum(raise, lower, smooth, flatten)"},
    {"sculpt", "radius, strength, height", "num"},
    {"sculpt", "apply", "bool"},
    {"sculpt", "stroke", "int"},
    {"paint", "x, z", "num"},
    {"paint", "from, dir", "vec3"},
    {"paint", "layer", "int"},
    {"paint", "radius, strength", "num"},
    {"paint", "apply", "bool"},
    {"paint", "stroke", "int"},
    {"terrain_history", "action", "enum(undo, redo, status, clear)"},
    {"terrain_history", "stroke", "int"},
    {"look", "limit", "int"},
    {"look", "distance", "num"},
    {"look", "props", "bool"},
    {"raycast", "from, dir", "vec3"},
    {"raycast", "max", "num"},
    {"push", "id", "int"},
    {"push", "name", "str"},
    {"push", "impulse, velocity", "vec3"},
    {"joint", "a, b", "any"},
    {"joint", "kind", "enum(fixed, hinge, ball, slider)"},
    {"joint", "anchor, axis", "vec3"},
    {"joint", "limits, motor", "pair"},
    {"joint", "collide", "bool"},
    {"joint", "remove, set_motor", "int"},
    {"time", "scale", "num"},
    {"play", "name", "str"},
    {"play", "on", "any"},
    {"play", "position", "vec3"},
    {"play", "volume, pitch", "num"},
    {"play", "loop", "bool"},
    {"play", "max_distance", "num"},
    {"play", "bus", "enum(music, sfx, voice, ui)"},
    {"stop", "voice", "any"},
    {"stop", "fade", "num"},
    {"material", "name", "str"},
    {"material", "color", "colour"},
    {"material", "opacity", "num"},
    {"material", "texture", "str"},
    {"material", "roughness, metallic", "num"},
    {"material", "metallic_roughness_texture, normal_texture", "str"},
    {"material", "normal_scale", "num"},
    {"material", "occlusion_texture", "str"},
    {"material", "emissive", "any"},
    {"material", "emissive_color", "colour"},
    {"material", "emissive_texture, mode", "str"},
    {"material", "alpha_cutoff", "num"},
    {"material", "double_sided, save", "bool"},
    {"texture", "name, pattern", "str"},
    {"texture", "size", "int"},
    {"texture", "colors", "list of colour"},
    {"texture", "scale, gap, variation, roughness", "num"},
    {"texture", "seed", "int"},
    {"texture", "normal", "bool"},
    {"texture", "normal_strength", "num"},
    {"texture", "save", "bool"},
    {"animate", "id", "int"},
    {"animate", "name, animation", "str"},
    {"animate", "speed", "num"},
    {"animate", "loop", "bool"},
    {"animate", "fade", "num"},
    {"animate", "start, stop", "any"},
    {"events", "since", "int"},
    {"events", "kinds", "any"},
    {"events", "limit", "int"},
    {"batch", "commands", "list of obj"},
    {"batch", "stop_on_error", "bool"},
    {"wait", "ticks", "int"},
    {"wait", "seconds", "num"},
    {"wait", "event", "obj"},
    {"wait", "timeout", "num"},
    {"wait", "since", "int"},
    {"drive", "keys, tap", "list of str"},
    {"drive", "mouse, pad", "obj"},
    {"drive", "ticks", "int"},
    {"drive", "timeout", "num"},
    {"drive", "screenshot", "bool"},
    {"drive", "path", "str"},
    {"drive", "release", "bool"},
    {"drive", "goal", "str"},
    {"drive", "expect", "obj"},
    {"debug", "break", "list of obj{file str, line int}"},
    {"debug", "action", "enum(continue, over, into, out)"},
    {"eval", "code", "str"},
    {"script", "path, source", "str"},
    {"script", "new", "bool"},
    {"check_script", "source", "str"},
    {"search", "query", "str"},
    {"search", "case", "bool"},
    {"search", "path", "str"},
    {"read_file", "path", "str"},
    {"read_file", "offset, limit", "int"},
    {"write_file", "path, text", "str"},
    {"delete_file", "path", "str"},
    {"rename_file", "path, to", "str"},
    {"edit_file", "path, old, new", "str"},
    {"edit_file", "all", "bool"},
    {"edit_file", "edits", "list of obj{all bool, new str, old str}"},
    {"api", "filter", "str"},
    {"notes", "action", "enum(list, add, edit, remove)"},
    {"notes", "path, snippet", "str"},
    {"notes", "line, end_line", "int"},
    {"notes", "text", "str"},
    {"notes", "id", "int"},
    {"notes", "author", "str"},
    {"extension_new", "id, name", "str"},
    {"extension_run", "id, command", "str"},
    {"extension_add", "id", "str"},
    {"model", "name", "str"},
    {"model", "parts", "list of obj{color colour, detail int, material str, metallic num, position vec3, rotation vec3, roughness num, scale num | vec3, seed int, shape str} required shape"},
    {"model", "save", "bool"},
    {"generate_procedural_model", "name", "str"},
    {"generate_procedural_model", "kind", "enum(tree, crate, barrel, lamp, bench, fence, rock, table)"},
    {"generate_procedural_model", "parts", "@model.parts"},
    {"generate_procedural_model", "seed", "int"},
    {"generate_procedural_model", "save", "bool"},
    {"generate_material", "name, pattern, prompt", "str"},
    {"generate_material", "colors", "list of colour"},
    {"generate_material", "roughness, metallic", "num"},
    {"generate_material", "save", "bool"},
    {"layout", "greys, access", "bool"},
    {"write_png", "path, data", "str"},
    {"sound", "name", "str"},
    {"sound", "synth", "obj"},
    {"sound", "save, play", "bool"},
    {"generate_sound", "name", "str"},
    {"generate_sound", "kind", "enum(click, confirm, cancel, hover, coin, pickup, powerup, hit, hurt, die, jump, land, footstep, explode, whoosh, laser, open, close, error, success, notify, blip, chirp)"},
    {"generate_sound", "seed", "int"},
    {"generate_sound", "save, play", "bool"},
    {"generate_music", "name", "str"},
    {"generate_music", "kind", "enum(menu, explore, battle, victory, defeat, chill, tense)"},
    {"generate_music", "seed", "int"},
    {"generate_music", "duration", "num"},
    {"generate_music", "save, play", "bool"},
    {"generate_music", "bus", "enum(music, sfx, ui)"},
    {"import_sound", "path, url, name", "str"},
    {"import_sound", "bus_hint", "enum(ui, sfx, music)"},
    {"save_scene", "path", "str"},
    {"load_scene", "path", "str"},
    {"errors", "clear", "bool"},
    {"log", "lines", "int"},
    {"ui", "click", "obj"},
    {"data", "table, id", "str"},
    {"stats", "id", "int"},
    {"stats", "name", "str"},
    {"effect", "id", "int"},
    {"effect", "name, apply, remove", "str"},
    {"effect", "seconds", "num"},
    {"lang", "set", "str"},
    {"dialogue", "start", "str"},
    {"dialogue", "choose", "int"},
    {"dialogue", "next, end", "bool"},
    {"quest", "start", "str"},
    {"quest", "progress, set_stage", "obj"},
    {"quest", "complete, fail", "str"},
    {"prefab", "action", "enum(list, make, apply, revert, unlink)"},
    {"prefab", "id", "int"},
    {"prefab", "name, prefab", "str"},
    {"prefab", "replace", "bool"},
    {"sequence", "play", "str"},
    {"sequence", "seek", "num"},
    {"sequence", "skip, stop", "bool"},
    {"ragdoll", "spawn", "str"},
    {"ragdoll", "at", "vec3"},
    {"ragdoll", "yaw", "num"},
    {"ragdoll", "velocity", "vec3"},
    {"ragdoll", "prefix", "str"},
    {"vr", "simulate", "bool"},
    {"vr", "left, right", "obj"},
    {"vr", "release", "bool"},
    {"inventory", "container", "str"},
    {"inventory", "add, remove, move, limits", "obj"},
    {"inventory", "clear, delete", "str"},
    {"save_game", "slot", "str"},
    {"save_game", "extra", "obj"},
    {"load_game", "slot", "str"},
    {"delete_save", "slot", "str"},
    {"autosave", "action", "enum(save, status, restore, discard)"},
    {"checkpoint", "name", "str"},
    {"checkpoint", "action", "enum(save, list, drop)"},
    {"rollback", "name", "str"},
    {"rollback", "files, world", "bool"},
    {"playtest", "tests", "list of str"},
    {"backups", "path", "str"},
    {"restore", "path, version", "str"},
};

constexpr DescRow kDescriptions[] = {
    {"spawn", "mesh", "cube, sphere, plane, cylinder, cone, torus, capsule or a model name"},
    {"spawn", "rotation", "Degrees: [pitch, yaw, roll]"},
    {"spawn", "scale", "One number or [x, y, z]"},
    {"spawn", "material", "A material name; \"mesh\" uses the mesh's own"},
    {"spawn", "light", "true for a default point light, false for none, or light fields"},
    {"spawn", "light.angle", "Spot cone, degrees"},
    {"spawn", "light.inner_angle", "Spot inner cone, degrees"},
    {"spawn", "light.range", "Meters"},
    {"spawn", "sway", "0 to 1: how far wind bends the mesh"},
    {"spawn", "mass", "Kilograms; 0 works it out from the size"},
    {"spawn", "ground", "With Terra terrain: position y is meters above the ground there"},
    {"spawn", "effects[]", "{ name, left?, stacks? }"},
    {"spawn", "particles", "An emitter name, a list of names, or { emitters, playing }"},
    {"spawn", "nav", "{ speed, accel, radius, turn, target }"},
    {"spawn", "ai", "An AI name from ai/*.json, or { def, state }"},
    {"spawn", "anim", "An animation graph name, or { def, state, params }"},
    {"spawn", "motion", "A motion clip name, or { clip, speed, time }"},
    {"spawn", "attach", "{ to, bone, offset, rotation }"},
    {"spawn", "script", "A script file, for halvern-play; in set, null takes it off"},
    {"spawn", "prefab", "A prefab name from prefabs/ (enemies/guard for prefabs/enemies/guard.json); the other fields override it. In set, null unlinks"},
    {"lighting", "wind.direction", "Degrees clockwise from north it blows toward"},
    {"lighting", "wind.speed", "Meters per second"},
    {"lighting", "light_shadows", "Shadowed light views per frame; 0 turns them off"},
    {"lighting", "light_shadow_size", "Shadow map size per light view, 128 to 2048"},
    {"lighting", "lod_pixels", "Cluster LOD error in pixels; 0 turns it off"},
    {"lighting", "gi", "Global illumination, 0 to 1"},
    {"camera", "yaw, pitch, fov", "Degrees"},
    {"camera", "speed", "Meters per second"},
    {"key", "key", "w, space, shift, up, f1, ..."},
    {"pad", "button", "pad:south, pad:lb, ..."},
    {"pad", "axis", "pad:left_x, ..."},
    {"pad", "value", "-1 to 1"},
    {"mouse", "dx, dy", "Pixels"},
    {"mouse", "x, y", "Pointer position in the view, 0 to 1 from the top left, like a screenshot"},
    {"screenshot", "path", "A .png path inside the game folder"},
    {"record", "frames", "Pictures to take, 1 to 120. Default 24"},
    {"record", "path", "Camera keyframes, at least 2; frames are spaced evenly along them"},
    {"record", "path[]", "{position: [x, y, z], look_at: [x, y, z]} or position with yaw and pitch in degrees"},
    {"record", "orbit", "{center: [x, y, z], radius: m, height?: m (default radius * 0.35), degrees?: 360, start?: 0}"},
    {"record", "every", "Ticks between pictures (60 a second). Default 1 on a path or orbit, 6 when following the game"},
    {"record", "name", "Folder under screenshots/ for the frames (letters, digits, - and _)"},
    {"editor", "view", "Workshop holds the code editor and the Plan area (\"code\" still works)"},
    {"editor", "page", "A Docs page to show the user, by title (\"Your first game\", \"Making terrain\"). The docs tool reads the same pages"},
    {"plan", "steps", "The whole plan, one short step per item, in order. Replaces any plan; step 1 becomes active"},
    {"plan", "add", "A step text or a list of them to append"},
    {"plan", "done", "The number of the step just finished (from 1), or a list of them; the next pending step becomes active"},
    {"plan", "step", "The number of the step to change with status or note (from 1)"},
    {"plan", "note", "A short line shown under the step, such as why it was skipped"},
    {"plan", "clear", "true drops the plan"},
    {"viewport", "pick, click", "[x, y], fractions of the window from the top left, as in a screenshot with editor: true"},
    {"viewport", "label", "The name on the cursor, 1 to 40 characters"},
    {"viewport", "orbit", "[yaw, pitch] in degrees around the selection"},
    {"viewport", "zoom", "Distance to the target times this: 0.5 halves it"},
    {"physics", "gravity", "Gravity in m/s2, such as [0, -9.81, 0]"},
    {"anim", "set", "{ param: value } with float or bool values"},
    {"motion", "speed", "Playback speed, above 0"},
    {"sky", "time", "Hours"},
    {"nav", "region", "{ min: [x, z], max: [x, z], limit? }"},
    {"terrain", "x, z", "Meters"},
    {"sculpt", "x, z", "World meters"},
    {"sculpt", "mode", "Default raise"},
    {"sculpt", "radius", "Meters, default 8"},
    {"sculpt", "strength", "Raise and lower: meters at the center (default 1). Smooth and flatten: 0 to 1 (default 0.5)"},
    {"sculpt", "height", "Flatten to this world height; default the ground at the center"},
    {"sculpt", "apply", "false only finds the spot and its ring"},
    {"sculpt", "stroke", "Stroke key: dabs with the key of the last stroke join it, one undo step"},
    {"paint", "x, z", "World meters"},
    {"paint", "layer", "Index into the terrain's layers, default 0"},
    {"paint", "radius", "Meters, default 8"},
    {"paint", "strength", "0 to 1, default 0.5"},
    {"paint", "apply", "false only finds the spot and its ring"},
    {"paint", "stroke", "Stroke key: dabs with the key of the last stroke join it, one undo step"},
    {"terrain_history", "action", "Default status"},
    {"terrain_history", "stroke", "Stroke key: dabs with the key of the last stroke join it, one undo step"},
    {"look", "distance", "Meters; farther entities are left out. Default 200"},
    {"raycast", "max", "Meters, default 1000"},
    {"joint", "b", "The entity it joins to: id or name. Leave out for the world"},
    {"joint", "kind", "Default hinge"},
    {"joint", "anchor", "Where the bodies meet, world space. Default halfway between them"},
    {"joint", "axis", "Hinge or slide axis, world space. Default [0, 1, 0]"},
    {"joint", "limits", "[min, max]: degrees for hinge and ball, meters for slider"},
    {"joint", "motor", "[speed, force]: degrees or meters per second, and the most force"},
    {"joint", "collide", "Let the two bodies collide. Default false"},
    {"time", "scale", "Game speed, 0.1 to 16"},
    {"play", "bus", "Mixer bus; default sfx"},
    {"stop", "fade", "Seconds"},
    {"material", "emissive", "Glow strength or color"},
    {"texture", "pattern", "Default checker"},
    {"animate", "fade", "Seconds"},
    {"animate", "start, stop", "See the usage line"},
    {"events", "kinds", "A kind or a list: stat, nav, ai, anim, sky, quest, inventory, cell, ui, print, error, debug"},
    {"batch", "stop_on_error", "Default true"},
    {"wait", "seconds", "Real seconds to let the game run, at most 300"},
    {"wait", "event", "{ kind, field: value, ... }"},
    {"wait", "timeout", "Seconds, default 10, at most 300; with ticks or event only"},
    {"drive", "mouse", "{ dx, dy }"},
    {"drive", "pad", "{ button?, axis?, value?, tap?, down? }"},
    {"drive", "ticks", "Default 60, at most 3600"},
    {"drive", "timeout", "Seconds, default from ticks, at most 300"},
    {"drive", "path", "A .png path inside the game folder"},
    {"drive", "expect", "{ no_errors?, layout_ok?, player_moved?, max_errors?, shot_ok? }"},
    {"script", "new", "Refuse to write over a file that exists"},
    {"search", "case", "Match upper and lower case exactly. Default false"},
    {"read_file", "offset", "First line to return, from 1. Default 1"},
    {"read_file", "limit", "Most lines to return. Default all"},
    {"edit_file", "all", "Replace every place old is found. Default false"},
    {"api", "filter", "Name terms split by |, like \"mouse_ray|move_to\"; keeps names containing any"},
    {"notes", "action", "Default list"},
    {"notes", "line", "First line of the snippet, from 1"},
    {"notes", "end_line", "Last line of the snippet. Default line"},
    {"extension_new", "id", "Lowercase letters, digits and -; the folder name under extensions/"},
    {"model", "parts[].detail", "terrain and rock: cells or segments"},
    {"model", "parts[].metallic", "PBR metalness 0 to 1"},
    {"model", "parts[].rotation", "Degrees: pitch, yaw, roll"},
    {"model", "parts[].roughness", "PBR on shapes; noise cragginess on terrain/rock"},
    {"model", "parts[].scale", "One number or [x, y, z]"},
    {"model", "parts[].seed", "terrain and rock: variation"},
    {"generate_procedural_model", "kind", "Built-in recipe; omit when parts is set"},
    {"layout", "access", "Check clear walk-up approaches to named landmarks (default true)"},
    {"write_png", "path", "ui/... or textures/..., .png"},
    {"write_png", "data", "Standard base64 PNG bytes"},
    {"sound", "synth", "wave, freq, freq_end, duration, attack, decay, sustain, release, volume, layers"},
    {"generate_music", "duration", "Seconds, at most 30"},
    {"generate_music", "bus", "Preview bus, default music"},
    {"import_sound", "path", "Absolute path on disk or a path inside the game folder (wav, ogg, mp3 or flac)"},
    {"import_sound", "url", "Not supported; download the file and use path"},
    {"log", "lines", "Default 50"},
    {"ui", "click", "{ screen, id, index? }"},
    {"quest", "progress", "{ quest, objective, amount? }"},
    {"quest", "set_stage", "{ quest, stage }"},
    {"prefab", "action", "Default list"},
    {"prefab", "prefab", "make: the new prefab's name; default from the entity's name"},
    {"prefab", "replace", "make: write over a prefab of that name"},
    {"sequence", "play", "A sequence name from sequences/ (cutscenes/intro for sequences/cutscenes/intro.json); one that is playing stops"},
    {"sequence", "seek", "Move the playing sequence to this second; events before it do not fire"},
    {"sequence", "skip", "Jump to the end: last keys, remaining cues fire, sounds do not"},
    {"ragdoll", "velocity", "Starting velocity of every part, m/s"},
    {"ragdoll", "prefix", "Entity names are <prefix>.<part>; default the ragdoll's name"},
    {"vr", "simulate", "true: simulated VR without a headset; false: off"},
    {"vr", "left, right", "Pose a simulated hand: position [x, y, z], rotation [x, y, z] degrees or aim [x, y, z] (a world point, needs position), trigger 0 to 1, stick [x, y]"},
    {"inventory", "add, remove", "{ container, item, count? }"},
    {"inventory", "move", "{ from, to, item, count? }"},
    {"inventory", "limits", "{ container, slots?, weight? }"},
    {"autosave", "action", "Default save"},
    {"checkpoint", "name", "Letters, digits, _ or -; checkpoint defaults to \"last\", rollback to the newest"},
    {"checkpoint", "action", "Default save"},
    {"rollback", "name", "Letters, digits, _ or -; checkpoint defaults to \"last\", rollback to the newest"},
    {"rollback", "files", "Put the project files back. Default true"},
    {"rollback", "world", "Put the running game back. Default true"},
    {"playtest", "tests", "Test names, the file names in tests/ without .json; default all"},
    {"restore", "version", "A version name from backups; default the newest"},
};

// Layer 3: what an argument name means whatever the command.
struct DefaultRow {
  std::string_view args;
  std::string_view shape;
  std::string_view text;
};

constexpr DefaultRow kDefaults[] = {
    {"ambient, bloom, bounce, exposure, fog, fog_falloff, fog_height, fog_sun, friction, metallic, roughness, "
     "shadow_distance, sun_intensity",
     "num", ""},
    {"color, fog_color, sky_horizon, sky_top, sun_color", "colour", ""},
    {"id", "int", "Entity id"},
    {"ids", "list of int", "Entity ids"},
    {"limit, tag", "int", ""},
    {"look_at, position", "vec3", "Meters"},
    {"mesh, name", "str", ""},
    {"path", "str", "A path inside the game folder"},
    {"terra", "bool", "false hides what Terra made; true shows only that"},
    {"visible", "bool", ""},
};

constexpr std::string_view kSaveCommands[] = {"material", "texture", "model", "generate_procedural_model",
                                               "generate_material", "sound", "generate_sound", "generate_music"};

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits at `sep` outside brackets.
std::vector<std::string_view> split_top(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') --depth;
    if (depth == 0 && s.compare(i, sep.size(), sep) == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + sep.size();
      i = start - 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

// The names of a comma-separated list, trimmed.
std::vector<std::string_view> split_names(std::string_view list) {
  std::vector<std::string_view> names;
  for (std::string_view n : split_top(list, ",")) names.push_back(trim_spaces(n));
  return names;
}

Result<json::Value> parse_single(std::string_view text) {
  text = trim_spaces(text);
  if (text == "bool") return bool_schema();
  if (text == "str") return string_schema();
  if (text == "num") return number_schema();
  if (text == "int") return integer_schema();
  if (text == "obj") return object_schema();
  if (text == "any") return any_schema();
  if (text == "vec3") return vec3_schema();
  if (text == "pair") return sized_numbers(2, {});
  if (text == "colour") return color_schema();
  if (text == "const false") {
    json::Value s = json::Value::object();
    s.set("const", false);
    return s;
  }
  if (text.starts_with("list of ")) {
    std::string_view rest = text.substr(8);
    bool at_least_one = rest.ends_with(" 1..");
    if (at_least_one) rest.remove_suffix(4);
    Result<json::Value> items = parse_single(rest);
    if (!items) return items;
    json::Value s = list_schema(std::move(*items));
    if (at_least_one) s.set("minItems", 1);
    return s;
  }
  if (text.starts_with("enum(") && text.ends_with(")")) {
    std::vector<std::string_view> choices;
    for (std::string_view c : split_top(text.substr(5, text.size() - 6), ", ")) choices.push_back(trim_spaces(c));
    return enum_schema(choices);
  }
  if (text.starts_with("obj{")) {
    const std::size_t close = text.rfind('}');
    if (close == std::string_view::npos) return fail("\"" + std::string(text) + "\" has no closing }");
    json::Value props = json::Value::object();
    for (std::string_view member : split_top(text.substr(4, close - 4), ", ")) {
      member = trim_spaces(member);
      const std::size_t space = member.find(' ');
      if (space == std::string_view::npos) return fail("member \"" + std::string(member) + "\" has no shape");
      Result<json::Value> shape = parse_arg_shape(member.substr(space + 1));
      if (!shape) return shape;
      props.set(member.substr(0, space), std::move(*shape));
    }
    json::Value s = object_schema();
    s.set("properties", std::move(props));
    const std::string_view tail = trim_spaces(text.substr(close + 1));
    if (tail.starts_with("required ")) {
      json::Value required = json::Value::array();
      required.push_back(json::Value(trim_spaces(tail.substr(9))));
      s.set("required", std::move(required));
    } else if (!tail.empty()) {
      return fail("unknown words \"" + std::string(tail) + "\" after an object shape");
    }
    return s;
  }
  return fail("unknown shape \"" + std::string(text) + "\"");
}

// The schema a path step leads to: a property of the object (or of the
// object alternative of an anyOf), or the items of a list.
json::Value* step_into(json::Value& schema, std::string_view step) {
  if (step == "[]") return schema.find("items");
  if (json::Value* props = schema.find("properties")) return props->find(step);
  if (json::Value* any = schema.find("anyOf")) {
    for (json::Value& alt : any->items()) {
      if (json::Value* found = step_into(alt, step)) return found;
    }
  }
  return nullptr;
}

// Sets the description at "light.angle", "effects[]", "parts[].seed"; fails
// when the path leads nowhere.
Status describe_path(json::Value& schema, std::string_view path, std::string_view text) {
  json::Value* at = &schema;
  const std::string_view whole = path;
  while (!path.empty() && at) {
    if (path.starts_with("[]")) {
      at = step_into(*at, "[]");
      path.remove_prefix(2);
    } else if (path.starts_with(".")) {
      path.remove_prefix(1);
    } else {
      std::size_t end = path.find_first_of(".[");
      at = step_into(*at, path.substr(0, end));
      path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
    }
  }
  if (!at) return fail("no member at \"" + std::string(whole) + "\"");
  at->set("description", text);
  return {};
}

bool is_save_command(std::string_view command) {
  for (std::string_view c : kSaveCommands) {
    if (c == command) return true;
  }
  return false;
}

// Every schema of the tables, built once: rows by command and argument,
// the generic rows by argument, and what went wrong reading the rows.
struct SchemaTable {
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, json::Value>> rows;
  std::unordered_map<std::string_view, json::Value> defaults;
  json::Value usage_line = any_schema("See the usage line");
  json::Value cell = any_schema("A cell as [x, z]");
  std::vector<std::string> problems;
};

const DefaultRow* default_row(std::string_view arg) {
  for (const DefaultRow& d : kDefaults) {
    for (std::string_view n : split_names(d.args)) {
      if (n == arg) return &d;
    }
  }
  return nullptr;
}

SchemaTable build_schema_table() {
  SchemaTable t;
  auto problem = [&](std::string_view command, std::string_view arg, const Error& e) {
    t.problems.push_back(std::string(command) + " " + std::string(arg) + ": " + e.message);
  };
  for (const DefaultRow& d : kDefaults) {
    Result<json::Value> shape = parse_arg_shape(d.shape);
    if (!shape) {
      problem("(any command)", d.args, shape.error());
      continue;
    }
    for (std::string_view arg : split_names(d.args))
      t.defaults.try_emplace(arg, with_description(*shape, d.text));
  }
  // Each argument's own row; the first row that names it counts. Rows that
  // borrow another command's schema ("@model.parts") follow once every
  // other row is read.
  std::vector<std::pair<const ShapeRow*, std::string_view>> borrowed;
  for (const ShapeRow& r : kShapes) {
    for (std::string_view arg : split_names(r.args)) {
      auto& args = t.rows[r.command];
      if (args.contains(arg)) continue;
      if (r.shape.starts_with("@")) {
        borrowed.emplace_back(&r, arg);
        args.emplace(arg, json::Value());
        continue;
      }
      Result<json::Value> schema = parse_arg_shape(r.shape);
      if (!schema) {
        problem(r.command, arg, schema.error());
        continue;
      }
      bool described = false;
      for (const DescRow& d : kDescriptions) {
        if (d.command != r.command) continue;
        for (std::string_view n : split_names(d.args)) {
          if (n != arg) continue;
          schema->set("description", d.text);
          described = true;
        }
      }
      if (!described) {
        if (arg == "save") {
          if (is_save_command(r.command)) schema->set("description", "Write the file (default true)");
        } else if (arg == "slot") {
          schema->set("description", "A slot name of letters, digits, _ or -");
        } else if (const DefaultRow* d = default_row(arg); d && !d->text.empty() && r.shape == d->shape) {
          schema->set("description", d->text);
        }
      }
      // Descriptions of members and items: "<arg>.member", "<arg>[]...".
      for (const DescRow& d : kDescriptions) {
        const std::string_view path = d.args;
        if (d.command != r.command || path.size() <= arg.size() || !path.starts_with(arg) ||
            (path[arg.size()] != '.' && path[arg.size()] != '['))
          continue;
        if (Status s = describe_path(*schema, path.substr(arg.size()), d.text); !s) problem(r.command, arg, s.error());
      }
      args.emplace(arg, std::move(*schema));
    }
  }
  for (const auto& [row, arg] : borrowed) {
    const std::string_view ref = row->shape.substr(1);
    const std::size_t dot = ref.find('.');
    const json::Value* source = nullptr;
    if (dot != std::string_view::npos) {
      if (auto c = t.rows.find(ref.substr(0, dot)); c != t.rows.end()) {
        if (auto a = c->second.find(ref.substr(dot + 1)); a != c->second.end() && !a->second.is_null())
          source = &a->second;
      }
    }
    if (!source) {
      problem(row->command, arg, Error{"\"" + std::string(row->shape) + "\" names no schema"});
      t.rows[row->command].erase(arg);
      continue;
    }
    t.rows[row->command][arg] = *source;
  }
  // A description of an argument that no row gives a shape is lost.
  for (const DescRow& d : kDescriptions) {
    for (const std::string_view name : split_names(d.args)) {
      const std::string_view arg = name.substr(0, name.find_first_of(".["));
      auto c = t.rows.find(d.command);
      if (c == t.rows.end() || !c->second.contains(arg)) problem(d.command, name, Error{"no row gives it a shape"});
    }
  }
  return t;
}

const SchemaTable& schema_table() {
  static const SchemaTable table = build_schema_table();
  return table;
}

}  // namespace

Result<json::Value> parse_arg_shape(std::string_view text) {
  const std::vector<std::string_view> alternatives = split_top(text, " | ");
  if (alternatives.size() == 1) return parse_single(alternatives[0]);
  json::Value list = json::Value::array();
  for (std::string_view a : alternatives) {
    Result<json::Value> one = parse_single(a);
    if (!one) return one;
    list.push_back(std::move(*one));
  }
  json::Value s = json::Value::object();
  s.set("anyOf", std::move(list));
  return s;
}

Status check_arg_schemas() {
  const std::vector<std::string>& problems = schema_table().problems;
  if (problems.empty()) return {};
  std::string text = "argument schema rows that do not read:";
  for (const std::string& p : problems) text += "\n  " + p;
  return fail(std::move(text));
}

const json::Value* arg_schema(std::string_view command, std::string_view arg) {
  const SchemaTable& t = schema_table();
  // `set` takes the fields of `spawn` besides its own id and name.
  if (command == "set" && arg != "id" && arg != "name") command = "spawn";
  if (auto c = t.rows.find(command); c != t.rows.end()) {
    if (auto a = c->second.find(arg); a != c->second.end()) return &a->second;
  }
  if (command == "net" || (command == "ui" && arg != "click")) return &t.usage_line;
  if (command == "cells") return &t.cell;
  if (auto d = t.defaults.find(arg); d != t.defaults.end()) return &d->second;
  return nullptr;
}

}  // namespace hv::engine
