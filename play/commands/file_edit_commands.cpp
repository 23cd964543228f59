/*
 * Writes, edits, renames and decodes project files for commands, checking everything it can before
 * the disk is touched. An edit reads the file, changes the text in memory and hands it to
 * write_project_file, which sends Luau paths on to run_script_command and checks cells, the
 * manifest and other content itself. Writes go through a backup, and notes follow the new text or
 * path. Text writes and renames then reload the game, while scripts and images only update the
 * watch state.
 */
#include "platform/text/ascii_case.h"
#include "play/commands/file_edit_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/arg_helpers.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "play/cells/cell_key.h"
#include "play/commands/content_check.h"
#include "play/commands/file_writes.h"
#include "play/commands/text_fold.h"
#include "play/branding/png_codec.h"
#include "play/files/notes.h"
#include "play/files/project_text_files.h"
#include "play/game/cell_check.h"
#include "platform/fs/project_backup.h"
#include "play/script/code_tools.h"
#include "play/script/script_loading.h"
#include "play/script/script_path.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

using engine::string_arg;

// Case is ignored, so "Main.LUAU" is also sent down the script path.
bool is_luau_path(std::string_view path) { return ascii_lower(path).ends_with(".luau"); }

// The file's last write in milliseconds since 1970; 0 when it cannot be read.
uint64_t written_millis(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? modified_millis(st) : 0;
}

// lstat does not follow links, so a link with a missing target still counts as an existing file.
bool exists_here(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0;
}

// A file asked for as new names one that is there already.
std::string new_file_refusal(std::string_view path) { return std::string(path) + " exists; pick another name"; }

std::string engine_data_refusal(std::string_view path) {
  return std::string(path) + " is engine data and cannot be written";
}

// A file named like a cell, directly in the scene's cells folder, must read
// as that cell's file; its problems, one a line.
Status check_cell_write(const Game& game, const engine::Engine& engine, std::string_view path, std::string_view text) {
  const std::optional<std::string> folder = game.cells_folder();
  // Without a cells folder or cell settings there is no cell size to check against, so the write
  // passes.
  if (!folder || !game.scene.cell_state.settings) return {};
  // The slash test keeps out folders that merely share the prefix: with the folder "cells",
  // "cells/a.json" goes on and "cells2/a.json" does not.
  if (!path.starts_with(*folder) || path.size() <= folder->size() || path[folder->size()] != '/') return {};
  std::string_view name = path.substr(folder->size() + 1);
  // A file in a deeper folder, or one that is not .json, is left to the general content check.
  if (name.find('/') != std::string_view::npos || !name.ends_with(".json")) return {};
  // Takes off the five characters of ".json". A name that does not parse as a cell key is an
  // ordinary file, not an error.
  const std::optional<CellKey> cell = parse_cell_key(name.substr(0, name.size() - 5));
  if (!cell) return {};
  const std::vector<std::string> problems =
      check_cell_file(engine, *cell, game.scene.cell_state.settings->size, path, text);
  if (problems.empty()) return {};
  std::string joined;
  for (const std::string& p : problems) joined += (joined.empty() ? "" : "\n") + p;
  return fail(std::move(joined));
}

// Every line feed not already after a carriage return becomes "\r\n".
std::string to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Pairs that are already whole stay as they are: "a\nb\r\nc" becomes "a\r\nb\r\nc", with no
    // doubled carriage return.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Matches don't overlap, as the search resumes after each one: "aa" in "aaaa" is found at 0 and 2.
// `part` must not be empty, or the search would find the same place forever; apply_edit refuses an
// empty old text first.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view part) {
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
    found.push_back(at);
  return found;
}

