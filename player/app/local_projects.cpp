/*
 * Finds projects on disk, reads and edits their Halvern.toml, measures their folder and deletes
 * them. scan_projects lists the projects folder, takes each title from read_project_title and
 * sorts with project_order. Titles are read line by line rather than by a full TOML parser, and
 * write_project_toml edits the same way, so lines of other keys keep their text. The folder
 * measure is the one part that works on another thread; it shares its state with the caller under
 * a mutex.
 */
#include "player/app/local_projects.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/fs/files.h"
#include "platform/fs/folder_size.h"
#include "platform/threads/detached.h"
#include "platform/text/lower_case.h"
#include "platform/text/text_lines.h"
#include "platform/text/toml_escape.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::player {

namespace fs = std::filesystem;

void NewProjectDialog::reset(const LauncherPrefs& prefs) {
  open = true;
  focus_name = true;
  name.clear();
  message.clear();
  location = default_projects_dir(prefs);
  template_id = "blank";
}

// Equal times, or two missing ones, fall through to the names. The has_value test comes first, so
// both times exist when they are dereferenced.
bool project_order(const LocalProject& a, const LocalProject& b) {
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
  return to_lowercase_text(a.name) < to_lowercase_text(b.name);
}

namespace {

// Steps by whole code points, so white space beyond ASCII goes too and no character is cut in
// half. A decoded length of 0 ends the loop, which could otherwise never advance.
std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t n = decode_utf8(text, 0, cp);
    if (n == 0 || !is_white_space(cp)) break;
    text.remove_prefix(n);
  }
  return text;
}

// The loose reading of a name line: `name My World` or `name = "My World"`
// alike, for files the engine did not write.
std::string provisional_value(std::string_view rest) {
  // ` = "My World"` loses its leading space, then the equals sign, the space after it and the
  // quotes, leaving `My World`. Escapes stay as written.
  rest = trim_start(rest);
  while (rest.starts_with('=')) rest.remove_prefix(1);
  rest = trim_white_space(rest);
  while (rest.starts_with('"')) rest.remove_prefix(1);
  while (rest.ends_with('"')) rest.remove_suffix(1);
  return std::string(trim_white_space(rest));
}

// A path ending in a slash has an empty filename, so `/games/World/` takes `World` from its parent
// path.
std::string folder_title(const fs::path& folder) {
  fs::path last = folder.filename();
  if (last.empty()) last = folder.parent_path().filename();
  const std::string name = lossy_utf8(last.native());
  return name.empty() || name == "." || name == ".." ? "Project" : name;
}

}  // namespace

std::optional<std::string> read_toml_string(std::string_view rest) {
  rest = trim_start(rest);
  if (!rest.starts_with('=')) return std::nullopt;
  rest = trim_start(rest.substr(1));
  // A lone quote would otherwise count as both the opening and the closing one, and the size - 2
  // above it would wrap round.
  if (rest.size() < 2) return std::nullopt;
  const std::string_view inner = rest.substr(1, rest.size() - 2);
  if (rest.front() == '"' && rest.back() == '"') return toml_unescape(inner);
  if (rest.front() == '\'' && rest.back() == '\'') return std::string(inner);
  return std::nullopt;
}

// Reads the lines twice. The loose pass takes the first name that isn't empty, else the folder's
// name; the strict pass then replaces it wherever a line holds a proper TOML string, the last such
// line winning. So `name My World` still gives a title, while `name = "A\"B"` ends up with its
// escape turned back.
ProjectTitle read_project_title(const fs::path& folder) {
  ProjectTitle title;
  auto text = read_file(folder / "Halvern.toml");
  std::vector<std::string_view> lines;
  // The text equals its lossy copy only when it is valid UTF-8. Otherwise no line is read and the
  // folder's name stands.
  if (text && lossy_utf8(*text) == *text) lines = text_lines(*text);
  for (std::string_view raw : lines) {
    const std::string_view line = trim_white_space(raw);
    if (!line.starts_with("name")) continue;
    if (std::string value = provisional_value(line.substr(4)); !value.empty()) {
      title.name = std::move(value);
      break;
    }
  }
  if (title.name.empty()) title.name = folder_title(folder);
  for (std::string_view raw : lines) {
    const std::string_view line = trim_white_space(raw);
    if (line.starts_with("name")) {
      // A longer key such as `name_id` also gets here, but read_toml_string wants the equals sign
      // next and gives none.
      if (auto value = read_toml_string(line.substr(4))) title.name = std::move(*value);
    } else if (line.starts_with("description")) {
      if (auto value = read_toml_string(line.substr(11))) title.description = std::move(*value);
    }
  }
  return title;
}

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::chrono::system_clock::time_point time_of(const struct timespec& t) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace

