/*
 * Finds and probes programs, places the cache, reads the release list and edits the user's
 * profile, all from the ToolchainEnv it is handed; from_process fills one in from the process's
 * own settings. probe_tool builds on find_program, and add_to_user_path on profile_path_line,
 * whose exact text is also how an earlier addition is recognised. Changing the form of that line
 * would therefore add a second one for a folder already there.
 */
#include "player/toolchain/toolchain_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/ascii_case.h"
#include "player/toolchain/child_run.h"

namespace hv::player {

namespace fs = std::filesystem;

ToolchainEnv ToolchainEnv::from_process() {
  ToolchainEnv env;
  if (const char* path = std::getenv("PATH")) env.path_var = path;
  env.home = home_folder();
  env.local_data = local_data_folder();
  env.rust_site = "https://static.rust-lang.org";
  env.go_site = "https://go.dev";
  return env;
}

namespace {

// stat follows links, so a link to a program counts, while a folder is turned down even when its
// execute bit is set.
bool executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> find_program(const ToolchainEnv& env, std::string_view name) {
  std::vector<fs::path> folders;
  std::string_view rest = env.path_var;
  // An entry is stored before the test for the last one, so "/a::/b" gives /a, the current folder
  // and /b, and a trailing colon gives the current folder as well.
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    folders.push_back(entry.empty() ? fs::path(".") : fs::path(entry));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // These folders come after PATH, so a tool installed a moment ago is found though path_var is
  // older. Each hangs on a base that may be empty and would then give a relative path.
  if (!env.home.empty()) folders.push_back(env.cargo_bin());
  if (!env.local_data.empty()) {
    folders.push_back(env.go_install_dir() / "bin");
    folders.push_back(env.local_data / "Go" / "bin");
  }
  for (const fs::path& folder : folders) {
    fs::path candidate = folder / name;
    if (executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// Waits until the program exits. One that is found but fails counts as missing.
bool probe_tool(const ToolchainEnv& env, std::string_view name, std::string_view argument) {
  auto program = find_program(env, name);
  if (!program) return false;
  auto probe = start_program(*program, {std::string(argument)}, true);
  return probe && probe->wait_status().success();
}

Result<fs::path> toolchain_cache_dir(const ToolchainEnv& env) {
  fs::path base = !env.local_data.empty() ? env.local_data : env.home;
  if (base.empty()) return fail("no cache directory");
  fs::path dir = base / "Halvern Rire" / "toolchain";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("toolchain cache: " + ec.message());
  return dir;
}

std::string host_of(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find_first_of("/?#")));
}

Result<std::string> parse_go_release_list(std::string_view text, std::string_view file_name,
                                         std::string_view site_host) {
  auto list = json::parse(text);
  if (!list) return fail("go release list: " + list.error().message);
  if (list->is_array()) {
    for (const json::Value& release : list->items()) {
      const json::Value* files = release.is_object() ? release.find("files") : nullptr;
      if (!files || !files->is_array()) continue;
      for (const json::Value& file : files->items()) {
        const json::Value* name = file.is_object() ? file.find("filename") : nullptr;
        // Entries of another shape or name are passed over, but the first with the right name
        // settles it: without a string digest the search fails and no later entry is tried.
        if (!name || !name->is_string() || name->as_string() != file_name) continue;
        const json::Value* digest = file.find("sha256");
        if (digest && digest->is_string()) return ascii_lower(digest->as_string());
        return fail(std::string(site_host) + " lists no SHA-256 for " + std::string(file_name));
      }
    }
  }
  return fail(std::string(site_host) + " lists no SHA-256 for " + std::string(file_name));
}

// Inside single quotes the shell takes text as it stands, so only the quote itself needs care:
// /opt/it's becomes '/opt/it'\''s'. "$PATH" is in double quotes and does expand; the folder stands
// before it and is searched first.
std::string profile_path_line(const fs::path& folder) {
  std::string quoted;
  for (char c : folder.string()) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return "export PATH='" + quoted + "':\"$PATH\"";
}

Status add_to_user_path(const ToolchainEnv& env, const fs::path& folder) {
  if (env.home.empty()) return fail("update user PATH: no home directory");
  fs::path profile = env.home / ".profile";
  std::string text;
  // A missing profile counts as empty. Any other read error stops here, since going on would
  // replace the user's file with a single line.
  if (auto old = read_file(profile)) {
    text = std::move(*old);
  } else if (!is_not_found(old.error())) {
    return fail("update user PATH: " + old.error().message);
  }
  std::string line = profile_path_line(folder);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at) == line) return {};
    at = end + 1;
  }
  // Without this newline the export would be glued to the user's last line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line + "\n";
  if (Status s = write_file_atomic(profile, text); !s) return fail("update user PATH: " + s.error().message);
  return {};
}

}  // namespace hv::player