uint64_t line_at(std::string_view text, std::size_t at) {
  uint64_t line = 1;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// One edit applied to `text`: the number of passages replaced, or why not.
Result<uint64_t> apply_edit(std::string& text, const json::Value& edit, std::string_view label, std::string_view path,
                            bool crlf) {
  const json::Value* old_arg = string_arg(edit, "old");
  if (!old_arg) return fail(std::string(label) + "give \"old\" as text");
  const json::Value* new_arg = string_arg(edit, "new");
  if (!new_arg) return fail(std::string(label) + "give \"new\" as text");
  const json::Value* all_arg = edit.find("all");
  // Anything but a true boolean, such as the text "true", counts as not set.
  const bool all = all_arg && all_arg->is_bool() && all_arg->as_bool();
  std::string old_text(old_arg->as_string());
  std::string new_text(new_arg->as_string());
  if (old_text.empty()) return fail(std::string(label) + "old is empty; use write_file to write a whole file");
  // Passages copied from a read reply carry "\n"; the file keeps "\r\n".
  if (crlf && text.find(old_text) == std::string::npos && old_text.find('\r') == std::string::npos) {
    old_text = to_crlf(old_text);
    new_text = to_crlf(new_text);
  }
  const std::vector<std::size_t> found = occurrences(text, old_text);
  if (found.empty()) {
    // A second search without the outer white space tells a passage with wrong indentation or line
    // ends from one that is not there.
    const std::string_view trimmed = trim_white_space(old_text);
    const bool nearly = !trimmed.empty() && text.find(trimmed) != std::string::npos;
    return fail(std::string(label) + "old text is not in " + std::string(path) +
                (nearly ? " (it is there with different spaces or line breaks around it)" : "") +
                "; read_file the lines and copy them exactly");
  }
  // Several matches without `all` are refused, since the caller may have meant just one of them.
  if (found.size() > 1 && !all) {
    std::string lines;
    // At most eight line numbers are listed; the count in the message is still the full one.
    for (std::size_t i = 0; i < found.size() && i < 8; ++i)
      lines += (i ? ", " : "") + std::to_string(line_at(text, found[i]));
    return fail(std::string(label) + "old text is in " + std::string(path) + " " + std::to_string(found.size()) +
                " times (lines " + lines + "); add nearby text so it is found once, or set all: true");
  }
  // Built as a new string because the offsets in `found` refer to the old text and would shift if
  // it were changed in place. With "abab", old "b" and new "xx", the offsets are 1 and 3 and the
  // result is "axxaxx".
  std::string out;
  out.reserve(text.size() + found.size() * new_text.size());
  std::size_t from = 0;
  for (std::size_t at : found) {
    out.append(text, from, at - from);
    out += new_text;
    from = at + old_text.size();
  }
  // The tail after the last match; when the match ends the text, `from` equals its size and
  // nothing is added.
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return found.size();
}

}  // namespace

// Every refusal comes before the write, so a rejected text leaves the file as it was.
Result<json::Value> write_project_file(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                       std::string_view path, std::string_view text, bool make_new) {
  const std::string slash = path_to_slash_text(path);
  // Scripts leave here at once; run_script_command makes its own path, size and existence checks
  // and compiles the source. `new` is passed along so that it still refuses an existing file.
  if (is_luau_path(slash)) {
    json::Value args = json::Value::object();
    args.set("path", path);
    args.set("source", text);
    if (make_new) args.set("new", true);
    return run_script_command(game, args);
  }
  if (Status cell = check_cell_write(game, engine, slash, text); !cell) return std::unexpected(cell.error());
  auto resolved = resolve_text_file_path(game.folder, slash);
  if (!resolved) return std::unexpected(resolved.error());
  const fs::path& full = resolved->second;
  if (is_engine_data_path(slash)) return fail(engine_data_refusal(slash));
  if (text.size() > kTextFileLimit) return fail(slash + ": larger than 2 MB");
  // Any spelling of the manifest's name, such as "Game.JSON", is checked as "game.json", so a
  // change of case does not get round the manifest's rules.
  const bool manifest = ascii_lower(slash) == "game.json";
  if (Status content = check_file_content(manifest ? "game.json" : slash, text); !content)
    return std::unexpected(content.error());
  // Must be asked before the write: afterwards the file is there either way and `created` would
  // always be false.
  const bool existed = exists_here(full);
  if (make_new && existed) return fail(new_file_refusal(slash));
  if (Status written = write_file_with_backup(game.folder, slash, text); !written)
    return std::unexpected(written.error());
  json::Value reply = json::Value::object();
  reply.set("path", slash);
  reply.set("size", static_cast<uint64_t>(text.size()));
  reply.set("modified", written_millis(full));
  reply.set("created", !existed);
  // Notes are fitted to the new text before the game reloads. The reload is given the reply
  // object, so it has to be filled in by then.
  reanchor_notes(game.folder, slash, text);
  game.reload_after_write(engine, exchange, {slash}, reply);
  return reply;
}

Result<json::Value> run_write_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                           const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  const json::Value* text = string_arg(args, "text");
  if (!path || !text) return fail("give \"path\" and \"text\"");
  const json::Value* make_new = args.find("new");
  // Only a true boolean asks for a new file; otherwise an existing one is overwritten.
  return write_project_file(game, engine, exchange, path->as_string(), text->as_string(),
                            make_new && make_new->is_bool() && make_new->as_bool());
}

