/*
 * Checks a tool call's JSON arguments and turns them into work on a game folder. Check, test and
 * export build an argument list and hand it to run_console_tool, which waits for the child and
 * makes its output the tool result. Bad arguments come back as error results before a child is
 * started, so the agent can read the reason. The starter project is written in this process
 * instead.
 */
#include "play/mcp/console_tools.h"

#include <optional>

#include "engine/commands/arg_helpers.h"
#include "json/text/json_quote.h"
#include "platform/os/process.h"
#include "platform/text/ascii_space.h"
#include "platform/text/utf8.h"
#include "play/mcp/tool_result.h"
#include "play/templates/new_game.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

using engine::string_arg;

// The last component of a folder path as written: "." steps and trailing
// separators do not count; a path that ends in ".." or names a root has none.
std::optional<std::string> last_name(std::string_view folder) {
  // "games/demo/" has an empty last component and "games/demo/." has ".", so both step up to the
  // parent and give "demo". "/" and "." run out of relative path and give nothing.
  fs::path p{std::string(folder)};
  for (;;) {
    fs::path name = p.filename();
    if (name.empty() || name == ".") {
      if (!p.has_relative_path()) return std::nullopt;
      fs::path parent = p.parent_path();
      // Without this stop, a path that is its own parent would loop forever.
      if (parent == p) return std::nullopt;
      p = parent;
      continue;
    }
    if (name == "..") return std::nullopt;
    return lossy_utf8(name.string());
  }
}

// A text given to the system as a file name or a child's argument, which
// would end at a NUL byte: the folder named would be another than the one
// asked for. The refusal, or nothing.
std::optional<json::Value> refused_nul(std::string_view what, std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  return text_tool_result(std::string(what) + " holds a NUL byte, which no file name or argument may", true);
}

}  // namespace

std::string folder_argument(std::string_view folder) {
  // "-demo" becomes "./-demo", which names the same folder.
  if (folder.starts_with("-")) return "./" + std::string(folder);
  return std::string(folder);
}

json::Value run_console_tool(const fs::path& program, const std::vector<std::string>& args) {
  auto run = run_captured({.program = program, .args = args});
  if (!run) {
    std::string why = run.error().message;
    const std::string prefix = program.string() + ": ";
    // The message may open with the program's path, which the text below already gives; cutting it
    // keeps the path from appearing twice.
    if (why.starts_with(prefix)) why.erase(0, prefix.size());
    return text_tool_result("cannot run " + lossy_utf8(program.string()) + ": " + why, true);
  }
  std::string text(trim_ascii_space_end(lossy_utf8(run->out)));
  // Kept in a named string because the trimmed view below points into it.
  const std::string err = lossy_utf8(run->err);
  if (std::string_view e = trim_ascii_space_end(err); !e.empty()) {
    // The line break goes in only when both streams have text, so a child that writes to one of
    // them gives no blank line.
    if (!text.empty()) text += '\n';
    text += e;
  }
  // A failing child still hands back all it wrote, and the status alone decides whether the result
  // counts as an error.
  return text_tool_result(text, run->status != 0);
}

json::Value game_check(const fs::path& program, const json::Value& args) {
  const json::Value* folder = string_arg(args, "folder");
  if (!folder) return text_tool_result("game_check needs folder, the game's folder", true);
  if (auto refused = refused_nul("folder", folder->as_string())) return std::move(*refused);
  std::vector<std::string> argv = {"check", folder_argument(folder->as_string())};
  // Only a value stored as a positive integer is passed on: 60 gives "--frames" and "60". Another
  // kind, such as the string "60", is ignored rather than refused, and the check runs without the
  // option.
  if (const json::Value* frames = args.find("frames"); frames && frames->kind() == json::Kind::PosInt) {
    argv.push_back("--frames");
    argv.push_back(std::to_string(frames->number().u));
  }
  return run_console_tool(program, argv);
}

json::Value game_test(const fs::path& program, const json::Value& args) {
  const json::Value* folder = string_arg(args, "folder");
  if (!folder) return text_tool_result("game_test needs folder, the game's folder", true);
  if (auto refused = refused_nul("folder", folder->as_string())) return std::move(*refused);
  std::vector<std::string> argv = {"test", folder_argument(folder->as_string())};
  // A null list counts as a missing one, and an empty list adds no names, so all three cases start
  // the child with the same arguments.
  if (const json::Value* tests = args.find("tests"); tests && !tests->is_null()) {
    if (!tests->is_array()) return text_tool_result("tests must be a list of test names", true);
    for (const json::Value& name : tests->items()) {
      // A name with a leading dash could be read as an option. Putting "./" in front, as for
      // folders, would turn it into another name, so it is refused.
      if (!name.is_string() || name.as_string().starts_with("-"))
        return text_tool_result("tests must be a list of test names", true);
      if (auto refused = refused_nul("a test name", name.as_string())) return std::move(*refused);
      argv.emplace_back(name.as_string());
    }
  }
  argv.push_back("--json");
  return run_console_tool(program, argv);
}

json::Value game_export(const fs::path& program, const json::Value& args) {
  const json::Value* folder = string_arg(args, "folder");
  const json::Value* out = string_arg(args, "out");
  if (!folder || !out) return text_tool_result("game_export needs folder and out", true);
  if (auto refused = refused_nul("folder", folder->as_string())) return std::move(*refused);
  if (auto refused = refused_nul("out", out->as_string())) return std::move(*refused);
  std::vector<std::string> argv = {"export", folder_argument(folder->as_string()), folder_argument(out->as_string())};
  // Only a real boolean true asks for a zip; the string "true" does not.
  if (const json::Value* zip = args.find("zip"); zip && zip->is_bool() && zip->as_bool()) argv.push_back("--zip");
  if (const json::Value* name = string_arg(args, "name")) {
    if (auto refused = refused_nul("name", name->as_string())) return std::move(*refused);
    argv.push_back("--name");
    argv.emplace_back(name->as_string());
  }
  return run_console_tool(program, argv);
}

json::Value game_new(const json::Value& args) {
  const json::Value* folder = string_arg(args, "folder");
  if (!folder) return text_tool_result("game_new needs folder, where to write the project", true);
  const std::string_view path = folder->as_string();
  if (auto refused = refused_nul("folder", path)) return std::move(*refused);
  std::string title;
  // A given title wins, then the folder's last name, then a fixed one: "games/demo" gives "demo"
  // and "/" gives "My game".
  if (const json::Value* t = string_arg(args, "title"))
    title = t->as_string();
  else
    title = last_name(path).value_or("My game");
  auto made = create_new_game(fs::path(std::string(path)), title, "3d");
  if (!made) return text_tool_result(made.error().message, true);
  // The path is quoted as JSON inside the hint, so a quote or backslash in it still leaves a call
  // the agent can copy.
  return text_tool_result("Wrote a starter project to " + std::string(path) +
                              ": game.json, scenes/main.json, scripts and a model. Open it with game_start "
                              "{\"folder\": " +
                              json::json_quote(path) + "}.",
                          false);
}

}  // namespace hv::play
