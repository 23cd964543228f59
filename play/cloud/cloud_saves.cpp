// The worker's side of cloud saves: the list and downloads of a session's
// start, and the upload after each save.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/cloud/platform_worker.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/text/path_segment.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

std::string cloud_slot_path(const PlatformWorker& worker, std::string_view slot) {
  return worker.game_path() + "/saves/" + path_segment(slot);
}

// Reads `n` decimal digits at `at`.
bool read_digits(std::string_view text, std::size_t& at, std::size_t n, int64_t& out) {
  // Tested up front so the loop cannot run past the end. On failure `at` stays put, but `out` may
  // hold a partial number, so it counts only after true.
  if (at + n > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += n;
  return true;
}

bool expect_char(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from 1 March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no other month.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days. Taking 399 from a negative year makes the division round
  // down: -1 falls in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The fraction gives the days before a month, with March as 0: for April, (153 * 1 + 2) / 5 =
  // 31, the length of March.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves day 0 from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is 4 and doe is
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

// Applied to names from the cloud list before they become file names, and to local slots before an
// upload. Neither a dot nor a slash is accepted, so a listed name cannot point outside the saves
// folder.
bool is_cloud_slot_name(std::string_view slot) {
  if (slot.empty() || slot.size() > 32) return false;
  for (char c : slot) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// LocalFile is taken without a test at the end, so a new error alternative needs its own branch
// above; otherwise std::get throws.
std::string cloud_save_error_text(const CloudSaveError& error) {
  using namespace cloud_save_error;
  if (const auto* e = std::get_if<BadSlot>(&error))
    return "cloud save " + e->slot + ": not uploaded, a cloud slot is 1 to 32 characters of a-z, 0-9, _ or -";
  if (const auto* e = std::get_if<TooLarge>(&error))
    return "cloud save " + e->slot + ": not uploaded, " + std::to_string(e->size) + " bytes is over the " +
           std::to_string(kCloudSaveLimit) + " byte limit";
  if (const auto* e = std::get_if<Conflict>(&error)) {
    std::string text = "cloud save " + e->slot + ": version_conflict, the cloud copy changed on another PC";
    if (e->cloud_version) text += " (cloud version " + std::to_string(*e->cloud_version) + ")";
    return text + "; both copies kept";
  }
  if (const auto* e = std::get_if<Rejected>(&error)) return "cloud save " + e->slot + ": " + e->error + ": " + e->message;
  if (const auto* e = std::get_if<Unreachable>(&error)) return "cloud save " + e->slot + ": host unreachable: " + e->detail;
  const auto& e = std::get<LocalFile>(error);
  return "cloud save " + e.path.string() + ": " + e.error;
}

void send_cloud_save_error(const PlatformWorker& worker, const CloudSaveError& error) {
  worker.send(platform_reply::Notice{cloud_save_error_text(error)});
}

// Takes a date, a space or T, a time with seconds, then an optional fraction and an optional zone;
// with no zone the time counts as UTC. Anything left over after that makes the whole text invalid.
std::optional<int64_t> parse_utc_timestamp(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '+') ++at;
  const std::size_t year_start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  const std::size_t year_digits = at - year_start;
  // Nine digits at most keep std::stoll in range and the later count of seconds well inside 64
  // bits.
  if (year_digits == 0 || year_digits > 9) return std::nullopt;
  const int64_t year = std::stoll(std::string(text.substr(year_start, year_digits)));
  int64_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!expect_char(text, at, '-') || !read_digits(text, at, 2, month) || !expect_char(text, at, '-') ||
      !read_digits(text, at, 2, day))
    return std::nullopt;
  if (at >= text.size() || (text[at] != ' ' && text[at] != 'T' && text[at] != 't')) return std::nullopt;
  ++at;
  if (!read_digits(text, at, 2, hour) || !expect_char(text, at, ':') || !read_digits(text, at, 2, minute) ||
      !expect_char(text, at, ':') || !read_digits(text, at, 2, second))
    return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it. The fraction itself is dropped, so 12:00:00.9
    // counts as 12:00:00.
    if (at == fraction) return std::nullopt;
  }
  int64_t offset = 0;
  if (at < text.size()) {
    const char zone = text[at++];
    if (zone == 'Z' || zone == 'z') {
      // UTC.
    } else if (zone == '+' || zone == '-') {
      int64_t zh = 0, zm = 0;
      if (!read_digits(text, at, 2, zh) || !expect_char(text, at, ':') || !read_digits(text, at, 2, zm))
        return std::nullopt;
      // Clocks in a zone ahead of UTC show a later time, so the offset is subtracted below:
      // 12:00:00+02:00 has offset 7200 and becomes 10:00:00 UTC.
      offset = (zh * 60 + zm) * 60 * (zone == '+' ? 1 : -1);
    } else {
      return std::nullopt;
    }
  }
  if (at != text.size()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  // Times before 1970 are refused here as in file_modified_secs, so both sides of a comparison
  // keep to the same range.
  if (seconds < 0) return std::nullopt;
  return seconds;
}

// Gives whole seconds, the unit of the cloud times. A missing file gives nothing, which
// saves_phase takes as having no local copy.
std::optional<int64_t> file_modified_secs(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type when = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // The epoch of file_clock is left to the implementation, so the time is moved to the system
  // clock before its seconds are counted.
  const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
  const int64_t seconds = since.time_since_epoch().count();
  if (seconds < 0) return std::nullopt;
  return seconds;
}

Status set_file_modified(const fs::path& path, int64_t seconds) {
  // A time beyond what a file can hold is clamped rather than wrapped.
  constexpr int64_t kLatest = int64_t{1} << 40;
  const std::chrono::sys_seconds when{std::chrono::seconds(std::min(seconds, kLatest))};
  std::error_code ec;
  // A folder is refused without any error in ec, so a text has to be supplied for that case.
  if (!fs::is_regular_file(path, ec)) return fail(ec ? ec.message() : std::string("No such file or directory"));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when), ec);
  if (ec) return fail(ec.message());
  return {};
}