std::optional<std::uint64_t> FolderMeasure::bytes(const fs::path& folder, std::function<void()> wake) {
  std::lock_guard lock(walks_->mutex);
  if (!walks_->walking) {
    walks_->walking = true;
    // The thread holds its own reference to the shared state, so a walk may outlive the
    // FolderMeasure that started it.
    const Status started = spawn_detached(256 << 10, [walks = walks_, folder, wake = std::move(wake)] {
      std::uint64_t total = 0;
      const std::optional<std::uint64_t> result =
          folder_size(folder, total) ? std::optional<std::uint64_t>(total) : std::nullopt;
      bool changed = false;
      {
        std::lock_guard done(walks->mutex);
        // Compared before the old answer is overwritten. A different folder counts as a change
        // even when the size is the same.
        changed = walks->folder != folder || walks->result != result;
        walks->folder = folder;
        walks->result = result;
        walks->walking = false;
      }
      // Called after the lock is released, so a `wake` that leads back to bytes() can't block on
      // the mutex this thread would still hold.
      if (changed && wake) wake();
    });
    // Without this, one failed start would leave the flag set and no later ask could start a walk.
    if (!started) walks_->walking = false;
  }
  // The stored answer may belong to another folder: asking for B while A's walk runs gives none,
  // and B's own walk starts only with an ask after A's ends.
  if (walks_->folder != folder) return std::nullopt;
  return walks_->result;
}

void scan_projects(ProjectList& list, const LauncherPrefs& prefs) {
  // Set before the folder is opened, so one that can't be listed still counts as scanned.
  list.scanned = true;
  list.projects.clear();
  const fs::path folder = default_projects_dir(prefs);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;  // the end, or a listing error: what was found stays
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const fs::path path = folder / name;
    struct stat own {};
    struct stat target {};
    // Two looks at the entry: lstat gives the time of the entry itself, stat follows a link to see
    // whether it leads to a folder. A linked project is listed with the link's own time, and a
    // dangling link is skipped.
    if (::lstat(path.c_str(), &own) != 0) continue;
    if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) continue;
    // Either file is enough. With game.json alone the title falls back to the folder's name.
    if (!regular_file_at(path / "Halvern.toml") && !regular_file_at(path / "game.json")) continue;
    ProjectTitle title = read_project_title(path);
    list.projects.push_back({std::move(title.name), std::move(title.description), path, time_of(own.st_mtim)});
  }
  std::stable_sort(list.projects.begin(), list.projects.end(), project_order);
}

Status write_project_toml(const fs::path& folder, std::string_view key, std::string_view value) {
  auto refused = [](const std::string& why) { return fail("Could not update Halvern.toml: " + why); };
  const fs::path file = folder / "Halvern.toml";
  // Never made from nothing: a project deleted meanwhile stays deleted.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return refused(system_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return refused(system_error_text(ENOTDIR));

  std::string old;
  if (auto text = read_file(file)) {
    old = std::move(*text);
    // Refused before anything is written, so a file in another encoding keeps its bytes.
    if (lossy_utf8(old) != old) return refused("stream did not contain valid UTF-8");
  } else if (!is_not_found(text.error())) {
    // A file that cannot be read is not replaced by one line.
    return refused(text.error().message);
  }

  const std::string line = std::string(key) + " = \"" + toml_escape(value) + "\"";
  std::string out;
  bool replaced = false;
  for (std::string_view raw : text_lines(old)) {
    std::string_view rest = trim_start(raw);
    bool match = rest.starts_with(key);
    if (match) {
      // The key must be followed by an equals sign: for the key `name`, `name = "A"` matches, but
      // `name_id = 1` leaves `_id = 1` and is kept as it is.
      rest = trim_start(rest.substr(key.size()));
      match = rest.starts_with('=');
    }
    out += match ? std::string_view(line) : raw;
    out += '\n';
    replaced = replaced || match;
  }
  // A missing or empty file has no lines, so the output is this one line.
  if (!replaced) out += line + "\n";
  if (Status written = write_file_atomic(file, out); !written) return refused(written.error().message);
  return {};
}

namespace {

Status could_not_delete(const fs::path& entry, const std::error_code& ec) {
  return fail("Could not delete " + lossy_utf8(entry.native()) + ": " + ec.message());
}

// Removes `entry`, a folder (never a link) after everything in it; the
// first entry that stays ends the removal.
Status remove_entry(const fs::path& entry) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(entry, ec);
  // Tested before `ec`, which can also be set for a missing path. An entry that is already gone
  // counts as removed.
  if (status.type() == fs::file_type::not_found) return {};
  if (ec) return could_not_delete(entry, ec);
  // symlink_status doesn't follow links, so a link to a folder isn't a directory here and goes
  // straight to fs::remove, which deletes the link alone.
  if (status.type() == fs::file_type::directory) {
    // The names first: the folder is not changed while it is read.
    std::vector<fs::path> inside;
    for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
    if (ec) return could_not_delete(entry, ec);
    // The contents go first because fs::remove takes only an empty folder. A failure is passed up
    // unchanged, so the message names the entry that stayed, not the project.
    for (const fs::path& below : inside)
      if (Status removed = remove_entry(below); !removed) return removed;
  }
  fs::remove(entry, ec);
  if (ec) return could_not_delete(entry, ec);
  return {};
}

}  // namespace

Status remove_project_folder(const fs::path& folder) { return remove_entry(folder); }

}  // namespace hv::player
