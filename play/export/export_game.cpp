#include "play/export/export_game.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/os/clock.h"
#include "platform/os/output.h"
#include "platform/os/process.h"
#include "platform/text/utf8.h"
#include "play/export/export_files.h"
#include "play/game/opening.h"
#include "play/project_files/manifest.h"
#include "play/export/license_text.h"
#include "play/export/program_copy.h"
#include "play/project_files/folder_names.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// The last step of a path, "." steps and trailing separators ignored;
// nothing for a root or a path ending in "..".
std::optional<std::string> own_name(const fs::path& path) {
  std::optional<std::string> last;
  for (const fs::path& step : path) {
    std::string s = step.string();
    if (s.empty() || s == "." || step == path.root_name() || step == path.root_directory()) continue;
    last = s;
  }
  if (!last || *last == "..") return std::nullopt;
  return lossy_utf8(*last);
}

// True when `inner` is `outer` or lies below it, step by step.
bool starts_with_path(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
    ++i;
  }
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
  return s;
}

std::string megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return buf;
}

struct Exported {
  std::uint64_t files = 0;
  fs::path copy;
  ExportLists lists;
  std::vector<std::string> missing_runtime;
};

Result<Exported> run_export(const fs::path& folder, const fs::path& out, std::span<const std::string> rest,
                            const ExportContext& cx) {
  std::optional<std::string> name_option;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i)
    if (rest[i] == "--name") {
      name_option = rest[i + 1];
      break;
    }

  if (!cx.program) return fail("cannot find this exe: " + cx.program.error().message);
  const fs::path& program = *cx.program;

  // An absolute game folder with a game.json that is a plain file.
  std::error_code ec;
  fs::path game = fs::absolute(folder, ec);
  if (ec) game = folder;
  if (!fs::is_regular_file(fs::symlink_status(game / "game.json", ec)))
    return fail(game.string() + " has no game.json, so it is not a game");

  // The folder's own name and the Name must travel to every system.
  std::optional<std::string> game_name = own_name(game);
  if (!game_name || !is_plain_folder_name(*game_name))
    return fail(game.string() + " is not a usable name for the exe");
  const std::string name = name_option.value_or(*game_name);
  if (!is_plain_folder_name(name)) return fail(name + " is not a usable name for the exe");

  // The out folder may not lie inside the game, through links or "..".
  fs::path game_real = fs::canonical(game, ec);
  if (ec) game_real = game;
  fs::path out_abs = fs::absolute(out, ec);
  if (ec) out_abs = out;
  fs::path out_real = fs::weakly_canonical(out_abs, ec);
  if (ec) out_real = out_abs.lexically_normal();
  if (starts_with_path(out_real, game_real))
    return fail("the out folder " + out.string() + " is inside the game folder " + game.string() +
                "; pick a folder outside it");

  // The out folder is new or empty.
  {
    fs::directory_iterator listing(out, ec);
    if (ec) {
      std::error_code exists_ec;
      if (fs::exists(fs::symlink_status(out, exists_ec))) return fail(out.string() + " is a file, not a folder");
    } else if (listing != fs::directory_iterator()) {
      return fail("the out folder " + out.string() + " is not empty");
    }
  }

  // The game must run clean.
  if (!cx.check) return fail("the game could not be checked: the game check is not available in this build yet");
  auto errors = cx.check(game, kExportCheckFrames);
  if (!errors) return fail("the game could not be checked: " + errors.error().message);
  if (!errors->empty()) {
    std::string message =
        "the game has " + std::to_string(errors->size()) + " error(s); fix them and export again";
    for (const std::string& e : *errors) message += "\n  error: " + e;
    return fail(message);
  }

  // The game's files.
  auto lists = list_export_files(game);
  if (!lists) return std::unexpected(lists.error());
  const fs::path game_copy = out / *game_name;
  for (const fs::path& dir : {out, game_copy}) {
    fs::create_directories(dir, ec);
    if (ec) return fail(dir.string() + ": " + ec.message());
  }
  Exported done;
  done.lists = std::move(*lists);
  for (const std::string& entry : done.lists.included) {
    auto copied = copy_export_files(game / entry, game_copy / entry);
    if (!copied) return std::unexpected(copied.error());
    done.files += *copied;
  }

  // The program, named for the game.
  const std::string copy_name = name + "." + cx.machine;
  done.copy = out / copy_name;
  // Through a temporary file: a copy cut short leaves no program that looks whole.
  if (Status copied = copy_file_atomic(program, done.copy, 0755); !copied) return std::unexpected(copied.error());
  auto manifest = read_manifest(game);
  if (!manifest) return fail(program_copy_error(manifest.error().message));
  const std::string product = manifest->title.value_or(name);
  if (auto built = build_export_exe(done.copy, game, *manifest, product, copy_name); !built)
    return std::unexpected(built.error());
  if (auto icon = write_icon_beside(out / (name + ".png"), game, *manifest); !icon)
    return std::unexpected(icon.error());

  // What travels beside it.
  auto missing = copy_runtime_files(program, out);
  if (!missing) return std::unexpected(missing.error());
  done.missing_runtime = std::move(*missing);
  const fs::path license = out / kLicenseFileName;
  if (auto written = write_file_atomic(license, kEngineLicenseText); !written)
    return fail(license.string() + ": " + written.error().message);
  ExportInfo info{*game_name, name, std::string(kEngineVersion),
                  static_cast<std::uint64_t>(std::max<std::int64_t>(0, cx.now ? cx.now() : 0))};
  if (auto written = write_export_json(out, info); !written) return std::unexpected(written.error());
  return done;
}

}  // namespace

std::string machine_name() {
  struct utsname u {};
  if (::uname(&u) != 0 || u.machine[0] == '\0') return "bin";
  return u.machine;
}

ExportContext process_export_context(GameCheck check) {
  ExportContext cx{.program = fail("the system did not say where this program is"),
                   .check = std::move(check),
                   .out = [](std::string_view s) { out_text(s); },
                   .err = [](std::string_view s) { err_text(s); },
                   .now = [] { return unix_seconds(); },
                   .machine = machine_name()};
  if (auto path = program_path()) cx.program = *path;
  return cx;
}

int export_game(const fs::path& folder, const fs::path& out, std::span<const std::string> rest,
                const ExportContext& cx) {
  auto done = run_export(folder, out, rest, cx);
  if (!done) {
    cx.err(done.error().message + "\n");
    return 1;
  }
  std::string report = "Exported " + std::to_string(done->files) + " files to " + out.string() + " (" +
                       megabytes(folder_size(out)) + " MB)\n";
  report += "Run: " + done->copy.string() + "\n";
  report += "Included: " + joined(done->lists.included) + "\n";
  report += "Left out: " + joined(done->lists.left_out) + "\n";
  if (!done->lists.not_read.empty())
    report += "Not exported, the engine does not read these: " + joined(done->lists.not_read) + "\n";
  if (std::find(rest.begin(), rest.end(), "--zip") != rest.end())
    report += "--zip skipped: this build has no zip writer. Zip the out folder by hand.\n";
  if (!done->missing_runtime.empty())
    report += "Not beside this exe, so not exported: " + joined(done->missing_runtime) +
              ". Without the notices file, the game breaks the open source licenses inside it.\n";
  cx.out(report);
  return 0;
}

}  // namespace hv::play
