/*
 * Downloads a verified release into a folder named after its number and carries the update through
 * to the relaunch. Each program is written under a ".part" name and gets its final name once its
 * size is right and its execute bits are set. The "ready" marker is written last, and
 * apply_staged_update looks for it to tell a finished stage from a broken one. Progress goes out
 * through shared atomics, the result through a queue.
 */
#include "player/update/staging.h"

#include <chrono>
#include <system_error>

#include "platform/fs/files.h"
#include "player/toolchain/body_file.h"
#include "player/toolchain/downloads.h"
#include "player/update/apply.h"

namespace hv::player {

namespace fs = std::filesystem;

namespace {

net::HttpRequest update_file_request(std::string url) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers.push_back({"User-Agent", std::string(kToolchainUserAgent)});
  request.connect = std::chrono::seconds(8);
  request.idle = std::chrono::seconds(60);
  return request;
}

Status download_one_file(const UpdateJob& job, const fs::path& stage, const FileEntry& f, UpdateProgress& progress) {
  fs::path final_path = stage / f.name;
  fs::path part = stage / (f.name + ".part");
  std::string url = std::string(trim_trailing_slashes(job.base_url)) + "/v1/client/" + std::string(kUpdatePlatform) +
                    "/files/" + f.name;
  // Gives the general size limit; the exact size from the manifest is compared after the download.
  // The callback adds each block to the counter that the window reads.
  BodyTarget target{part, kUpdateFileLimit, f.sha256, [&progress](std::size_t n) { progress.downloaded += n; }};
  auto streamed = stream_body_to_file(update_file_request(url), target, [](long status) { return status < 400; });
  std::error_code ignored;
  if (!streamed) {
    const StreamFailure& e = streamed.error();
    if (e.kind == StreamFailure::Kind::Status) return fail("GET " + url + ": HTTP " + std::to_string(e.status));
    if (e.kind == StreamFailure::Kind::Request) return fail("GET " + url + ": " + e.message);
    fs::remove(part, ignored);
    return fail("update file " + f.name + ": " + e.message);
  }
  std::error_code ec;
  std::uintmax_t length = fs::file_size(part, ec);
  // An unreadable length counts as 0, which refuses every entry with a size above zero.
  if (ec) length = 0;
  if (length != f.size) {
    fs::remove(part, ignored);
    return fail("update file " + f.name + " has the wrong size");
  }
  // A program is installed by renaming, so it carries its execute bits
  // from here.
  fs::permissions(part, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  // Runs only when the permissions were set, and `ec` keeps whichever error came first for the
  // message below.
  if (!ec) fs::rename(part, final_path, ec);
  if (ec) return fail("update file " + f.name + ": " + ec.message());
  return {};
}

}  // namespace

Status download_update_files(const UpdateJob& job, UpdateProgress& progress) {
  std::uint64_t total = 0;
  // Cannot overflow for a verified payload: at most three files of 209715200 bytes each make
  // 629145600.
  for (const FileEntry& f : job.payload.files) total += f.size;
  progress.total.store(total);
  fs::path stage = job.update_dir / std::to_string(job.payload.release);
  std::error_code ec;
  // A finished stage is reused without any request; `total` is then set while `downloaded` stays
  // at 0.
  if (fs::symlink_status(stage / "ready", ec).type() == fs::file_type::regular) return {};
  // Downloads are not resumed: what an unfinished run left behind is cleared, and each file starts
  // again from its first byte.
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  if (ec) return fail("update folder: " + ec.message());

  Status result;
  for (const FileEntry& f : job.payload.files) {
    result = download_one_file(job, stage, f, progress);
    if (!result) break;
  }
  if (result) {
    // The marker is the manifest as received, because the install step verifies its signature
    // again from this file.
    if (Status marker = write_file_atomic(stage / "ready", job.manifest_text); !marker)
      result = fail("update marker: " + marker.error().message);
  }
  if (!result) {
    std::error_code ignored;
    // Takes finished files along with partial ones, so the next attempt starts from an empty
    // folder.
    fs::remove_all(stage, ignored);
  }
  return result;
}

void run_update_task(UpdateJob job, std::shared_ptr<UpdateProgress> progress, std::shared_ptr<OutcomeQueue> outcome) {
  UpdateOutcome result = download_update_files(job, *progress);
  if (result) {
    // Searches the update folder itself rather than taking this job's stage, so the highest ready
    // release there is the one installed.
    auto applied = apply_staged_update(job.install_dir, job.update_dir, job.own_release, job.update_key);
    if (!applied)
      result = std::unexpected(applied.error());
    else if (std::holds_alternative<NothingStaged>(*applied))
      result = fail("the downloaded update was not found");
  }
  // Best effort, and written before the relaunch, so a relaunch failure is not noted in it.
  if (!result) (void)write_file_atomic(job.update_dir / "last-error.txt", result.error().message);
  // Runs after a failed update too, so the user gets a launcher back either way. Its own failure
  // replaces the earlier result in the outcome sent.
  if (Status relaunched = relaunch_launcher(job.install_dir, job.args); !relaunched) result = relaunched;
  outcome->send_last(std::move(result));
}

}  // namespace hv::player
