/*
 * Serves the extension commands over an ordered list of roots, the game's folder before the
 * user's. Running a command goes through the roots to a script's text, then runs that text in the
 * live game and collects the engine events it caused. Making or adding an extension writes into
 * the game folder and then refreshes the watch snapshot, so the program's own files are not taken
 * for an outside change.
 */
#include "play/commands/extension_commands.h"

#include <sys/stat.h>

#include "engine/commands/arg_helpers.h"
#include "platform/text/white_space.h"
#include "platform/text/quote.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/os/folders.h"
#include "platform/text/utf8.h"
#include "play/game/game.h"
#include "play/game/project_watch.h"
#include "play/game/script_requests.h"
#include "play/project_files/extension.h"
#include "play/project_files/extension_copy.h"
#include "play/script/code_tools.h"
#include "play/templates/starter_extension.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// Names are quoted and separated by commas, as in ["build", "clean"]; an empty list gives [].
std::string quoted_list(const std::vector<ExtensionCommand>& commands) {
  std::string out = "[";
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i) out += ", ";
    out += hv::quote(commands[i].name);
  }
  return out + "]";
}

}  // namespace

std::optional<fs::path> user_extensions_folder() {
  const fs::path roaming = roaming_data_folder();
  if (roaming.empty()) return std::nullopt;
  return roaming / "Halvern Engine" / "extensions";
}

std::vector<ExtensionRoot> extension_roots(const fs::path& project) {
  // The order matters, since find_extension_command stops at the first root that has the id. The
  // third value is the path shown in errors: short for the game's root, complete for the user's.
  std::vector<ExtensionRoot> roots{{"game", project / "extensions", "extensions"}};
  if (std::optional<fs::path> user = user_extensions_folder()) roots.push_back({"user", *user, *user});
  return roots;
}

Result<std::string> find_extension_command(const std::vector<ExtensionRoot>& roots, std::string_view id,
                                           std::string_view command) {
  // Checked before the id is joined to a folder, so text that is not a valid id never becomes part
  // of a path.
  if (!is_valid_extension_id(id)) return fail("no extension " + hv::quote(id));
  for (const ExtensionRoot& root : roots) {
    const fs::path folder = root.folder / std::string(id);
    Result<std::optional<ExtensionManifest>> loaded = load_extension(folder);
    // A manifest that fails to load ends the search. The user's extension of the same id is not
    // used in place of a broken one in the game.
    if (!loaded) return fail(lossy_utf8((root.shown / std::string(id)).string()) + ": " + loaded.error().message);
    // Loaded without error but empty means this root lacks the extension, so the next root is
    // tried.
    if (!*loaded) continue;
    for (const ExtensionCommand& def : (*loaded)->commands)
      if (def.name == command) return extension_command_script(folder, def.script);
    // Reached once an extension was found without the command; later roots are not asked, even if
    // theirs has it.
    return fail(std::string(id) + " has no command " + hv::quote(command) + "; it has " +
                quoted_list((*loaded)->commands));
  }
  return fail("no extension " + hv::quote(id));
}

std::string extension_run_error(std::string_view id, std::string_view command, std::string_view error) {
  std::string out(id);
  out += '/';
  out += command;
  out += ": ";
  out += error;
  return out;
}

json::Value run_extensions_command(const fs::path& project) { return load_extensions(extension_roots(project)); }

Result<json::Value> run_extension_new_command(Game& game, const json::Value& args) {
  // The new files are the program's own writes, not an outside change,
  // whatever happens below.
  struct Refresh {
    Game& game;
    // A destructor, so the snapshot is refreshed on every return below, including one halfway
    // through the files.
    ~Refresh() { refresh_watch_snapshot(game.watch); }
  } refresh{game};

  const std::string id = json::string_member(args, "id");
  if (!is_valid_extension_id(id)) return fail("id " + hv::quote(id) + " must be lowercase letters, digits and -");
  const std::string folder = "extensions/" + id;
  Result<fs::path> resolved = project_path(game.folder, folder);
  if (!resolved) return std::unexpected(resolved.error());
  struct stat st {};
  // lstat looks at the entry itself, so a link that points nowhere also counts as taken.
  if (::lstat(resolved->c_str(), &st) == 0) return fail(folder + " exists; pick another id");

  const std::string given = json::string_member(args, "name");
  const std::string_view trimmed = hv::trim_white_space(given);
  // A name that is missing or only white space falls back to the id.
  const std::string name = trimmed.empty() ? id : std::string(trimmed);

  json::Value files = json::Value::array();
  for (const StarterFile& file : starter_extension_files(id, name)) {
    const std::string relative = folder + "/" + file.path;
    Result<fs::path> written = write_project_file(game.folder, relative, file.text + "\n", ProjectLinks::none);
    // Stops at the first failure; starter files written before it stay on disk.
    if (!written) return fail(lossy_utf8((game.folder / relative).string()) + ": " + written.error().message);
    files.push_back(json::Value(relative));
  }
  json::Value out = json::Value::object();
  out.set("id", json::Value(id));
  out.set("files", std::move(files));
  return out;
}

Result<json::Value> run_extension_run_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                              const json::Value& args) {
  const std::string id = json::string_member(args, "id");
  const std::string command = json::string_member(args, "command");
  // The script text is looked up before the game is entered, so an unknown id or command runs
  // nothing.
  Result<std::string> script = find_extension_command(extension_roots(game.folder), id, command);
  if (!script) return std::unexpected(script.error());
  // What the script changed stays and the requests it made are served, also
  // when it failed midway, as after eval.
  Result<json::Value> ran = run_code_in_running_game(
      game, engine, exchange, [&] { return run_extension_with_world(game.script_host, engine, *script); });
  // Comes before the error check because a script that failed midway may already have caused
  // events.
  game.collect_engine_events(engine, exchange);
  if (!ran) return fail(extension_run_error(id, command, ran.error().message));
  return ran;
}

Result<json::Value> run_extension_add_command(Game& game, const std::optional<fs::path>& user_folder,
                                              const json::Value& args) {
  if (!user_folder) return fail("this computer has no user extensions folder");
  Result<json::Value> added = add_user_extension(game.folder, *user_folder, json::string_member(args, "id"));
  // Done whether or not the copy succeeded, since a failed one may have left files behind.
  refresh_watch_snapshot(game.watch);
  return added;
}

}  // namespace hv::play
