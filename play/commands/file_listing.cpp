/*
 * Lists a project's text files and finds text in them. list_project_files() walks the folders and
 * appends to one array shared by all levels of the recursion, run_files_command() sorts that array
 * and wraps it as a reply, and run_search_command() makes the listing anew on each call and then
 * reads the files it names. What the walk skips, by name, kind, depth or count, the search
 * therefore cannot find either. A folder or file that cannot be read is passed over without an
 * error.
 */
#include "play/commands/file_listing.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fs/files.h"
#include "platform/text/ascii_space.h"
#include "platform/text/utf8.h"
#include "play/commands/text_fold.h"
#include "play/files/project_text_files.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

bool never_entered(std::string_view name) {
  return name == "saves" || name == "target" || name == "screenshots" || name == "node_modules";
}

uint64_t unix_millis(fs::file_time_type t) {
  const auto since = std::chrono::file_clock::to_sys(t).time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  // A time before 1970 is negative and would wrap to a huge number in the unsigned type, so it
  // becomes 0.
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// Code points in the first `bytes` bytes of UTF-8 text.
size_t chars_in(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `count` code points.
std::string_view leading_code_points(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The test for a lead byte comes first, so continuation bytes do not raise `seen`. With count
    // 2, "abc" stops at i = 2, where `seen` is 2, and gives "ab"; the cut never falls inside a
    // character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

void list_project_files(const fs::path& root, const fs::path& folder, json::Value& entries, int level) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    // The array is shared with the calls for other folders, so the cap holds for the whole walk.
    // Folders are read in no set order, so which files a capped list holds does not follow from
    // their paths.
    if (entries.size() >= kListedFilesLimit) return;
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    std::error_code kind_ec;
    // Looks at the entry itself, not at what a link names: a followed link could lead out of the
    // project or back into a folder above.
    const fs::file_status status = entry.symlink_status(kind_ec);
    if (kind_ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      // The root is level 0 and the last step down is from 7 to 8, so files up to eight folders
      // deep are listed.
      if (level < kListedFolderDepth && !never_entered(name)) list_project_files(root, entry.path(), entries, level + 1);
      continue;
    }
    if (!fs::is_regular_file(status) || !is_text_file_path(name)) continue;
    std::error_code size_ec, time_ec;
    const uintmax_t size = entry.file_size(size_ec);
    const fs::file_time_type written = entry.last_write_time(time_ec);
    if (size_ec || time_ec) continue;
    json::Value out = json::Value::object();
    out.set("modified", unix_millis(written));
    out.set("path", entry.path().lexically_relative(root).generic_string());
    out.set("size", static_cast<uint64_t>(size));
    entries.push_back(std::move(out));
  }
}

json::Value run_files_command(const fs::path& root) {
  json::Value entries = json::Value::array();
  list_project_files(root, root, entries, 0);
  std::vector<json::Value> sorted(entries.items().begin(), entries.items().end());
  std::sort(sorted.begin(), sorted.end(), [](const json::Value& a, const json::Value& b) {
    return a.find("path")->as_string() < b.find("path")->as_string();
  });
  json::Value files = json::Value::array();
  for (json::Value& v : sorted) files.push_back(std::move(v));
  std::error_code ec;
  const fs::path canonical = fs::canonical(root, ec);
  json::Value out = json::Value::object();
  out.set("files", std::move(files));
  out.set("root", (ec ? root : canonical).string());
  out.set("truncated", sorted.size() >= kListedFilesLimit);
  return out;
}

engine::EngineCommandResult run_search_command(const fs::path& root, const json::Value& args) {
  const json::Value* q = args.is_object() ? args.find("query") : nullptr;
  // `q` is null when args is not an object, so past this check args can be searched for the other
  // arguments.
  if (!q || !q->is_string() || q->as_string().empty())
    return engine::EngineCommandResult::failed("give \"query\", the text to find");
  const json::Value* case_arg = args.find("case");
  const bool exact_case = case_arg && case_arg->is_bool() && case_arg->as_bool();
  const json::Value* path_arg = args.find("path");
  const std::string prefix = path_arg && path_arg->is_string() ? path_to_slash_text(path_arg->as_string()) : "";
  const std::string query = exact_case ? std::string(q->as_string()) : lower_unicode(q->as_string());

  const json::Value listing = run_files_command(root);
  json::Value matches = json::Value::array();
  uint64_t files = 0;
  bool full = false;
  for (const json::Value& entry : listing.find("files")->items()) {
    const std::string_view path = entry.find("path")->as_string();
    if (!path.starts_with(prefix) || entry.find("size")->number().u > kTextFileLimit) continue;
    Result<std::string> read = read_file(root / std::string(path));
    // Text that changes when it is made valid UTF-8 was not valid before; such a file is skipped,
    // as columns and replies count in code points.
    if (!read || lossy_utf8(*read) != *read) continue;
    std::string_view rest = *read;
    bool matched = false;
    for (uint64_t number = 1; !rest.empty() && !full; ++number) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      const std::string searched = exact_case ? std::string(line) : lower_unicode(line);
      // An offset into the searched text. Lower case can take a different number of bytes, so it
      // fits `line` directly only when the case is exact.
      const size_t at = searched.find(query);
      if (at == std::string::npos) continue;
      if (matches.size() >= kSearchMatchLimit) {
        full = true;
        matched = false;
        break;
      }
      json::Value match = json::Value::object();
      // The column counts characters of the line as it is, not of its lower case.
      match.set("column", (exact_case ? chars_in(line.substr(0, at)) : chars_before_lowered(line, at)) + 1);
      match.set("line", number);
      match.set("path", std::string(path));
      match.set("text", std::string(leading_code_points(trim_ascii_space_end(line), 200)));
      matches.push_back(std::move(match));
      matched = true;
    }
    if (matched) ++files;
    if (full) break;
  }
  json::Value out = json::Value::object();
  out.set("truncated", matches.size() >= kSearchMatchLimit);
  out.set("matches", std::move(matches));
  out.set("files", files);
  return engine::EngineCommandResult::reply(std::move(out));
}

}  // namespace hv::play
