/*
 * Maps command names to the code that runs them. Each row of the game table pairs the text and
 * flags published for a command with a handler that captures nothing, passes on the parts of the
 * GameCall its command needs, and gives back an optional GameAnswer, mostly through answer(). A
 * second table adds handlers for some engine commands, where an empty optional leaves the answer
 * to the engine. On first use game_commands() joins the engine's rows and the game's into one set,
 * and find_game_handler() indexes the handlers of both tables by name; neither changes afterwards.
 */
#include "play/commands/game_table.h"

#include <unordered_map>
#include <vector>

#include "engine/agent/channel_commands.h"
#include "engine/core/engine.h"
#include "engine/commands/layout_command.h"
#include "engine/game_ui/ui_command.h"
#include "engine/tables/data_command.h"
#include "play/commands/checkpoint_commands.h"
#include "play/commands/code_commands.h"
#include "play/commands/entity_commands.h"
#include "play/commands/execute.h"
#include "play/commands/extension_commands.h"
#include "play/commands/file_edit_commands.h"
#include "play/commands/file_listing.h"
#include "play/commands/file_writes.h"
#include "play/commands/model_recipes.h"
#include "play/commands/notes_command.h"
#include "play/commands/prefab_command.h"
#include "play/commands/ragdoll_command.h"
#include "play/commands/save_commands.h"
#include "play/commands/scene_commands.h"
#include "play/commands/sequence_vr_commands.h"
#include "play/commands/sound_commands.h"
#include "play/commands/sound_import.h"
#include "play/commands/surface_commands.h"
#include "play/commands/state_commands.h"
#include "play/commands/story_commands.h"