Result<json::Value> run_edit_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                          const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  if (!path) return fail("give \"path\" and \"old\" and \"new\"");
  Result<json::Value> file = read_project_file_reply(game.folder, path->as_string());
  if (!file) return std::unexpected(file.error());
  const std::string slash(file->find("path")->as_string());
  std::string text(file->find("text")->as_string());

  const json::Value* edits_arg = args.find("edits");
  std::vector<const json::Value*> edits;
  // With `old` at the top level the arguments themselves are the single edit, so `new` and `all`
  // are read from there too.
  if (args.contains("old")) {
    if (edits_arg) return fail("give \"old\" and \"new\", or \"edits\", not both");
    edits.push_back(&args);
  } else {
    if (!edits_arg || !edits_arg->is_array()) return fail("give \"old\" and \"new\", or \"edits\": [{old, new}]");
    if (edits_arg->empty()) return fail("edits is empty");
    for (const json::Value& edit : edits_arg->items()) edits.push_back(&edit);
  }
  // Decided once from the file as read, so that all the edits treat line ends alike.
  const bool crlf = text.find("\r\n") != std::string::npos;
  uint64_t replaced = 0;
  // Each edit works on the text the one before it left, so a later edit can match what an earlier
  // one put in. The first failure returns before anything is written: either all the edits reach
  // the file or none.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // The number is only put in front when there are several edits, counted from 1.
    const std::string label = edits.size() > 1 ? "edit " + std::to_string(i + 1) + ": " : "";
    Result<uint64_t> n = apply_edit(text, *edits[i], label, slash, crlf);
    if (!n) return std::unexpected(n.error());
    replaced += *n;
  }
  // Goes through the ordinary write, so an edited script is compiled and an edited cell checked
  // like a whole new file.
  Result<json::Value> reply = write_project_file(game, engine, exchange, path->as_string(), text);
  if (!reply) return reply;
  reply->set("replaced", replaced);
  return reply;
}

Result<json::Value> run_script_command(Game& game, const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  if (!path) return fail("give \"path\"");
  const json::Value* source = string_arg(args, "source");
  if (!source) return fail("give \"source\"");
  const std::string slash = path_to_slash_text(path->as_string());
  if (slash.size() < 5 || !is_luau_path(slash)) return fail("script paths end in .luau");
  Result<fs::path> full = project_path(game.folder, slash);
  if (!full) return std::unexpected(full.error());
  // The tool folder is never written, whatever kind of file is asked for.
  if (is_engine_data_path(slash)) return fail(engine_data_refusal(slash));
  if (source->as_string().size() > kTextFileLimit) return fail(slash + ": larger than 2 MB");
  const json::Value* make_new = args.find("new");
  // Read before the write, for both the refusal of an existing file and the `created` field.
  const bool existed = exists_here(*full);
  if (make_new && make_new->is_bool() && make_new->as_bool() && existed) return fail(new_file_refusal(slash));
  // Comes before the write, so a source that does not compile never replaces the working script on
  // disk.
  if (Status compiled = instrument_chunk(game.script_host, slash, source->as_string()); !compiled)
    return std::unexpected(compiled.error());
  if (Status written = write_file_with_backup(game.folder, slash, source->as_string()); !written)
    return std::unexpected(written.error());
  reanchor_notes(game.folder, slash, source->as_string());
  record_written_path(game.watch, slash);
  // The manifest's script, or the default one when it names none, brought to the slash form so
  // that it can be compared with the written path.
  const std::string main = slash_path(game.manifest.script.value_or(std::string(kDefaultScript)));
  // Only the main script is queued here, and one already pending is left in place.
  if (slash == main && !game.pending_main_script) game.pending_main_script = slash;
  json::Value reply = json::Value::object();
  reply.set("path", slash);
  reply.set("compiled", true);
  reply.set("modified", written_millis(*full));
  reply.set("created", !existed);
  // Works on the reply after the file is written, so what it finds doesn't stop the write.
  find_undefined_calls(reply, source->as_string());
  return reply;
}

