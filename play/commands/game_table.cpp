#include "play/commands/game_table.h"

namespace hv::play {

const std::array<engine::EngineCommandRow, kGameCommandCount> GAME_COMMANDS{{
    {"eval", "code", "Run Luau code with the full script API. Variables persist between calls. Returns the last value."},
    {"cells", "load? [x, z], unload? [x, z], reset? [x, z]",
     "Open-world cells: settings, loaded, loading, unloading and kept cells, pending reads, queued spawns and "
     "removals, last and worst apply ms, ticks over budget. load and unload force a cell for tests; reset drops a "
     "cell's state so its file applies again."},
    {"script", "path, source, new?",
     "Write a Luau script of the project and compile it; a compile error leaves the file unchanged. Returns the "
     "path and modified."},
    {"check_script", "source",
     "Compile a script without writing it. Returns {compiles, error: {message, line, column}}, and unknown: calls to "
     "names that nothing defines, which compile but fail when the line runs."},
    {"files", "", "Every file of the project with its size and modified time, sorted by path."},
    {"search", "query, case? (default false), path?",
     "Find text in the project's files. Returns matches with path, line and text."},
    {"read_file", "path, offset, limit",
     "Read one text file of the project: text, size, modified, lines. offset (from 1) and limit pick a range of "
     "lines in a long file."},
    {"write_file", "path, text",
     "Write a project file (at most 2 MB), keeping a backup of the old one. What it belongs to reloads."},
    {"delete_file", "path", "Delete a project file, keeping a backup. What it belonged to reloads."},
    {"rename_file", "path, to", "Move a project file; its notes move with it. What it belongs to reloads."},
    {"edit_file", "path, old, new, all? (default false), edits? ([{old, new, all?}])",
     "Replace text in a project file. Each old must be found once unless all is true; nothing is written when any "
     "edit fails."},
    {"api", "filter? (names separated by |)",
     "The script API: every function, method and property with its signature and what it does."},
    {"notes", "action? (list | add | edit | remove), path?, line?, end_line?, snippet?, text?, id?, author?",
     "Notes anchored to lines of project files. They follow the text when the file is edited."},
    {"extensions", "", "The extensions of the game and the user, with their docs, scripts and commands."},
    {"extension_new", "id, name?", "Make a new extension in extensions/<id> from the starter files."},
    {"extension_run", "id, command", "Run a command of an extension."},
    {"extension_add", "id", "Copy a user extension into the game."},
    {"model", "name, parts, save? (default true)",
     "Make or replace a model from shape parts, like models/*.json. Returns bounds and foot_y. Entities using it "
     "update."},
    {"generate_procedural_model",
     "name, kind? (tree|crate|barrel|lamp|bench|fence|rock|table), parts?, seed?, save? (default true)",
     "Build a model from a kind recipe or custom parts, like model. Returns bounds, foot_y and kind."},
    {"generate_material", "name, pattern?, prompt?, colors?, roughness?, metallic?, save? (default true)",
     "Make a tiling texture (pattern or prompt) and a material that uses it. Returns texture and material names."},
    {"layout", "greys? (default true), access? (default true)",
     "Raycast down from each entity and report floaters (gap above support over 0.15 m), buried centers, and "
     "default-grey shapes with no material. With access (default), also checks that named landmarks (hut, door, "
     "shop, goal, …) have at least one clear walk-up approach so props like bushes do not wall off the front."},
    {"write_png", "path, data (base64)", "Write a PNG file into the project from base64 data."},
    {"sound", "name, synth (wave, freq, freq_end, duration, attack, decay, sustain, release, volume, layers), save? "
              "(default true), play? (default false)",
     "Make or replace a synthesized sound like sounds/*.json. Play it with play_sound(name) or the play command."},
    {"generate_sound",
     "name, kind (click|confirm|cancel|hover|coin|pickup|powerup|hit|hurt|die|jump|land|footstep|explode|whoosh|"
     "laser|open|close|error|success|notify|blip|chirp), seed?, save? (default true), play? (default false)",
     "Make a game SFX from a kind recipe and save it as sounds/<name>.json. Same result shape as sound. Prefer this "
     "over hand-written synth for common cues; use sound for one-offs."},
    {"generate_music",
     "name, kind (menu|explore|battle|victory|defeat|chill|tense), seed?, duration? (seconds, at most 30), save? "
     "(default true), play? (default false)",
     "Make a short loopable music bed as a synthesized sound. Play with play_sound(name, #{ loop: true, bus: "
     "\"music\" })."},
    {"import_sound", "path or url, name? (default from the file name), bus_hint? (ui|sfx|music)",
     "Copy a downloaded sound file into sounds/. path may be absolute or inside the project. url is not supported; "
     "download first. Returns path, size and optional bus_hint."},
    {"sound_libraries", "",
     "Where to get royalty-free SFX and music: url, license summary and best_for for each catalog."},
    {"save_scene", "path? (default the current scene)", "Write the world, lighting and camera to a scene file."},
    {"load_scene", "path", "Replace the world with a scene file. Game script state is kept."},
    {"reload", "", "Reload the whole project from disk. Game script state starts over."},
    {"errors", "clear?", "Script and file errors, newest last."},
    {"log", "lines? (default 50)", "Output of print() in scripts, newest last."},
    {"project", "", "Project folder, scene, scripts, models and the game script state."},
    {"ui", "open?, close?, set?, click? ({screen, id, index?})",
     "Game UI screens. With no arguments: open screens, state, known screens and pending clicks. click queues the "
     "event a real click makes."},
    {"data", "table?, id?",
     "Typed data tables from data/*.json. With no arguments: each table's row count and fields. With table: its rows "
     "in file order. With table and id: one row."},
    {"stats", "id or name",
     "Stats and effects of one entity: base, current, min and max of every stat in stats.json, and the effects that "
     "are on with time left and stacks."},
    {"effect", "id or name, apply or remove (an effect name), seconds?",
     "Put an effect from effects/<name>.json on an entity, or take it off. seconds replaces the duration. Returns "
     "the entity's stats."},
    {"lang", "set? (a language code)",
     "Translations from lang/*.json. With no arguments: the default and current language, and for each language the "
     "keys of the default language it lacks. set switches the language."},
    {"dialogue", "start? (name), choose? (index), next?, end?",
     "Branching dialogue from dialogue/*.json. With no arguments: the active dialogue and its line. start, choose, "
     "next and end do what the script functions do."},
    {"quest",
     "start? (name), progress? ({quest, objective, amount?}), set_stage? ({quest, stage}), complete? (name), fail? "
     "(name)",
     "Quests from quests/*.json. With no arguments: each quest's state, stage and counts, and last tick's events."},
    {"prefab", "action? (list | make | apply | revert | unlink), id or name, prefab?, replace?",
     "Prefabs from prefabs/*.json. list: each prefab and its instance count. make: a new prefab from an entity, "
     "which becomes its first instance. apply: copy an instance's overrides into its prefab and so to every "
     "instance. revert: drop an instance's overrides. unlink: keep the entity, forget the prefab."},
    {"sequence", "play? (name), seek? (seconds), skip?, stop?",
     "Cutscenes from sequences/*.json. Runs play, seek, skip and stop in that order. Returns every sequence and its "
     "length, the one playing with its time, and the events scripts see next."},
    {"ragdoll",
     "spawn? (ragdoll name), at? [x, y, z], yaw? (degrees), velocity? [x, y, z], prefix? (entity name prefix)",
     "Ragdolls from ragdolls/*.json and the built-in humanoid, with their part and joint counts. With spawn, makes "
     "one: parts named <prefix>.<part>, joined. Returns the parts' entity ids."},
    {"vr", "simulate? (bool), left? ({position?, rotation? | aim?, trigger?, stick?}), right? (same), release? (bool)",
     "The headset's head and hands, as scripts' vr() sees them. simulate: true turns on simulated VR without a "
     "headset: hands in front of the camera, the right one aimed by the mouse, triggers on the mouse buttons, "
     "sticks on WASD and the arrows. left and right pose a hand until release: position [x, y, z], rotation in "
     "degrees or aim at a world point, trigger 0 to 1, stick [x, y]. Use it to play-test VR games."},
    {"inventory",
     "container? (name), add? ({container, item, count?}), remove? ({container, item, count?}), move? ({from, to, "
     "item, count?}), limits? ({container, slots?, weight?}), clear? (name), delete? (name)",
     "Inventories of items from data/items.json. Runs add, remove, move, limits, clear and delete in that order. "
     "With container: that container's limits, weight and stacks; else every container. Also last tick's events."},
    {"save_game", "slot, extra? (a map)",
     "Save the running game to a named slot. Returns the file path and size. The previous save of the slot is kept "
     "as <slot>.prev.json."},
    {"load_game", "slot",
     "Replace the running game with a saved one. Runs migrate_save if the save is from an older game_version, then "
     "on_load(extra). Returns the entity count."},
    {"saves", "", "The save folder and its slots, newest first."},
    {"delete_save", "slot", "Delete a save slot and its .prev backup."},
    {"autosave", "action? (save, status, restore or discard; default save)",
     "The editor's autosave of the current scene in .halvern/autosave. Saving the scene deletes it."},
    {"checkpoint", "name? (default \"last\"), action? (save, list or drop; default save)",
     "Remember the running game (world, script state, screens, quests, inventories, cells, sky) and each project "
     "file's size and time under a name, in .halvern/checkpoints. rollback puts both back. A checkpoint of the same "
     "name is replaced. list shows them newest first; drop deletes one."},
    {"rollback", "name? (default the newest), files? (default true), world? (default true)",
     "Go back to a checkpoint: files the engine changed since are put back from their backups, files made since are "
     "removed (kept as backups), and the game is replaced with the remembered one. Files changed outside the engine "
     "are listed under not_restored. Every file it changes is backed up first, so restore can undo it."},
    {"playtest", "tests? (list of names; default all)",
     "Run the game's playtests (tests/*.json) in the background, each on a fresh load of the game without a window, "
     "while this game keeps running. Answers when they finish (up to 10 minutes) with passed, failed and each test's "
     "ticks, steps, errors and failure (step, what, message). See Playtests in docs/agents.md."},
    {"backups", "path",
     "Backed-up versions of a project file, newest first. The engine keeps 20 before each overwrite."},
    {"restore", "path, version? (default the newest)",
     "Put a backed-up version back. The current file is backed up first."},
}};

}  // namespace hv::play