namespace {

// Writes a newer cloud copy over the slot, keeping the old one as .bak.
Status write_downloaded_slot(const fs::path& dir, std::string_view slot, const json::Value& data, int64_t cloud_time) {
  const fs::path file = dir / (std::string(slot) + ".json");
  const fs::path bak = dir / (std::string(slot) + ".json.bak");
  // The new copy waits in "<slot>.json.tmp" while the old one becomes the
  // .bak; neither is ever written through a link planted in the folder.
  Result<AtomicFile> staged = AtomicFile::create(file);
  if (!staged) return std::unexpected(staged.error());
  if (Status written = staged->write(json::to_text(data, json::Style::Pretty)); !written) return written;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    Result<std::string> old = read_file(file);
    if (!old) return std::unexpected(old.error());
    // The backup is a copy, not a rename, so the slot's own file stays in place until the commit;
    // a failure before that leaves the old save current.
    if (Status kept = write_file_atomic(bak, *old); !kept) return kept;
  }
  if (Status placed = staged->commit(); !placed) return placed;
  // The file gets the cloud's time, not the time of writing, so the next saves_phase finds both
  // equal and does not download it again.
  return set_file_modified(file, cloud_time);
}

// Each failure is sent as a notice and ends just this slot; saves_phase goes on with the next
// entry.
void download_slot(PlatformWorker& worker, const std::string& slot, int64_t cloud_time) {
  using namespace cloud_save_error;
  PlatformResult result = worker.call("GET", cloud_slot_path(worker, slot));
  if (auto* failed = std::get_if<platform_result::Failed>(&result))
    return send_cloud_save_error(worker, Unreachable{slot, failed->text});
  if (auto* refused = std::get_if<platform_result::Refused>(&result))
    return send_cloud_save_error(worker, Rejected{slot, refused->error.error, refused->error.message});
  const json::Value& reply = std::get<platform_result::Reply>(result).value;
  const json::Value* data = reply.find("data");
  if (!data || !data->is_object())
    return send_cloud_save_error(worker, Unreachable{slot, "the cloud save is not a save file"});
  if (Status written = write_downloaded_slot(worker.saves_dir, slot, *data, cloud_time); !written)
    return send_cloud_save_error(worker, LocalFile{worker.saves_dir / (slot + ".json"), written.error().message});
  // The version in this reply replaces the one from the list, since the cloud copy may have
  // changed between the two calls.
  if (const json::Value* version = reply.find("version"); version && version->kind() == json::Kind::PosInt)
    worker.versions[slot] = version->number().u;
  worker.send(platform_reply::SaveDownloaded{slot});
}

}  // namespace