namespace hv::play {

using engine::CommandThread;
using engine::EngineCommandResult;
using engine::GameAnswer;
using engine::kNoActivityNote;

namespace {

// Wraps a finished result as the whole answer and leaves the second member of GameAnswer empty.
// The optional that comes back always holds a value, even when the result is a failure. That
// matters because an empty optional has a meaning of its own: the handler for clear returns one to
// let the engine's command answer. A command that failed therefore still has to come through here
// and must not return nothing.
std::optional<GameAnswer> answer(EngineCommandResult result) { return GameAnswer{std::move(result), std::nullopt}; }

// The overload for run functions that give a Result, such as run_script_command. Those that
// already give an EngineCommandResult, such as run_search_command, take the one above, so a table
// row can write answer(...) around either. A value becomes a reply, and an error becomes a failed
// result that carries just its message: an error saying "no such file" ends as a GameAnswer whose
// result failed with that text. Both arms go on to the overload above, so this one never returns
// an empty optional either.
std::optional<GameAnswer> answer(Result<json::Value> result) {
  return answer(result ? EngineCommandResult::reply(std::move(*result))
                       : EngineCommandResult::failed(std::move(result.error().message)));
}

// errors only reads unless it clears the log.
bool errors_only_read(const json::Value& args) {
  // Arguments that are not an object, or an object without clear, leave this null, which counts
  // below as not clearing. The object test comes first so that a member is looked up in objects
  // alone.
  const json::Value* clear = args.is_object() ? args.find("clear") : nullptr;
  // True unless clear is the boolean true: {} and {"clear": false} give true, {"clear": true}
  // gives false, and {"clear": 1} gives true because a number is not a boolean. The type is tested
  // before as_bool reads the value. The errors row is marked read_only and names this function in
  // reads_only_when, so the two have to agree with run_errors_command: if that command came to
  // clear the log on another form of the argument, this test would have to know that form too.
  return !(clear && clear->is_bool() && clear->as_bool());
}

// Eval runs its code once it is given a text `code`; code that fails keeps
// what it changed before its error.
bool eval_code_runs(const json::Value& args) {
  // Whatever JSON type the arguments have, the lookup ends in a pointer or null: an array or a
  // bare number has no member `code` and gives null, just like an object that lacks it.
  const json::Value* code = args.is_object() ? args.find("code") : nullptr;
  // Looks at the type alone, not at the text. {"code": "x ="} gives true although that does not
  // compile, and so does an empty text, while {"code": 5} and {} give false. The eval row names
  // this function in changes_in_part_when: code whose fourth statement fails leaves the effects of
  // the first three in place, so an error from eval does not mean that nothing changed. False
  // stands for a call that had no code to run.
  return code && code->is_string();
}

// A checkpoint that is saved or listed loses nothing; drop deletes one.
bool checkpoint_keeps_all(const json::Value& args) {
  // A missing action is allowed, since the command then saves. Null must therefore come out below
  // as something other than a drop.
  const json::Value* action = args.is_object() ? args.find("action") : nullptr;
  // Singles out one action and lets everything else through: {}, {"action": "save"} and {"action":
  // "list"} give true, {"action": "drop"} gives false. The comparison is exact, so "Drop" gives
  // true as well. The checkpoint row names this function in unasked_when. An action added to the
  // command that deletes something has to be named here too, because a word this line does not
  // know gives true.
  return !(action && action->is_string() && action->as_string() == "drop");
}

// The play-test runner builds on these commands, so it supplies the command
// from above through the hooks.
std::optional<GameAnswer> run_playtest(GameCall& call, const json::Value& args) {
  // Whatever answer the hook gives is passed on untouched and does not go through answer(), so the
  // hook decides both members of the GameAnswer. That leaves it free to give more than a finished
  // result, which suits a row marked answers_later. An empty optional from the hook must not be
  // returned as it is: from a handler it would mean that the engine is to answer, as it does for
  // clear.
  if (std::optional<GameAnswer> started = call.hooks.start_playtest(call.game, args)) return started;
  // Reached when the hook gave no answer. The failure fills the optional, so playtest always has
  // an answer of the game's own, as each other command in kGameCommands has.
  return answer(EngineCommandResult::failed("playtest is not available in this build yet"));
}

// The texts are published through help and the MCP tools; the order is the
// published order.
const GameCommand kGameCommands[] = {
      {.row = {.name = "eval",
              .args = "code",
              .about = "Run Luau code with the full script API. Variables persist between calls. Returns the last value.",
              .shapes = "code: str",
              .chat_tool = true,
              .no_inverse = true,
              .changes_in_part_when = &eval_code_runs},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_eval_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "cells",
              .args = "load? [x, z], unload? [x, z], reset? [x, z]",
              .about = "Open-world cells: settings, loaded, loading, unloading and kept cells, pending reads, queued spawns "
               "and removals, last and worst apply ms, ticks over budget. load and unload force a cell for tests; "
               "reset drops a cell's state so its file applies again.",
              .shapes = "load, unload, reset: any",
              .notes = "load, unload, reset: A cell as [x, z]"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_game_cells_command(c.game, c.engine, a)); }},
      {.row = {.name = "script",
              .args = "path, source, new?",
              .about = "Write a Luau script of the project and compile it; a compile error leaves the file unchanged. "
               "Returns the path and modified.",
              .shapes = "path, source: str; new: bool",
              .notes = "new: Refuse to write over a file that exists",
              .activity = 9,
              .chat_tool = true,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_script_command(c.game, a)); }},
      {.row = {.name = "check_script",
              .args = "source",
              .about = "Compile a script without writing it. Returns {compiles, error: {message, line, column}}, and "
               "unknown: calls to names that nothing defines, which compile but fail when the line runs.",
              .shapes = "source: str",
              .read_only = true,
              .activity = 9,
              .chat_tool = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_check_script_command(c.game, a)); }},
      {.row = {.name = "files",
              .args = "",
              .about = "Every file of the project with its size and modified time, sorted by path.",
              .read_only = true,
              .chat_tool = true},
       .run = [](GameCall& c, const json::Value&) { return answer(Result<json::Value>(run_files_command(c.game.folder))); }},
      {.row = {.name = "search",
              .args = "query, case? (default false), path?",
              .about = "Find text in the project's files. Returns matches with path, line and text.",
              .shapes = "query: str; case: bool; path: str",
              .notes = "case: Match upper and lower case exactly. Default false"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_search_command(c.game.folder, a)); }},
      {.row = {.name = "read_file",
              .args = "path, offset, limit",
              .about = "Read one text file of the project: text, size, modified, lines. offset (from 1) and limit pick a "
               "range of lines in a long file.",
              .shapes = "path: str; offset, limit: int",
              .notes = "offset: First line to return, from 1. Default 1\n"
               "limit: Most lines to return. Default all",
              .read_only = true,
              .chat_tool = true,
              .points_edits_to_edit_file = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_read_file_command(c.game, a)); }},
      {.row = {.name = "write_file",
              .args = "path, text, new?",
              .about = "Write a project file (at most 2 MB), keeping a backup of the old one. What it belongs to reloads.",
              .shapes = "path, text: str; new: bool",
              .notes = "new: Refuse to write over a file that exists",
              .destructive = true,
              .edit_mode_notice = true,
              .activity = 9,
              .chat_tool = true,
              .no_inverse = true,
              .writes_path_file = true,
              .points_edits_to_edit_file = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_write_file_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "delete_file",
              .args = "path",
              .about = "Delete a project file, keeping a backup. What it belonged to reloads.",
              .shapes = "path: str",
              .destructive = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_delete_file_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "rename_file",
              .args = "path, to",
              .about = "Move a project file; its notes move with it. What it belongs to reloads.",
              .shapes = "path, to: str",
              .destructive = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_rename_file_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "edit_file",
              .args = "path, old, new, all? (default false), edits? ([{old, new, all?}])",
              .about = "Replace text in a project file. Each old must be found once unless all is true; nothing is written "
               "when any edit fails.",
              .shapes = "path, old, new: str; all: bool; edits: list of obj{all bool, new str, old str}",
              .notes = "all: Replace every place old is found. Default false",
              .destructive = true,
              .activity = 9,
              .chat_tool = true,
              .no_inverse = true,
              .writes_path_file = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_edit_file_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "api",
              .args = "filter? (names separated by |)",
              .about = "The script API: every function, method and property with its signature and what it does.",
              .shapes = "filter: str",
              .notes = "filter: Name terms split by |, like \"mouse_ray|move_to\"; keeps names containing any",
              .read_only = true,
              .chat_tool = true},
       .run = [](GameCall&, const json::Value& a) { return answer(run_api_command(a.is_object() ? a.find("filter") : nullptr)); }},
      {.row = {.name = "notes",
              .args = "action? (list | add | edit | remove), path?, line?, end_line?, snippet?, text?, id?, author?",
              .about = "Notes anchored to lines of project files. They follow the text when the file is edited.",
              .shapes = "action: enum(list, add, edit, remove); path, snippet: str; line, end_line: int; text: str; id: int; "
                "author: str",
              .notes = "action: Default list\n"
               "line: First line of the snippet, from 1\n"
               "end_line: Last line of the snippet. Default line"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_notes_command(c.game.folder, a)); }},
      {.row = {.name = "extensions",
              .args = "",
              .about = "The extensions of the game and the user, with their docs, scripts and commands."},
       .run = [](GameCall& c, const json::Value&) {
         // Naming Result<json::Value> settles which answer() overload is meant when the run
         // function gives plain JSON. The files, layout and sound_libraries rows do the same. A
         // Result built from a value counts as a success, so for files, whose run_files_command
         // returns a json::Value, the reply is the sole outcome. If one of these functions came to
         // report errors, it should return a Result itself, and the wrapping here could go.
         return answer(Result<json::Value>(run_extensions_command(c.game.folder)));
       }},
      {.row = {.name = "extension_new",
              .args = "id, name?",
              .about = "Make a new extension in extensions/<id> from the starter files.",
              .shapes = "id, name: str",
              .notes = "id: Lowercase letters, digits and -; the folder name under extensions/"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_extension_new_command(c.game, a)); }},
      {.row = {.name = "extension_run",
              .args = "id, command",
              .about = "Run a command of an extension.",
              .shapes = "id, command: str"},
       .run = [](GameCall& c, const json::Value& a) {
         // Hands down the game, the engine and the exchange, as the rows for eval, write_file and
         // delete_file do. extension_new and extension_add get no engine or exchange, so those two
         // can act on neither except through the game. The handler captures nothing: all it works
         // on comes in through the GameCall or the arguments, which is what lets one static table
         // serve every call.
         return answer(run_extension_run_command(c.game, c.engine, c.exchange, a));
       }},
      {.row = {.name = "extension_add",
              .args = "id",
              .about = "Copy a user extension into the game.",
              .shapes = "id: str"},
       .run = [](GameCall& c, const json::Value& a) {
         // The folder to copy from is an argument of its own, next to the game that receives the
         // copy, so the run function does not have to find it. It is asked for inside the handler,
         // at each call, and not once when the table is built.
         return answer(run_extension_add_command(c.game, user_extensions_folder(), a));
       }},
      {.row = {.name = "model",
              .args = "name, parts, save? (default true)",
              .about = "Make or replace a model from shape parts, like models/*.json. Returns bounds and foot_y. Entities "
               "using it update.",
              .shapes = "name: str; parts: list of obj{color colour, detail int, material str, metallic num, position vec3, "
                "rotation vec3, roughness num, scale num | vec3, seed int, shape str} required shape; save: bool",
              .notes = "parts[].detail: terrain and rock: cells or segments\n"
               "parts[].metallic: PBR metalness 0 to 1\n"
               "parts[].rotation: Degrees: pitch, yaw, roll\n"
               "parts[].roughness: PBR on shapes; noise cragginess on terrain/rock\n"
               "parts[].scale: One number or [x, y, z]\n"
               "parts[].seed: terrain and rock: variation\n"
               "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_model_command(c.game, c.engine, a)); }},
      {.row = {.name = "generate_procedural_model",
              .args = "name, kind? (tree|crate|barrel|lamp|bench|fence|rock|table), parts?, seed?, save? (default true)",
              .about = "Build a model from a kind recipe or custom parts, like model. Returns bounds, foot_y and kind.",
              .shapes = "name: str; kind: enum(tree, crate, barrel, lamp, bench, fence, rock, table); parts: @model.parts; "
                "seed: int; save: bool",
              .notes = "kind: Built-in recipe; omit when parts is set\n"
               "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_generate_procedural_model(c.game, c.engine, a)); }},
      {.row = {.name = "generate_material",
              .args = "name, pattern?, prompt?, colors?, roughness?, metallic?, save? (default true)",
              .about = "Make a tiling texture (pattern or prompt) and a material that uses it. Returns texture and material "
               "names.",
              .shapes = "name, pattern, prompt: str; colors: list of colour; roughness, metallic: num; save: bool",
              .notes = "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_generate_material(c.game, c.engine, a)); }},
      {.row = {.name = "layout",
              .args = "greys? (default true), access? (default true)",
              .about = "Raycast down from each entity and report floaters (gap above support over 0.15 m), buried centers, "
               "and default-grey shapes with no material. With access (default), also checks that named landmarks "
               "(hut, door, shop, goal, …) have at least one clear walk-up approach so props like bushes do not "
               "wall off the front.",
              .shapes = "greys, access: bool",
              .notes = "access: Check clear walk-up approaches to named landmarks (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(Result<json::Value>(engine::layout_command(c.engine, a))); }},
      {.row = {.name = "write_png",
              .args = "path, data (base64)",
              .about = "Write a PNG file into the project from base64 data.",
              .shapes = "path, data: str",
              .notes = "path: ui/... or textures/..., .png\n"
               "data: Standard base64 PNG bytes"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_write_png_command(c.game, a)); }},
      {.row = {.name = "sound",
              .args = "name, synth (wave, freq, freq_end, duration, attack, decay, sustain, release, volume, layers), "
              "save? (default true), play? (default false)",
              .about = "Make or replace a synthesized sound like sounds/*.json. Play it with play_sound(name) or the play "
               "command.",
              .shapes = "name: str; synth: obj; save, play: bool",
              .notes = "synth: wave, freq, freq_end, duration, attack, decay, sustain, release, volume, layers\n"
               "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_sound_command(c.game, c.engine, a)); }},
      {.row = {.name = "generate_sound",
              .args = "name, kind "
              "(click|confirm|cancel|hover|coin|pickup|powerup|hit|hurt|die|jump|land|footstep|explode|whoosh|laser|open|close|error|success|notify|blip|chirp), "
              "seed?, save? (default true), play? (default false)",
              .about = "Make a game SFX from a kind recipe and save it as sounds/<name>.json. Same result shape as sound. "
               "Prefer this over hand-written synth for common cues; use sound for one-offs.",
              .shapes = "name: str; kind: enum(click, confirm, cancel, hover, coin, pickup, powerup, hit, hurt, die, jump, "
                "land, footstep, explode, whoosh, laser, open, close, error, success, notify, blip, chirp); seed: "
                "int; save, play: bool",
              .notes = "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_generate_sound_command(c.game, c.engine, a)); }},
      {.row = {.name = "generate_music",
              .args = "name, kind (menu|explore|battle|victory|defeat|chill|tense), seed?, duration? (seconds, at most "
              "30), save? (default true), play? (default false)",
              .about = "Make a short loopable music bed as a synthesized sound. Play with play_sound(name, #{ loop: true, "
               "bus: \"music\" }).",
              .shapes = "name: str; kind: enum(menu, explore, battle, victory, defeat, chill, tense); seed: int; duration: "
                "num; save, play: bool; bus: enum(music, sfx, ui)",
              .notes = "duration: Seconds, at most 30\n"
               "bus: Preview bus, default music\n"
               "save: Write the file (default true)"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_generate_music_command(c.game, c.engine, a)); }},
      {.row = {.name = "import_sound",
              .args = "path or url, name? (default from the file name), bus_hint? (ui|sfx|music)",
              .about = "Copy a downloaded sound file into sounds/. path may be absolute or inside the project. url is not "
               "supported; download first. Returns path, size and optional bus_hint.",
              .shapes = "path, url, name: str; bus_hint: enum(ui, sfx, music)",
              .notes = "path: Absolute path on disk or a path inside the game folder (wav, ogg, mp3 or flac)\n"
               "url: Not supported; download the file and use path"},
       .run = [](GameCall& c, const json::Value& a) { return answer(import_sound_command(c.game, c.engine, a)); }},
      {.row = {.name = "sound_libraries",
              .args = "",
              .about = "Where to get royalty-free SFX and music: url, license summary and best_for for each catalog."},
       .run = [](GameCall&, const json::Value&) { return answer(Result<json::Value>(sound_libraries())); }},
      {.row = {.name = "save_scene",
              .args = "path? (default the current scene)",
              .about = "Write the world, lighting and camera to a scene file.",
              .shapes = "path: str",
              .destructive = true,
              .own_arg_check = true,
              .chat_tool = true,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_save_scene_command(c.game, c.engine, a)); }},
      {.row = {.name = "load_scene",
              .args = "path",
              .about = "Replace the world with a scene file. Game script state is kept.",
              .shapes = "path: str",
              .destructive = true,
              .edit_mode_notice = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_load_scene_command(c.game, c.engine, a)); }},
      {.row = {.name = "reload",
              .args = "",
              .about = "Reload the whole project from disk. Game script state starts over.",
              .destructive = true,
              .edit_mode_notice = true,
              .chat_tool = true,
              .no_inverse = true,
              .resumes_stopped_script = true},
       .run = [](GameCall& c, const json::Value&) { return answer(run_reload_command(c.game, c.engine, c.exchange)); }},
      {.row = {.name = "errors",
              .args = "clear?",
              .about = "Script and file errors, newest last.",
              .shapes = "clear: bool",
              .read_only = true,
              .chat_tool = true,
              .reads_only_when = &errors_only_read,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_errors_command(c.game, a)); }},
      {.row = {.name = "log",
              .args = "lines? (default 50)",
              .about = "Output of print() in scripts, newest last.",
              .shapes = "lines: int",
              .notes = "lines: Default 50",
              .read_only = true,
              .chat_tool = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_log_command(c.game, a)); }},
      {.row = {.name = "project",
              .args = "",
              .about = "Project folder, scene, scripts, models and the game script state.",
              .read_only = true,
              .chat_tool = true},
       .run = [](GameCall& c, const json::Value&) { return answer(run_project_command(c.game, c.engine)); }},
      {.row = {.name = "ui",
              .args = "open?, close?, set?, click? ({screen, id, index?})",
              .about = "Game UI screens. With no arguments: open screens, state, known screens and pending clicks. click "
               "queues the event a real click makes.",
              .shapes = "click: obj; open, close, set: any",
              .notes = "click: { screen, id, index? }\n"
               "open, close, set: See the usage line",
              .chat_tool = true,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(engine::run_ui_command(c.engine.ui, a)); }},
      {.row = {.name = "data",
              .args = "table?, id?",
              .about = "Typed data tables from data/*.json. With no arguments: each table's row count and fields. With "
               "table: its rows in file order. With table and id: one row.",
              .shapes = "table, id: str",
              .read_only = true,
              .own_arg_check = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(engine::run_data_command(c.engine.tables, a)); }},
      {.row = {.name = "stats",
              .args = "id or name",
              .about = "Stats and effects of one entity: base, current, min and max of every stat in stats.json, and the "
               "effects that are on with time left and stacks.",
              .shapes = "id: int; name: str",
              .read_only = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_stats_command(c.engine, a)); }},
      {.row = {.name = "effect",
              .args = "id or name, apply or remove (an effect name), seconds?",
              .about = "Put an effect from effects/<name>.json on an entity, or take it off. seconds replaces the duration. "
               "Returns the entity's stats.",
              .shapes = "id: int; name, apply, remove: str; seconds: num"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_effect_command(c.engine, a)); }},
      {.row = {.name = "lang",
              .args = "set? (a language code)",
              .about = "Translations from lang/*.json. With no arguments: the default and current language, and for each "
               "language the keys of the default language it lacks. set switches the language.",
              .shapes = "set: str"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_lang_command(c.engine, a)); }},
      {.row = {.name = "dialogue",
              .args = "start? (name), choose? (index), next?, end?",
              .about = "Branching dialogue from dialogue/*.json. With no arguments: the active dialogue and its line. "
               "start, choose, next and end do what the script functions do.",
              .shapes = "start: str; choose: int; next, end: bool"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_dialogue_command(c.game, c.engine, a)); }},
      {.row = {.name = "quest",
              .args = "start? (name), progress? ({quest, objective, amount?}), set_stage? ({quest, stage}), complete? "
              "(name), fail? (name)",
              .about = "Quests from quests/*.json. With no arguments: each quest's state, stage and counts, and last tick's "
               "events.",
              .shapes = "start: str; progress, set_stage: obj; complete, fail: str",
              .notes = "progress: { quest, objective, amount? }\n"
               "set_stage: { quest, stage }"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_quest_command(c.game, c.engine, a)); }},
      {.row = {.name = "prefab",
              .args = "action? (list | make | apply | revert | unlink), id or name, prefab?, replace?",
              .about = "Prefabs from prefabs/*.json. list: each prefab and its instance count. make: a new prefab from an "
               "entity, which becomes its first instance. apply: copy an instance's overrides into its prefab and "
               "so to every instance. revert: drop an instance's overrides. unlink: keep the entity, forget the "
               "prefab.",
              .shapes = "action: enum(list, make, apply, revert, unlink); id: int; name, prefab: str; replace: bool",
              .notes = "action: Default list\n"
               "prefab: make: the new prefab's name; default from the entity's name\n"
               "replace: make: write over a prefab of that name",
              .own_arg_check = true,
              .activity = 7},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_prefab_command(c.game, c.engine, a)); }},
      {.row = {.name = "sequence",
              .args = "play? (name), seek? (seconds), skip?, stop?",
              .about = "Cutscenes from sequences/*.json. Runs play, seek, skip and stop in that order. Returns every "
               "sequence and its length, the one playing with its time, and the events scripts see next.",
              .shapes = "play: str; seek: num; skip, stop: bool",
              .notes = "play: A sequence name from sequences/ (cutscenes/intro for sequences/cutscenes/intro.json); one that is playing stops\n"
               "seek: Move the playing sequence to this second; events before it do not fire\n"
               "skip: Jump to the end: last keys, remaining cues fire, sounds do not",
              .own_arg_check = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_sequence_command(c.game, c.engine, a)); }},
      {.row = {.name = "ragdoll",
              .args = "spawn? (ragdoll name), at? [x, y, z], yaw? (degrees), velocity? [x, y, z], prefix? (entity name "
              "prefix)",
              .about = "Ragdolls from ragdolls/*.json and the built-in humanoid, with their part and joint counts. With "
               "spawn, makes one: parts named <prefix>.<part>, joined. Returns the parts' entity ids.",
              .shapes = "spawn: str; at: vec3; yaw: num; velocity: vec3; prefix: str",
              .notes = "velocity: Starting velocity of every part, m/s\n"
               "prefix: Entity names are <prefix>.<part>; default the ragdoll's name",
              .own_arg_check = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_ragdoll_command(c.game, c.engine, a)); }},
      {.row = {.name = "vr",
              .args = "simulate? (bool), left? ({position?, rotation? | aim?, trigger?, stick?}), right? (same), release? "
              "(bool)",
              .about = "The headset's head and hands, as scripts' vr() sees them. simulate: true turns on simulated VR "
               "without a headset: hands in front of the camera, the right one aimed by the mouse, triggers on the "
               "mouse buttons, sticks on WASD and the arrows. left and right pose a hand until release: position "
               "[x, y, z], rotation in degrees or aim at a world point, trigger 0 to 1, stick [x, y]. Use it to "
               "play-test VR games.",
              .shapes = "simulate: bool; left, right: obj; release: bool",
              .notes = "simulate: true: simulated VR without a headset; false: off\n"
               "left, right: Pose a simulated hand: position [x, y, z], rotation [x, y, z] degrees or aim [x, y, z] (a world point, needs position), trigger 0 to 1, stick [x, y]",
              .own_arg_check = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_vr_command(c.game, c.engine, c.exchange, a)); }},
      {.row = {.name = "inventory",
              .args = "container? (name), add? ({container, item, count?}), remove? ({container, item, count?}), move? "
              "({from, to, item, count?}), limits? ({container, slots?, weight?}), clear? (name), delete? (name)",
              .about = "Inventories of items from data/items.json. Runs add, remove, move, limits, clear and delete in that "
               "order. With container: that container's limits, weight and stacks; else every container. Also last "
               "tick's events.",
              .shapes = "container: str; add, remove, move, limits: obj; clear, delete: str",
              .notes = "add, remove: { container, item, count? }\n"
               "move: { from, to, item, count? }\n"
               "limits: { container, slots?, weight? }"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_inventory_command(c.game, a)); }},
      {.row = {.name = "save_game",
              .args = "slot, extra? (a map)",
              .about = "Save the running game to a named slot. Returns the file path and size. The previous save of the "
               "slot is kept as <slot>.prev.json.",
              .shapes = "slot: str; extra: obj",
              .notes = "slot: A slot name of letters, digits, _ or -"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_save_game_command(c.game, c.engine, a)); }},
      {.row = {.name = "load_game",
              .args = "slot",
              .about = "Replace the running game with a saved one. Runs migrate_save if the save is from an older "
               "game_version, then on_load(extra). Returns the entity count.",
              .shapes = "slot: str",
              .notes = "slot: A slot name of letters, digits, _ or -",
              .destructive = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_load_game_command(c.game, c.engine, a)); }},
      {.row = {.name = "saves",
              .args = "",
              .about = "The save folder and its slots, newest first.",
              .read_only = true},
       .run = [](GameCall& c, const json::Value&) { return answer(run_saves_command(c.game)); }},
      {.row = {.name = "delete_save",
              .args = "slot",
              .about = "Delete a save slot and its .prev backup.",
              .shapes = "slot: str",
              .notes = "slot: A slot name of letters, digits, _ or -",
              .destructive = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_delete_save_command(c.game, a)); }},
      {.row = {.name = "autosave",
              .args = "action? (save, status, restore or discard; default save)",
              .about = "The editor's autosave of the current scene in .halvern/autosave. Saving the scene deletes it. "
               "status says whether it is newer than the scene, and kept when a change on disk that loaded the "
               "scene again wrote the editor's unsaved edits there.",
              .shapes = "action: enum(save, status, restore, discard)",
              .notes = "action: Default save"},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_autosave_command(c.game, c.engine, a)); }},
      {.row = {.name = "checkpoint",
              .args = "name? (default \"last\"), action? (save, list or drop; default save)",
              .about = "Remember the running game (world, script state, screens, quests, inventories, cells, sky) and each "
               "project file's size and time under a name, in .halvern/checkpoints. rollback puts both back. A "
               "checkpoint of the same name is replaced. list shows them newest first; drop deletes one.",
              .shapes = "name: str; action: enum(save, list, drop)",
              .notes = "name: Letters, digits, _ or -; checkpoint defaults to \"last\", rollback to the newest\n"
               "action: Default save",
              .chat_tool = true,
              .unasked_when = &checkpoint_keeps_all,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_checkpoint_command(c.game, c.engine, a)); }},
      {.row = {.name = "rollback",
              .args = "name? (default the newest), files? (default true), world? (default true)",
              .about = "Go back to a checkpoint: files the engine changed since are put back from their backups, files made "
               "since are removed (kept as backups), and the game is replaced with the remembered one. Files "
               "changed outside the engine are listed under not_restored. Every file it changes is backed up first, "
               "so restore can undo it.",
              .shapes = "name: str; files, world: bool",
              .notes = "name: Letters, digits, _ or -; checkpoint defaults to \"last\", rollback to the newest\n"
               "files: Put the project files back. Default true\n"
               "world: Put the running game back. Default true",
              .destructive = true,
              .chat_tool = true,
              .no_inverse = true},
       .run = [](GameCall& c, const json::Value& a) {
         // Gets the exchange, which the checkpoint row leaves out: saving a checkpoint is given
         // the game and the engine, while going back is given all three, as reload is. A change to
         // run_checkpoint_command that needs the exchange would have to widen its row in the same
         // way.
         return answer(run_rollback_command(c.game, c.engine, c.exchange, a));
       }},
      {.row = {.name = "playtest",
              .args = "tests? (list of names; default all)",
              .about = "Run the game's playtests (tests/*.json) in the background, each on a fresh load of the game without "
               "a window, while this game keeps running. Answers when they finish (up to 10 minutes) with passed, "
               "failed and each test's ticks, steps, errors and failure (step, what, message). See Playtests in "
               "docs/agents.md.",
              .shapes = "tests: list of str",
              .notes = "tests: Test names, the file names in tests/ without .json; default all",
              .read_only = true,
              .answers_later = true,
              .time_limit_s = 600,
              .chat_tool = true},
       .run = &run_playtest},
      {.row = {.name = "backups",
              .args = "path",
              .about = "Backed-up versions of a project file, newest first. The engine keeps 20 before each overwrite.",
              .shapes = "path: str",
              .read_only = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_backups_command(c.game, a)); }},
      {.row = {.name = "restore",
              .args = "path, version? (default the newest)",
              .about = "Put a backed-up version back. The current file is backed up first.",
              .shapes = "path, version: str",
              .notes = "version: A version name from backups; default the newest",
              .destructive = true},
       .run = [](GameCall& c, const json::Value& a) { return answer(run_restore_command(c.game, a)); }},
};

}  // namespace

