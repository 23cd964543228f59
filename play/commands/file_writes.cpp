/*
 * Deletes one project file on command. The path has to pass check_deletable_path(), then what lies
 * on disk must be a regular file within the size limit, then it is removed with a backup, and last
 * the game reloads for that path. A check that fails ends the command with its reason before
 * anything is removed.
 */
#include "platform/text/ascii_case.h"
#include "play/commands/file_writes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "play/commands/text_fold.h"
#include "play/files/project_text_files.h"
#include "platform/fs/project_backup.h"

namespace hv::play {

using engine::EngineCommandResult;

bool is_engine_data_path(std::string_view path) {
  const std::string lower = ascii_lower(path);
  // The slash keeps a sibling such as ".halvern2" out of the match, while ".Halvern/x" is caught.
  return lower == ".halvern" || lower.starts_with(".halvern/");
}

Result<std::pair<std::string, std::filesystem::path>> check_deletable_path(const std::filesystem::path& folder,
                                                                          std::string_view path) {
  std::string slash = path_to_slash_text(path);
  if (ascii_lower(slash) == "game.json" || is_engine_data_path(slash))
    return fail(slash + " cannot be deleted or renamed");
  Result<std::filesystem::path> full = project_path(folder, slash);
  if (!full) return std::unexpected(full.error());
  return std::pair{std::move(slash), std::move(*full)};
}

EngineCommandResult run_delete_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                            const json::Value& args) {
  const json::Value* path = args.is_object() ? args.find("path") : nullptr;
  if (!path || !path->is_string()) return EngineCommandResult::failed("give \"path\"");
  auto checked = check_deletable_path(game.folder, path->as_string());
  if (!checked) return EngineCommandResult::failed(std::move(checked.error().message));
  // Both names refer into `checked`, which has to live until the reply is made.
  const auto& [slash, full] = *checked;
  // The file's own attributes: a link is never followed to what it names.
  struct stat st {};
  if (::lstat(full.c_str(), &st) != 0) return EngineCommandResult::failed(slash + ": " + system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return EngineCommandResult::failed(slash + " is not a file");
  if (static_cast<std::uintmax_t>(st.st_size) > kTextFileLimit)
    return EngineCommandResult::failed(slash + ": larger than 2 MB, too big to back up; delete it by hand");
  if (Status removed = remove_file_with_backup(game.folder, slash); !removed)
    return EngineCommandResult::failed(std::move(removed.error().message));
  json::Value reply = json::Value::object();
  reply.set("path", slash);
  reply.set("deleted", true);
  // Comes after the removal, so that the reload meets the project without the file, and gets the
  // reply so that it can add to it.
  game.reload_after_write(engine, exchange, {slash}, reply);
  return EngineCommandResult::reply(std::move(reply));
}

}  // namespace hv::play