// Notes the cloud version of each listed slot and downloads the copies newer than the local file.
// It belongs before the first upload_save, which would otherwise send version 0 for slots that
// already have a cloud copy.
void saves_phase(PlatformWorker& worker) {
  using namespace cloud_save_error;
  PlatformResult result = worker.call("GET", worker.game_path() + "/saves");
  if (auto* failed = std::get_if<platform_result::Failed>(&result))
    return send_cloud_save_error(worker, Unreachable{"list", failed->text});
  if (auto* refused = std::get_if<platform_result::Refused>(&result))
    return send_cloud_save_error(worker, Rejected{"list", refused->error.error, refused->error.message});
  const json::Value& reply = std::get<platform_result::Reply>(result).value;
  const json::Value* saves = reply.find("saves");
  if (!saves || !saves->is_array())
    return send_cloud_save_error(worker, Unreachable{"list", "the reply has no \"saves\" list"});
  for (const json::Value& entry : saves->items()) {
    const json::Value* slot = entry.find("slot");
    const json::Value* version = entry.find("version");
    // A malformed entry is skipped by itself, so it does not cost the player the other slots.
    if (!entry.is_object() || !slot || !slot->is_string() || !version || version->kind() != json::Kind::PosInt)
      continue;
    const std::string name(slot->as_string());
    if (!is_cloud_slot_name(name)) continue;
    // Noted even if no download follows, because a later upload of the local copy has to name this
    // version.
    worker.versions[name] = version->number().u;
    const json::Value* updated = entry.find("updated_at");
    if (!updated || !updated->is_string()) continue;
    const std::optional<int64_t> cloud_time = parse_utc_timestamp(updated->as_string());
    if (!cloud_time) continue;
    const std::optional<int64_t> local = file_modified_secs(worker.saves_dir / (name + ".json"));
    // Equal times count as up to date. With a cloud time of 1000, a local file at 1000 or 1200 is
    // kept and one at 999 is replaced.
    if (local && *local >= *cloud_time) continue;
    download_slot(worker, name, *cloud_time);
  }
}

// Each way out sends one message, either an error notice or SaveUploaded, so the receiver learns
// how the upload ended.
void upload_save(PlatformWorker& worker, std::string_view slot_text) {
  using namespace cloud_save_error;
  const std::string slot(slot_text);
  if (!is_cloud_slot_name(slot)) return send_cloud_save_error(worker, BadSlot{slot});
  const fs::path file = worker.saves_dir / (slot + ".json");
  // Taken before the read, so that a save written during the upload shows up as a different time
  // in the check at the end.
  const std::optional<int64_t> noted = file_modified_secs(file);
  Result<std::string> bytes = read_file(file);
  if (!bytes) return send_cloud_save_error(worker, LocalFile{file, bytes.error().message});
  Result<json::Value> value = json::parse(*bytes);
  if (!value) return send_cloud_save_error(worker, LocalFile{file, value.error().message});
  // The limit applies to the value written out again, not to the bytes on disk, so the file's own
  // indentation does not count.
  const std::size_t size = json::to_text(*value).size();
  if (size > kCloudSaveLimit) return send_cloud_save_error(worker, TooLarge{slot, size});
  json::Value body = json::Value::object();
  body.set("data", std::move(*value));
  const auto known = worker.versions.find(slot);
  // Version 0 stands for a slot whose cloud copy this worker has not seen.
  body.set("version", json::Value(known == worker.versions.end() ? uint64_t{0} : known->second));
  PlatformResult result = worker.call("PUT", cloud_slot_path(worker, slot), body);
  if (auto* failed = std::get_if<platform_result::Failed>(&result))
    return send_cloud_save_error(worker, Unreachable{slot, failed->text});
  if (auto* refused = std::get_if<platform_result::Refused>(&result)) {
    // A conflict changes neither the local file nor the noted version, so both copies stay and a
    // repeated upload would send the same version.
    if (refused->error.error == "version_conflict")
      return send_cloud_save_error(worker, Conflict{refused->error.version, slot});
    return send_cloud_save_error(worker, Rejected{slot, refused->error.error, refused->error.message});
  }
  const json::Value& reply = std::get<platform_result::Reply>(result).value;
  // Without the new version, the next upload of this slot would still name the one before this
  // upload.
  if (const json::Value* version = reply.find("version"); version && version->kind() == json::Kind::PosInt)
    worker.versions[slot] = version->number().u;
  // Taking over the cloud's time makes both copies equal for saves_phase; with an older local time
  // it would download the very copy just uploaded.
  if (const json::Value* updated = reply.find("updated_at"); updated && updated->is_string()) {
    // A file changed while it was being uploaded keeps its newer time, so
    // the next session's list keeps the local copy.
    if (std::optional<int64_t> when = parse_utc_timestamp(updated->as_string());
        when && file_modified_secs(file) == noted)
      (void)set_file_modified(file, *when);
  }
  worker.send(platform_reply::SaveUploaded{slot});
}

}  // namespace hv::play