// Both game_commands() and find_game_handler() walk this span, so a new command needs one new
// element in the array above and no other registration here. Its published row and its handler sit
// in the same element and are picked up together. The span takes its length from the array and
// owns nothing, which works because the array lasts as long as the program. A row field that an
// initializer leaves out takes its default, so a command is marked destructive or read_only just
// where the row says so, and the fields that are named have to keep the order in which CommandRow
// declares them.
const std::span<const GameCommand> GAME_COMMANDS{kGameCommands};

namespace {

// Handlers that run under the name of an engine command. What they return decides who answers:
// spawn goes through answer(), so the optional is filled and the game's result is the outcome,
// while clear returns an empty one after its own work and the engine's command follows. An entry
// has a name and a handler but no published text or flags, so a change to how such a command is
// described does not belong here.
const GameSideOfEngineCommand kGameSidesOfEngineCommands[] = {
    {"get", [](GameCall& c, const json::Value& a) { return answer(run_game_get_command(c.game, c.engine, a)); }},
    {"list", [](GameCall& c, const json::Value& a) { return answer(run_game_list_command(c.game, c.engine, a)); }},
    {"set", [](GameCall& c, const json::Value& a) { return answer(run_game_set_command(c.game, c.engine, a)); }},
    {"spawn", [](GameCall& c, const json::Value& a) { return answer(run_game_spawn_command(c.game, c.engine, a)); }},
    // The engine makes the texture or material; the game saves it.
    {"texture", [](GameCall& c, const json::Value& a) { return answer(texture_command(c.game, c.engine, a)); }},
    {"material", [](GameCall& c, const json::Value& a) { return answer(material_command(c.game, c.engine, a)); }},
    // The game's part first; the engine's clear then answers.
    {"clear",
     [](GameCall& c, const json::Value&) -> std::optional<GameAnswer> {
       // This has to happen before the return, because the handler gets no second turn once the
       // engine's clear has run. The arguments are ignored, so the cells are cleared on every call
       // of the command, whatever the engine then makes of the arguments.
       clear_game_cells(c.game);
       // Empty on purpose. Returning answer(...) here would make the game's result the final one,
       // and the engine's own clear would be left out. The lambda spells out its return type for
       // this line: left to deduction it would return std::nullopt_t and not an optional
       // GameAnswer, unlike its neighbours, whose type follows from answer().
       return std::nullopt;
     }},
};

}  // namespace

