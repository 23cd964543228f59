/*
 * Turns a ready stage folder into installed programs. The update folder is scanned for the highest
 * numbered stage, whose marker is verified as a signed manifest and whose programs are hashed
 * against it before the install folder changes. Programs are then swapped one at a time by
 * renaming, with a list of finished swaps that drives the undo when a later one fails. The ".old"
 * copies outlive a successful install and are cleared by a later clean-up call, which also repairs
 * a swap that was cut short.
 */
#include "player/update/apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "player/toolchain/body_file.h"
#include "player/toolchain/child_run.h"

namespace hv::player {

namespace fs = std::filesystem;

// Builds the number digit by digit. Leading zeros are accepted, so "013" and "+13" both give 13.
std::optional<std::uint64_t> parse_release_name(std::string_view name) {
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently. With
    // value 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while a digit 6 lowers
    // the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<StageCandidate> stage_candidate(const fs::directory_entry& entry, std::uint64_t own_release) {
  auto release = parse_release_name(entry.path().filename().string());
  // The running release itself does not count: with own_release 12, folders "7" and "12" are
  // dropped and "13" goes on.
  if (!release || *release <= own_release) return std::nullopt;
  std::error_code ec;
  // The marker is written after all the programs, so a folder without it is an unfinished
  // download. symlink_status does not follow links, so a link named "ready" is not taken for a
  // marker.
  if (fs::symlink_status(entry.path() / "ready", ec).type() != fs::file_type::regular) return std::nullopt;
  return StageCandidate{*release, entry.path()};
}

fs::path old_path(const fs::path& program) {
  // Appends to the file name itself, so "halvernplay" becomes "halvernplay.old" in the same folder
  // and moving it aside never crosses a file system.
  fs::path out = program;
  out += ".old";
  return out;
}

// Each entry is a swap that finished. The new program is removed, and the ".old" copy takes the
// name back only if there was an earlier program; one that was new to the folder just disappears.
// An error on one entry does not stop the others.
void restore_moved_files(const std::vector<ReplacedFile>& replaced) {
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
    std::error_code ec;
    fs::remove(it->target, ec);
    if (it->existed) fs::rename(old_path(it->target), it->target, ec);
  }
}

namespace {

struct FileCheck {
  std::uint64_t size = 0;
  std::string sha256;
};

// Reads a staged program whole in 64 KiB blocks, counting and hashing. A
// link is refused: the rename that installs the program would move the
// link itself into the install folder, pointing wherever it points.
Result<FileCheck> hash_staged_file(const fs::path& path, std::string_view name) {
  // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. O_NONBLOCK
  // keeps a FIFO under the staged name from blocking the open until a writer comes; the type check
  // below then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return fail("staged " + std::string(name) + " is a link");
  if (fd < 0) return fail(path.string() + ": " + system_error_text(errno));
  struct stat st {};
  // Asks the open descriptor, not the path, so the type belongs to the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("staged " + std::string(name) + " is not a regular file");
  }
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::vector<unsigned char> block(65536);
  FileCheck out;
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      int e = errno;
      ::close(fd);
      return fail(path.string() + ": " + system_error_text(e));
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&hash, block.data(), static_cast<std::size_t>(n));
    // The size is the sum of the bytes that were hashed, so size and digest describe the same
    // content, and short reads do no harm.
    out.size += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);
  out.sha256 = sha256_hex(digest);
  return out;
}