Result<json::Value> run_rename_file_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                            const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  if (!path) return fail("give \"path\"");
  const json::Value* to_arg = string_arg(args, "to");
  if (!to_arg) return fail("give \"to\"");
  // Both ends go through the same path check, as the rename removes one file and creates the
  // other.
  auto from = check_deletable_path(game.folder, path->as_string());
  if (!from) return std::unexpected(from.error());
  auto to = check_deletable_path(game.folder, to_arg->as_string());
  if (!to) return std::unexpected(to.error());
  const auto& [from_rel, from_full] = *from;
  const auto& [to_rel, to_full] = *to;
  if (!is_text_file_path(to_rel) && !is_asset_file_path(to_rel))
    return fail(to_rel + ": a file can only be renamed to a " + text_kinds_list() + " file or an asset (" +
                asset_kinds_list() + ")");
  struct stat st {};
  // lstat describes a link and not its target, so the regular-file test below refuses links as
  // well as folders.
  if (::lstat(from_full.c_str(), &st) != 0) return fail(from_rel + ": " + system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(from_rel + " is not a file");
  if (exists_here(to_full)) return fail(to_rel + " exists; delete it first or pick another name");
  // Up to the limit the rename is a copy followed by a removal, so both ends go through the backup
  // helpers.
  if (static_cast<std::uintmax_t>(st.st_size) <= kTextFileLimit) {
    Result<std::string> bytes = read_file(from_full);
    if (!bytes) return fail(from_rel + ": " + bytes.error().message);
    if (Status written = write_file_with_backup(game.folder, to_rel, *bytes); !written)
      return std::unexpected(written.error());
    // The source goes only after the copy is written; a failed write therefore leaves the original
    // where it was.
    if (Status removed = remove_file_with_backup(game.folder, from_rel); !removed)
      return std::unexpected(removed.error());
  } else {
    // Too big to keep a copy of: moved as it is, neither end backed up.
    std::error_code ec;
    // A rename does not make folders, so the target's parent must exist first.
    fs::create_directories(to_full.parent_path(), ec);
    if (ec) return fail(to_rel + ": " + ec.message());
    fs::rename(from_full, to_full, ec);
    if (ec) return fail(from_rel + ": " + ec.message());
  }
  json::Value reply = json::Value::object();
  reply.set("from", from_rel);
  reply.set("to", to_rel);
  // Notes move before the reload, which is told of both paths because one file vanished and
  // another appeared.
  move_notes(game.folder, from_rel, to_rel);
  game.reload_after_write(engine, exchange, {from_rel, to_rel}, reply);
  return reply;
}

namespace {

// The decoded bytes of an image written by write_png, at most.
constexpr std::size_t kPngWriteBytes = 2 * 1024 * 1024;

// A standard base64 symbol's value; -1 for white space between symbols,
// -2 for the padding that ends the data, -3 for anything else.
int base64_symbol(char c) {
  // The alphabet's order gives the values: 'A' to 'Z' are 0 to 25, 'a' starts at 26 and '0' at 52,
  // so 'b' is 27.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return -1;
  if (c == '=') return -2;
  return -3;
}

// The symbols before the first '=', white space left out; none when a
// character is outside the alphabet.
std::optional<std::string> base64_symbols(std::string_view text) {
  std::string symbols;
  symbols.reserve(text.size());
  for (char c : text) {
    const int v = base64_symbol(c);
    // Ends the scan, so whatever follows the first '=' is not looked at.
    if (v == -2) break;
    if (v == -3) return std::nullopt;
    if (v >= 0) symbols += static_cast<char>(v);
  }
  return symbols;
}

// Six bits a symbol; bits left over that make no whole byte are dropped.
std::string decode_symbols(std::string_view symbols) {
  std::string out;
  out.reserve(symbols.size() * 3 / 4);
  uint32_t bits = 0;
  int held = 0;
  for (char s : symbols) {
    // Old bits are never cleared: they move up and out of the unsigned value, and the mask below
    // keeps just the eight wanted. For "TWFu" the symbols are 19, 22, 5 and 46; after two of them
    // 12 bits are held, and 1238 >> 4 gives 77, the letter "M". The four bits left over start the
    // next byte.
    bits = (bits << 6) | static_cast<uint32_t>(s);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return out;
}

}  // namespace

Result<json::Value> run_write_png_command(Game& game, const json::Value& args) {
  const json::Value* path = string_arg(args, "path");
  const json::Value* data = string_arg(args, "data");
  if (!path || !data) return fail("give \"path\" and \"data\"");
  const std::string slash = path_to_slash_text(path->as_string());
  // Unlike the script test this one minds case, so "ui/a.PNG" is refused.
  if (!slash.ends_with(".png") || !(slash.starts_with("ui/") || slash.starts_with("textures/")))
    return fail(slash + ": path must be ui/... or textures/... and end with .png");
  Result<fs::path> full = project_path(game.folder, slash);
  if (!full) return std::unexpected(full.error());
  std::optional<std::string> symbols = base64_symbols(data->as_string());
  if (!symbols) return fail("data is not standard base64");
  // The size is known from the symbols alone, so an image over the limit is
  // refused before it is decoded.
  if (symbols->size() * 6 / 8 > kPngWriteBytes) return fail(slash + ": larger than 2 MB");
  const std::string bytes = decode_symbols(*symbols);
  // Decoded only to prove that the bytes are a readable PNG; the image is thrown away and the
  // original bytes are written.
  if (Result<RgbaImage> image = read_png_image(bytes); !image) return fail(slash + ": " + image.error().message);
  if (Status written = write_file_with_backup(game.folder, slash, bytes); !written)
    return std::unexpected(written.error());
  // Taken after the write so that the snapshot includes the new image. No reload is asked for
  // here.
  game.refresh_watch_snapshot(game.scene);
  json::Value reply = json::Value::object();
  reply.set("path", slash);
  reply.set("size", static_cast<uint64_t>(bytes.size()));
  reply.set("modified", written_millis(*full));
  return reply;
}

}  // namespace hv::play