// Kept apart from GAME_COMMANDS because the two promise different things. A handler there fills
// its optional every time; a handler here may leave it empty. find_game_handler() reads both
// spans, but game_commands() reads only the other one. An engine command that comes to need work
// from the game gets an entry in the array above, and its name has to match the engine's exactly,
// since the name is the only link between the two.
const std::span<const GameSideOfEngineCommand> GAME_SIDES_OF_ENGINE_COMMANDS{kGameSidesOfEngineCommands};

// The rows of the engine's commands first, then the game's in table order. The handlers for engine
// commands add nothing here, because their entries hold no CommandRow: the row for spawn, say, has
// to come from engine_commands(). A name put only into that second table could be found by
// find_game_handler() and would still be absent from this set.
const engine::CommandSet& game_commands() {
  // Built on the first call, and C++ makes sure that happens once even when several threads arrive
  // together. As a global it would depend on the order in which the globals of different source
  // files are set up, since it needs the engine's set and GAME_COMMANDS to be ready. The lambda is
  // called on the spot, which allows several statements to fill the vector while `set` itself
  // stays const.
  static const engine::CommandSet set([] {
    // A view of the pointers that the engine's set gives out. Nothing can be added through it, so
    // the joined list needs a vector of its own.
    const std::span<const engine::CommandRow* const> engine_rows = engine::engine_commands().rows();
    // Copies the pointers and not the rows, so the engine's set stays as it is and both lists
    // describe an engine command by the same CommandRow. Those rows have to stay at their
    // addresses for as long as the pointers are in use.
    std::vector<const engine::CommandRow*> rows(engine_rows.begin(), engine_rows.end());
    // `c` has to be a reference. Taken by value, each turn would push the address of a loop
    // variable that is gone at the end of the turn, and the pointers would dangle. By reference,
    // &c.row is an address inside the static array and holds for the whole run. If the engine had
    // 3 rows, eval would land at index 3 and cells at index 4, as they are the first two rows of
    // the game's table.
    for (const GameCommand& c : GAME_COMMANDS) rows.push_back(&c.row);
    return rows;
  }());
  // The same object on every call, so a caller may keep the reference and need not copy the set.
  // It is const, so commands cannot be added to it while the program runs.
  return set;
}

