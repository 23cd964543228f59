/*
 * Finds the engine program, lets it make a project folder where one is needed, and starts it as
 * the editor on that folder. launch_editor runs these steps in order and stops at the first
 * failure, returning a text for the player. Making a project is waited for; the editor itself is
 * let go and leaves behind only a shared flag that turns true when it ends. OpenEditors keeps
 * these flags by folder, so a caller can ask running() before it launches again.
 */
#include "player/app/editor_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/fs/files.h"
#include "platform/fs/folder_key.h"
#include "platform/os/folders.h"
#include "platform/os/output.h"
#include "platform/os/pickers.h"
#include "platform/os/process.h"
#include "platform/text/ascii_case.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::player {

namespace fs = std::filesystem;

EngineLookup EngineLookup::from_process() { return {program_path(), local_data_folder()}; }

namespace {

// Counts folders as well as files, unlike regular_file_at, because either one makes an Untitled
// name unusable.
bool exists_at_all(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Starts the program with its standard streams shared and lets it go; the
// flag says when it has ended.
Result<std::shared_ptr<const std::atomic<bool>>> start_unwaited(const fs::path& program, std::vector<std::string> args,
                                                                const fs::path& cwd) {
  ProcessSpec spec{.program = program, .args = std::move(args), .cwd = cwd};
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  auto child = Process::start(spec);
  if (!child) return fail(system_error_text(child.error()));
  return child->let_go();
}

// Reads the child's error stream to its end, passing it on to ours, where
// it went before.
std::string read_error_stream(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // A read interrupted by a signal is repeated. Any other error ends the loop like the end of
    // the stream, and the text read so far is kept.
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  for (std::string_view line : text_lines(text)) err_line(line);
  return text;
}

// Why the engine's new failed: its last line on the error stream, or how it
// ended when it said nothing.
std::string why_new_failed(std::string_view said, const ExitStatus& ended) {
  // Searched from the back, skipping blank lines: "reading", "bad template" and an empty line give
  // "bad template".
  const std::vector<std::string_view> lines = text_lines(said);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (const std::string_view text = trim_white_space(*line); !text.empty()) return std::string(text);
  return "The engine ended with " + exit_status_text(ended);
}

// Makes only the folders above the project; the project folder itself is left to the engine's new.
// A bare name has no parent and needs nothing.
Status make_parent(const fs::path& folder) {
  if (!folder.has_parent_path()) return {};
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return fail("Could not create projects folder: " + ec.message());
  return {};
}

}  // namespace

// True only for a known folder whose flag is still false. Both methods go through folder_key, so
// lookups use the same form of the path as the stored entries.
bool OpenEditors::running(const fs::path& folder) const {
  const auto found = editors_.find(folder_key(folder));
  return found != editors_.end() && !found->second->load();
}

void OpenEditors::opened(const fs::path& folder, std::shared_ptr<const std::atomic<bool>> ended) {
  // Ended editors are dropped here, not in running(), which is const and simply reads their flags
  // as not running.
  std::erase_if(editors_, [](const auto& entry) { return entry.second->load(); });
  editors_[folder_key(folder)] = std::move(ended);
}

std::optional<fs::path> find_engine_program(const EngineLookup& lookup) {
  // A launcher path without a folder part is skipped, since joining a name to its empty parent
  // would search the current directory. The first name in kEngineProgramNames that exists wins.
  if (lookup.launcher_program && lookup.launcher_program->has_parent_path())
    for (std::string_view name : kEngineProgramNames)
      if (fs::path p = lookup.launcher_program->parent_path() / name; regular_file_at(p)) return p;
  if (!lookup.local_data.empty()) {
    const fs::path programs = lookup.local_data / "Programs";
    if (fs::path p = programs / "Halvern Rire" / "halvern-play.exe"; regular_file_at(p)) return p;
    if (fs::path p = programs / "Halvern Engine" / "halvern.exe"; regular_file_at(p)) return p;
  }
  return std::nullopt;
}

Status launch_editor(const std::optional<fs::path>& project_dir, const LauncherPrefs& prefs,
                     const std::optional<std::string>& template_id, const EngineLookup& lookup, OpenEditors* open) {
  const auto program = find_engine_program(lookup);
  if (!program) return fail("The editor is not installed beside Halvern Rire. Reinstall Halvern Rire.");
  const std::string file = program->filename().string();
  // This program gets no folder, so the project and template are ignored and nothing is added to
  // open; running() will not know of it.
  if (file == "halvern" || ascii_iequals(file, "halvern.exe")) {
    if (auto started = start_unwaited(*program, {}, {}); !started)
      return fail("Could not open the editor: " + started.error().message);
    return {};
  }

  const std::string chosen = template_id.value_or("blank");
  fs::path folder;
  bool make = true;
  if (project_dir) {
    folder = *project_dir;
    // Either file marks an existing project, and new is not run over it. With only Halvern.toml,
    // make is false and the game.json check further down refuses the folder.
    make = !regular_file_at(folder / "Halvern.toml") && !regular_file_at(folder / "game.json");
    if (make)
      if (Status made = make_parent(folder); !made) return made;
  } else {
    const fs::path projects = default_projects_dir(prefs);
    std::error_code ec;
    fs::create_directories(projects, ec);
    if (ec) return fail("Could not create projects folder: " + ec.message());
    folder = projects / "Untitled";
    // With "Untitled" and "Untitled 2" taken, n = 2 gives a used name and n = 3 gives "Untitled
    // 3", which is chosen. The name is therefore unused and make keeps its initial true.
    for (int n = 2; exists_at_all(folder); ++n) folder = projects / ("Untitled " + std::to_string(n));
  }

  if (make) {
    ProcessSpec spec{.program = *program, .args = {"new", lossy_utf8(folder.native()), "--template", chosen}};
    // Only the error stream stays piped, because the reason for a failure is read from it.
    spec.pipe_stdin = spec.pipe_stdout = false;
    auto child = Process::start(spec);
    if (!child) return fail("Could not create a project: " + system_error_text(child.error()));
    // Read to the end before waiting: a child that fills the pipe would block on writing while the
    // launcher waited for it to end.
    const std::string said = read_error_stream(child->stderr_fd());
    if (const ExitStatus ended = child->wait_status(); !ended.success())
      return fail("Could not create a new project. " + why_new_failed(said, ended));
  }
  // A folder the list shows by its Halvern.toml alone holds no game the
  // editor could open: it would end at once, saying so only on its console.
  if (!make && !regular_file_at(folder / "game.json"))
    return fail("Could not open the editor: " + lossy_utf8((folder / "game.json").native()) + " is missing.");
  auto opened = start_unwaited(*program, {folder.native(), "--edit", "--fullscreen"}, folder);
  if (!opened) return fail("Could not open the editor: " + opened.error().message);
  // Recorded only after a successful start, since a failed one has no flag. Callers that do not
  // track editors pass no open.
  if (open) open->opened(folder, std::move(*opened));
  return {};
}

void show_folder(const fs::path& folder) { open_in_file_manager(folder); }

std::string docs_page_address(std::string_view platform_base) {
  const std::size_t scheme = platform_base.find("://");
  std::size_t end = platform_base.size();
  // For an https base "://" is found at 5, so the search starts at 8, past the scheme's own
  // slashes. With no path, query or fragment it gives npos, and min keeps the full length.
  if (scheme != std::string_view::npos) end = std::min(end, platform_base.find_first_of("/?#", scheme + 3));
  return std::string(platform_base.substr(0, end)) + "/play/docs/scripts.html";
}

void open_web_page(const std::string& address) { (void)start_unwaited("xdg-open", {address}, {}); }

}  // namespace hv::player