// The plain copy when a rename cannot put the staged program in place
// (another file system): written beside the target as "<program>.new", an
// AtomicFile, and renamed, so no half-written program ever stands under
// its name and nothing planted at the temporary name is written through.
Status copy_into_place(const fs::path& staged, const fs::path& target) {
  const int from = ::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return fail(system_error_text(errno));
  // A lambda, so that each early return still reaches the one close below. Error texts are built
  // inside it, before close can change errno.
  const auto copy = [&]() -> Status {
    struct stat st {};
    if (::fstat(from, &st) != 0) return fail(system_error_text(errno));
    // The mask drops the file type bits and keeps the permissions, so the execute bits set while
    // staging reach the installed copy.
    const AtomicOptions options{.mode = st.st_mode & 07777, .keep_mode = false, .make_folders = false, .suffix = ".new"};
    Result<AtomicFile> file = AtomicFile::create(target, options);
    if (!file) return std::unexpected(file.error());
    std::vector<char> block(65536);
    for (;;) {
      const ssize_t n = ::read(from, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(system_error_text(errno));
      // Only the end of the staged file leads to commit; every error returns before it.
      if (n == 0) return file->commit();
      if (Status s = file->write(std::string_view(block.data(), static_cast<std::size_t>(n))); !s) return s;
    }
  };
  Status copied = copy();
  ::close(from);
  return copied;
}

// Swaps one program and records it in `replaced` only when the swap is complete. A failure here
// puts its own program back, so the caller has only the earlier ones to undo.
Status replace_program(const fs::path& stage, const fs::path& install_dir, const FileEntry& f,
                       std::vector<ReplacedFile>& replaced) {
  fs::path target = install_dir / f.name, old = old_path(target), staged = stage / f.name;
  std::error_code ec;
  // Looks at the entry itself: even a link whose target is gone counts as existing and is moved
  // aside as a link.
  bool existed = fs::exists(fs::symlink_status(target, ec));
  if (existed) {
    // A copy left by an earlier update is cleared while the installed program still has its name,
    // so a failure here changes nothing that runs.
    if (fs::exists(fs::symlink_status(old, ec))) {
      fs::remove(old, ec);
      if (ec) return fail("clear " + old.string() + ": " + ec.message());
    }
    fs::rename(target, old, ec);
    if (ec) return fail("move aside " + target.string() + ": " + ec.message());
  }
  // From the move aside until this rename the program's name is vacant. A run that ends in between
  // leaves just the ".old" copy, which clear_update_leftovers renames back.
  fs::rename(staged, target, ec);
  // Any rename error leads to the copy, not only a crossing of file systems.
  if (ec) {
    if (Status copied = copy_into_place(staged, target); !copied) {
      std::error_code ignored;
      if (existed) fs::rename(old, target, ignored);
      return fail("copy " + target.string() + ": " + copied.error().message);
    }
    std::error_code ignored;
    fs::remove(staged, ignored);
  }
  replaced.push_back({target, existed});
  return {};
}

void remove_stage(const fs::path& stage) {
  std::error_code ignored;
  // remove_all does not follow links, so a stage that is a link loses the link and not the folder
  // behind it.
  fs::remove_all(stage, ignored);
}

// The stage's manifest verified and every staged program matching it.
Result<Payload> check_stage(const StageCandidate& stage, std::uint64_t own_release, const UpdateKey& key) {
  // A stage is a folder of the update folder's own: one that is a link
  // could put anything under the staged names between the check and the
  // install.
  std::error_code ec;
  if (fs::symlink_status(stage.path, ec).type() != fs::file_type::directory) return fail("update folder is a link");
  auto marker = read_file(stage.path / "ready");
  if (!marker) return fail("update marker: " + marker.error().message);
  auto payload = verify_update_manifest(*marker, key, own_release);
  if (!payload) return payload;
  // Stricter than the scan: parse_release_name reads "+13" as 13, but only a folder named exactly
  // "13" passes for release 13.
  if (stage.path.filename().string() != std::to_string(payload->release))
    return fail("update folder does not match its release");
  for (const FileEntry& f : payload->files) {
    auto check = hash_staged_file(stage.path / f.name, f.name);
    if (!check) return std::unexpected(check.error());
    if (check->size != f.size || !digest_matches(f.sha256, check->sha256))
      return fail("staged " + f.name + " does not match the manifest");
  }
  return payload;
}

}  // namespace

Result<ApplyOutcome> apply_staged_update(const fs::path& install_dir, const fs::path& update_dir,
                                         std::uint64_t own_release, const UpdateKey& key) {
  std::optional<StageCandidate> best;
  std::error_code ec;
  fs::directory_iterator it(update_dir, ec);
  // An update folder that does not exist or cannot be listed means no update, not an error.
  if (ec) return NothingStaged{};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto candidate = stage_candidate(*it, own_release);
    // With own_release 12 and folders 12, 14 and 13 listed in that order, 12 is no candidate, 14
    // is taken and 13 does not displace it.
    if (candidate && (!best || candidate->release >= best->release)) best = std::move(candidate);
  }
  if (!best) return NothingStaged{};

  auto payload = check_stage(*best, own_release, key);
  if (!payload) {
    // A stage that failed its check is deleted so that later calls do not pick it again.
    remove_stage(best->path);
    return std::unexpected(payload.error());
  }
  std::vector<ReplacedFile> replaced;
  for (const FileEntry& f : payload->files) {
    if (Status s = replace_program(best->path, install_dir, f, replaced); !s) {
      restore_moved_files(replaced);
      return std::unexpected(s.error());
    }
  }
  remove_stage(best->path);
  return Applied{payload->release};
}

Status relaunch_launcher(const fs::path& install_dir, const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  // Starting at 1 drops the program path and also copes with an empty list.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] != "--skip-update") rest.push_back(args[i]);
  rest.push_back("--skip-update");
  // Not waited for: the new launcher outlives this one.
  auto started = start_program(install_dir / std::string(kLauncherProgram), rest, false);
  if (!started) return fail("start update: " + started.error().message);
  started->let_go();
  return {};
}

void clear_update_leftovers(const fs::path& install_dir, const fs::path& update_dir, std::uint64_t own_release) {
  for (std::string_view name : kUpdatePrograms) {
    fs::path program = install_dir / std::string(name);
    std::error_code ec;
    // Without a ".old" copy there is nothing to clear or repair for this program.
    if (!fs::exists(fs::symlink_status(old_path(program), ec))) continue;
    if (fs::exists(fs::symlink_status(program, ec)))
      fs::remove(old_path(program), ec);
    else
      fs::rename(old_path(program), program, ec);
  }
  std::error_code ec;
  fs::directory_iterator it(update_dir, ec);
  if (ec) return;
  // Collected first and deleted after the loop, because it is unspecified whether a directory
  // iterator notices entries removed during the walk.
  std::vector<fs::path> stale;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto release = parse_release_name(it->path().filename().string());
    // With own_release 14, stages 12 and 14 go and 15 stays to be applied. Names that are not
    // numbers, such as "last-error.txt", are left alone.
    if (release && *release <= own_release) stale.push_back(it->path());
  }
  for (const fs::path& p : stale) remove_stage(p);
}

}  // namespace hv::player