// Gives the handler for a command name, or nullptr when neither table has one. A caller has three
// cases to tell apart: nullptr, where the game has no part in the command; a handler that returns
// an empty optional, where the game has done its part and the engine still has to answer; and a
// handler that returns a GameAnswer, which is the outcome, failures included. So the handler must
// be tested before it is called, and the optional after.
GameHandler find_game_handler(std::string_view name) {
  // The keys are views and copy no text. They rely on the names in both tables being string
  // literals, which last as long as the program; a name put together in a temporary buffer would
  // leave a dangling key. In return, a lookup works straight from the caller's view without making
  // a std::string. Like the set above, the map is built once, on the first call.
  static const std::unordered_map<std::string_view, GameHandler> handlers = [] {
    // Filled as an ordinary map and then returned, because the static one is const from the moment
    // it exists. From then on it is only read, so a handler cannot be added or replaced later.
    std::unordered_map<std::string_view, GameHandler> map;
    // Takes the handler and leaves the row behind. Flags such as read_only or destructive, and
    // checks such as errors_only_read, play no part in this lookup: a caller that has to respect
    // them must get them from the row in game_commands(). Most entries bring a lambda, while
    // playtest brings run_playtest.
    for (const GameCommand& c : GAME_COMMANDS) map.emplace(c.row.name, c.run);
    // emplace keeps an entry that is already there. If a name stood in both tables, the handler
    // from GAME_COMMANDS would stay and the one added here would be dropped without a word; the
    // same goes for a name given twice within one table, where the first wins. No name is in both
    // tables now, and a new entry has to keep it that way to be reached at all.
    for (const GameSideOfEngineCommand& c : GAME_SIDES_OF_ENGINE_COMMANDS) map.emplace(c.name, c.run);
    return map;
  }();
  // Matches the whole name exactly, so "spawn" is found while "Spawn" and "spawn " are not. Any
  // tidying of the name has to happen before the call. find is used because operator[] would
  // insert an entry for an unknown name, which a const map does not allow.
  auto it = handlers.find(name);
  // The end test comes first because an unknown name has no entry to read a handler from. "clear"
  // gives the handler from the second table, "eval" the one from the first, and a mistyped "evall"
  // gives nullptr.
  return it == handlers.end() ? nullptr : it->second;
}

}  // namespace hv::play
